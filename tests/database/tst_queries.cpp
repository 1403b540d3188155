/*
 * Checks how pick lists and entity relations are queried, and how relations are deleted, through
 * CSqlCeDataManager. Each database test declares its own CTestDevice ahead of the manager and
 * counts on finding no relations from another test: deleteRelation, for one, expects a single row
 * to remain. Results are flattened to one string per entry, so one comparison covers fields, count
 * and order. CRawDatabase adds or reads rows without going through the manager, which keeps those
 * checks independent of the code under test.
 */
#include "DatabaseTestSupport.h"

#include "datamodel/ClassKind.h"
#include "datamodel/EntityRel.h"
#include "datamodel/EntityRelList.h"
#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "platform/RecordingMessageSink.h"

#include <QTest>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Folds both flags into one text so that one comparison checks them together: plain "stored" also
// proves that the object isn't dirty.
QString State(const CBase& object)
{
    return u"%1%2"_s.arg(object.IsStored() ? u"stored"_s : u"new"_s, object.IsDirty() ? u",dirty"_s : u""_s);
}

// "category:key:value" per entry, in list order.
QStringList Entries(const CKeyValueList& list)
{
    QStringList lines;
    for (const std::unique_ptr<CKeyValue>& entry : list) {
        // The value goes in last because each arg call searches the whole text built so far; a
        // marker such as %3 inside a value would be replaced by a later call.
        lines << u"%1:%2:%3"_s.arg(entry->GetCategory()).arg(entry->GetKey()).arg(entry->GetValue());
    }
    return lines;
}

// One line per relation: ID, entity type/relation type, both keys, both ints, then the two texts
// joined by a bar.
QStringList Relations(const CEntityRelList& list)
{
    QStringList lines;
    for (const std::unique_ptr<CEntityRel>& r : list) {
        // Both texts go into a single arg call, which fills %8 and %9 in one pass, so a marker
        // inside the first text isn't replaced by the second.
        lines << u"%1 %2/%3 %4,%5 %6,%7 %8|%9"_s.arg(r->GetRelationId())
                     .arg(r->GetEntityType())
                     .arg(r->GetRelationType())
                     .arg(r->GetKey1())
                     .arg(r->GetKey2())
                     .arg(r->GetInt1())
                     .arg(r->GetInt2())
                     .arg(r->GetString1(), r->GetString2());
    }
    return lines;
}

// The caller owns the entry until it moves it into a list with AddTail.
std::unique_ptr<CKeyValue> Entry(int category, int key, const QString& value)
{
    auto entry = std::make_unique<CKeyValue>();
    entry->SetCategory(category);
    entry->SetKey(key);
    entry->SetValue(value);
    return entry;
}

// A visit pick (entity 11, relation 4) of the patient and visit, saved through the manager.
int SaveRelation(CDataManager& manager, int key1, int key2, int patientId, int visitId, const QString& text = {})
{
    CEntityRel relation;
    relation.SetEntityType(11);
    relation.SetRelationType(4);
    relation.SetKey1(key1);
    relation.SetKey2(key2);
    relation.SetInt1(patientId);
    relation.SetInt2(visitId);
    relation.SetString1(text);
    // 0 reports a failed save, so callers compare against it. On success the ID is read back from
    // the relation that was passed to Save.
    if (FAILED(manager.Save(relation, KindEntityRel))) {
        return 0;
    }
    return relation.GetRelationId();
}

} // namespace

// The private slots are the tests. A slot with a _data partner runs once for each row that partner
// adds.
class TestQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadPickList_data();
    void loadPickList();
    void categoryRange();
    void otherQueryNames_data();
    void otherQueryNames();
    void relationsOfVisit();
    void deleteRelation();
};

void TestQueries::loadPickList_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("visit types") << 2
                                 << QStringList{u"2:1:Inpatient"_s, u"2:2:Outpatient"_s, u"2:3:ER"_s, u"2:4:Surgery"_s};
    QTest::newRow("genders") << 7 << QStringList{u"7:0:Female"_s, u"7:1:Male"_s};
    QTest::newRow("no entries") << 3 << QStringList{};
}

void TestQueries::loadPickList()
{
    QFETCH(int, category);
    QFETCH(QStringList, expected);
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());

    CKeyValueList list;
    // The list starts with a foreign entry that is also the current one. The checks below then
    // show that LoadPickList replaces the contents and resets the current entry, where the range
    // query in categoryRange appends.
    CKeyValue* stale = list.AddTail(Entry(9, 9, u"from an earlier load"_s));
    list.SetCurrent(stale);
    const HRESULT hr = manager.LoadPickList(category, list);
    // S_OK would count as success too, so the exact code is compared. A category without entries
    // ends with the same code.
    QCOMPARE(hr, DB_S_ENDOFROWSET);
    QCOMPARE(Entries(list), expected);
    QCOMPARE(list.GetCurrent(), nullptr);
    for (const std::unique_ptr<CKeyValue>& entry : list) {
        QCOMPARE(State(*entry), u"stored"_s);
        // Entries loaded this way report 1, while the entry checked after the range query in
        // categoryRange reports 0.
        QCOMPARE(entry->GetVolatile(), 1);
        QVERIFY(entry->GetCreated().GetStatus() == COleDateTime::valid);
    }
}

void TestQueries::categoryRange()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase raw;
    // Category 15 lies outside the range the sets ask for; 14 inside it.
    QVERIFY(raw.Exec("INSERT INTO PICKLIST VALUES (15, 1, 'outside', 0, '2004-01-01 00:00:00', "
                     "'2004-01-01 00:00:00', 'A'), (14, 3, 'inside', 0, '2004-01-01 00:00:00', "
                     "'2004-01-01 00:00:00', 'A')"));

    // One list more than the range 1 to 14 needs. A row of category c goes to index c - 1, so
    // category 2 fills owned[1], and a row of category 15 that got past the range filter would
    // show up in owned[14] instead of being dropped for lack of a list.
    std::array<CKeyValueList, 15> owned;
    std::array<CKeyValueList*, 15> lists{};
    for (std::size_t i = 0; i < owned.size(); ++i) {
        lists[i] = &owned[i];
    }
    owned[14].AddTail(Entry(15, 0, u"the caller's"_s));
    owned[1].AddTail(Entry(2, 0, u"kept: the range query appends"_s));
    lists[5] = nullptr; // category 6 has no list: its rows are skipped

    PickListQueryArgs args{u"qKVListsByCatRange"_s, 1, 14};
    QCOMPARE(manager.ExecuteNamedListQuery(args, lists), DB_S_ENDOFROWSET);
    QCOMPARE(Entries(owned[1]), (QStringList{u"2:0:kept: the range query appends"_s, u"2:1:Inpatient"_s,
                                             u"2:2:Outpatient"_s, u"2:3:ER"_s, u"2:4:Surgery"_s}));
    QCOMPARE(Entries(owned[6]), (QStringList{u"7:0:Female"_s, u"7:1:Male"_s}));
    QCOMPARE(owned[4].GetCount(), 17);
    // Index 5 is null in lists, so this list stays empty although its neighbours for categories 5
    // and 7 are filled.
    QCOMPARE(owned[5].GetCount(), 0);
    QCOMPARE(Entries(owned[13]), QStringList{u"14:3:inside"_s});
    QCOMPARE(Entries(owned[14]), QStringList{u"15:0:the caller's"_s});
    QCOMPARE(State(*owned[13].GetAt(0)), u"stored"_s);
    QCOMPARE(owned[13].GetAt(0)->GetVolatile(), 0);

    // Fewer lists than categories: rows of categories beyond the array are skipped, not a crash.
    CKeyValueList only;
    // The arguments still ask for 1 to 14, but only category 1 has a list. Category 2 maps to
    // index 1, already past the end, and category 1 has no rows.
    CKeyValueList* one[] = {&only};
    QCOMPARE(manager.ExecuteNamedListQuery(args, one), DB_S_ENDOFROWSET);
    QCOMPARE(only.GetCount(), 0);
}

// Query names must match exactly: a change of case, a trailing space or the name of the other kind
// of query selects nothing.
void TestQueries::otherQueryNames_data()
{
    QTest::addColumn<QString>("listQuery");
    QTest::addColumn<QString>("relationQuery");
    QTest::newRow("other case") << u"qkvlistsbycatrange"_s << u"qentitybyrel"_s;
    QTest::newRow("swapped") << u"qEntityByRel"_s << u"qKVListsByCatRange"_s;
    QTest::newRow("longer") << u"qKVListsByCatRange "_s << u"qEntityByRel "_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestQueries::otherQueryNames()
{
    QFETCH(QString, listQuery);
    QFETCH(QString, relationQuery);
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(SaveRelation(manager, 6, 1, 3, 4) != 0);

    CKeyValueList list;
    // Both categories share one list, so a row from either would show. Category 2 has entries and
    // the saved relation fits the arguments below, so it is the name that leaves the results
    // empty.
    CKeyValueList* lists[] = {&list, &list};
    // S_OK tells an unknown name apart from a query that ran, which returns DB_S_ENDOFROWSET.
    QCOMPARE(manager.ExecuteNamedListQuery(PickListQueryArgs{listQuery, 1, 2}, lists), S_OK);
    QVERIFY(list.IsEmpty());
    CEntityRelList relations;
    QCOMPARE(manager.ExecuteNamedQuery(EntityQueryArgs{relationQuery, 11, 4, 3, 4}, KindEntityRel, relations), S_OK);
    QVERIFY(relations.IsEmpty());
}

void TestQueries::relationsOfVisit()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    // The quotes, semicolon and dashes must come back unchanged, which holds only if the text
    // reaches the database as data and not as part of the statement.
    const int first = SaveRelation(manager, 6, 1, 3, 4, u"O'Brien\"; DROP TABLE ENTITY_REL; --"_s);
    const int second = SaveRelation(manager, 6, 4, 3, 4);
    QVERIFY(SaveRelation(manager, 6, 5, 3, 5) != 0); // another visit
    QVERIFY(SaveRelation(manager, 6, 6, 2, 4) != 0); // another patient
    QVERIFY(first != 0 && second != 0);

    CEntityRelList list;
    // A default relation already in the list shows that the query appends. It prints as -1 in
    // every number, the first expected line below.
    list.AddTail(std::make_unique<CEntityRel>());
    QCOMPARE(manager.ExecuteNamedQuery(EntityQueryArgs{u"qEntityByRel"_s, 11, 4, 3, 4}, KindEntityRel, list),
             DB_S_ENDOFROWSET);
    QCOMPARE(Relations(list), (QStringList{u"-1 -1/-1 -1,-1 -1,-1 |"_s,
                                           u"%1 11/4 6,1 3,4 O'Brien\"; DROP TABLE ENTITY_REL; --|"_s.arg(first),
                                           u"%1 11/4 6,4 3,4 |"_s.arg(second)}));
    QCOMPARE(State(*list.GetAt(1)), u"stored"_s);

    CEntityRelList none;
    QVERIFY(
        SUCCEEDED(manager.ExecuteNamedQuery(EntityQueryArgs{u"qEntityByRel"_s, 11, 4, 3, 99}, KindEntityRel, none)));
    QVERIFY(none.IsEmpty());
}

void TestQueries::deleteRelation()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    const int keep = SaveRelation(manager, 6, 1, 3, 4);
    const int drop = SaveRelation(manager, 6, 2, 3, 4);
    QVERIFY(keep != drop);

    // The ID alone identifies the row to delete; the other fields keep their defaults.
    CEntityRel relation;
    relation.SetRelationId(drop);
    QCOMPARE(manager.Delete(relation, KindEntityRel), S_OK);
    CRawDatabase raw;
    QCOMPARE(raw.Rows("SELECT ID, EntityKey2 FROM ENTITY_REL"), QStringList{u"%1|1"_s.arg(keep)});
    // A row that is already gone.
    QCOMPARE(manager.Delete(relation, KindEntityRel), S_OK);
    // Through the relation itself, which then counts as detached.
    CEntityRel stored;
    stored.SetRelationId(keep);
    QCOMPARE(stored.Delete(manager), S_OK);
    QCOMPARE(State(stored), u"new,dirty"_s);
    QVERIFY(raw.Rows("SELECT ID FROM ENTITY_REL").isEmpty());

    // The object's type has to fit the kind passed with it, otherwise Delete refuses the call.
    CKeyValue notARelation;
    QCOMPARE(manager.Delete(notARelation, KindEntityRel), E_INVALIDARG);
}

QTEST_GUILESS_MAIN(TestQueries)
#include "tst_queries.moc"
