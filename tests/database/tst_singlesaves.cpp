/*
 * Checks what saving and deleting single objects and favourite lists does to the object in memory
 * and to its table. A new object is inserted and receives its key, a stored one is updated under
 * the key it has, and a failed save leaves key and state as they were. Each test sets up its
 * device first, because the manager made after it opens or creates the database there. A second,
 * raw connection then reads the rows back, so the manager is not checked by its own loads.
 */
#include "DatabaseTestSupport.h"

#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMap.h"
#include "datamodel/EntityRel.h"
#include "datamodel/EntityRelList.h"
#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "datamodel/Patient.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Puts both flags into one text, so that a failed comparison shows them together: "new,dirty"
// before the first save, "stored" after it, "stored,dirty" after a change that has not been
// written.
QString State(const CBase& object)
{
    return u"%1%2"_s.arg(object.IsStored() ? u"stored"_s : u"new"_s, object.IsDirty() ? u",dirty"_s : u""_s);
}

// The object has never been saved, so its state is "new,dirty" and a save inserts it. It is shared
// because the lists and maps of the tests hold their codes by shared pointer.
std::shared_ptr<CCode> NewCode(int id, const QString& string1)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetString1(string1);
    code->SetString2(u"description"_s);
    return code;
}

} // namespace

class TestSingleSaves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickListEntry();
    void pickListKeyOfEmptyTable();
    void storedRowGone_data();
    void storedRowGone();
    void keyGeneratorFails_data();
    void keyGeneratorFails();
    void icdFavorites();
    void cptFavorite();
    void favoriteList();
    void favoriteListStopsAtMissingRow();
    void relation();
    void otherKinds();
    void withoutDatabase();
};

void TestSingleSaves::pickListEntry()
{
    // Declared before the manager, and so destroyed after it: the connection is closed before the
    // device goes. The other tests keep the same order.
    CTestDevice device;
    CSqlCeDataManager manager;
    CKeyValue entry;
    entry.SetCategory(3);
    // The quote would end the literal if the value were pasted into the statement. The reads below
    // expect the whole text back as data and the table still in place.
    entry.SetValue(u"O'Hare'); DELETE FROM PICKLIST; --"_s);
    // The seeded keys go up to 16 in another category: the next key is over the whole table.
    QCOMPARE(manager.Save(entry, KindKeyValue), S_OK);
    QCOMPARE(entry.GetKey(), 17);
    QCOMPARE(State(entry), u"stored"_s);
    CRawDatabase raw;
    // The entry sets neither VOLATILE nor RECORDSTATUS; the insert itself supplies 1 and A.
    QCOMPARE(raw.Value("SELECT VALUE, VOLATILE, RECORDSTATUS FROM PICKLIST WHERE CATEGORY_ID = 3 AND IKEY = 17"),
             u"O'Hare'); DELETE FROM PICKLIST; --|1|A"_s);
    // The 31 seeded rows and the new one.
    QCOMPARE(raw.Value("SELECT COUNT(*) FROM PICKLIST"), u"32"_s);

    // The entry is stored now, so this save updates the row under key 17. The count of 32 below
    // shows that no second row was added.
    entry.SetValue(u"Midway"_s);
    QCOMPARE(manager.Save(entry, KindKeyValue), S_OK);
    QCOMPARE(raw.Value("SELECT VALUE FROM PICKLIST WHERE CATEGORY_ID = 3 AND IKEY = 17"), u"Midway"_s);
    QCOMPARE(raw.Value("SELECT COUNT(*) FROM PICKLIST"), u"32"_s);
}

void TestSingleSaves::pickListKeyOfEmptyTable()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    QCOMPARE(manager.DeleteAll(KindKeyValue, 0), S_OK);
    CKeyValue first;
    first.SetCategory(2);
    QCOMPARE(manager.Save(first, KindKeyValue), S_OK);
    // An empty table has no highest key to count from, so the first entry is stored under -1, and
    // the next key is -1 + 1 = 0. A key of -1 is therefore no sign that an entry was never saved;
    // IsStored tells that. The second entry is in another category and still counts on from the
    // first.
    QCOMPARE(first.GetKey(), -1);
    CKeyValue second;
    second.SetCategory(9);
    QCOMPARE(manager.Save(second, KindKeyValue), S_OK);
    QCOMPARE(second.GetKey(), 0);
}

void TestSingleSaves::storedRowGone_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("pick-list entry") << int(KindKeyValue);
    QTest::newRow("icd favourite") << int(KindFavoriteICD);
    QTest::newRow("cpt favourite") << int(KindFavoriteCPT);
    QTest::newRow("relation") << int(KindEntityRel);
}

// An update that finds no row has to be reported as an error; it must neither pass as success nor
// turn into an insert.
void TestSingleSaves::storedRowGone()
{
    QFETCH(int, kind);
    CTestDevice device;
    CSqlCeDataManager manager;
    CKeyValue entry;
    entry.SetCategory(3);
    CCode code;
    code.SetCodeId(500);
    CEntityRel relation;
    // The casts give the three branches one common type; without them the conditional would not
    // compile. Both favourite kinds use the code object.
    CBase& object = kind == KindKeyValue    ? static_cast<CBase&>(entry)
                    : kind == KindEntityRel ? static_cast<CBase&>(relation)
                                            : static_cast<CBase&>(code);
    QCOMPARE(manager.Save(object, kind), S_OK);
    CRawDatabase raw;
    // All four tables are cleared whatever the kind, so the sum of the counts at the end must be 0
    // for each data row.
    QVERIFY(raw.Exec("DELETE FROM PICKLIST WHERE CATEGORY_ID = 3"));
    QVERIFY(raw.Exec("DELETE FROM ICD_FAVORITE"));
    QVERIFY(raw.Exec("DELETE FROM CPT_FAVORITE"));
    QVERIFY(raw.Exec("DELETE FROM ENTITY_REL"));

    // Marks the object as changed but still stored, so the save updates, and the dirty flag can be
    // seen to survive the failure.
    object.SetState(StateModified);
    QCOMPARE(manager.Save(object, kind), DB_E_NOTFOUND);
    QCOMPARE(State(object), u"stored,dirty"_s);
    QCOMPARE(raw.Value("SELECT (SELECT COUNT(*) FROM PICKLIST WHERE CATEGORY_ID = 3) + (SELECT COUNT(*) FROM "
                       "ICD_FAVORITE) + (SELECT COUNT(*) FROM CPT_FAVORITE) + (SELECT COUNT(*) FROM ENTITY_REL)"),
             u"0"_s);
}

// Each blocker puts a row at the end of the int range, where the next key no longer fits:
// pick-list keys count up from 2147483647, favourite ids count down from -2147483648.
void TestSingleSaves::keyGeneratorFails_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("blocker");
    QTest::newRow("pick-list key past the largest int")
        << int(KindKeyValue)
        << QByteArray("INSERT INTO PICKLIST VALUES (9, 2147483647, 'last', 1, '2004-01-01 00:00:00', "
                      "'2004-01-01 00:00:00', 'A')");
    QTest::newRow("icd favourite id below the smallest int")
        << int(KindFavoriteICD)
        << QByteArray("INSERT INTO ICD_FAVORITE VALUES (-2147483648, -1, -1, 1, 'x', 'y', 1, '2004-01-01 00:00:00', "
                      "'2004-01-01 00:00:00', 'A')");
}

void TestSingleSaves::keyGeneratorFails()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, blocker);
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    QVERIFY(raw.Exec(blocker.constData()));
    // Taken after the blocker is in place, so the comparisons below show changes made by the
    // failed save alone.
    const QStringList pickList = raw.Rows("SELECT * FROM PICKLIST ORDER BY CATEGORY_ID, IKEY");
    const QStringList favorites = raw.Rows("SELECT * FROM ICD_FAVORITE");

    CKeyValue entry;
    entry.SetCategory(3);
    CCode code;
    code.SetCodeId(44);
    CBase& object = kind == KindKeyValue ? static_cast<CBase&>(entry) : static_cast<CBase&>(code);
    // Only failure as such is required here, not a particular error code.
    QVERIFY(FAILED(manager.Save(object, kind)));
    QCOMPARE(State(object), u"new,dirty"_s);
    QCOMPARE(entry.GetKey(), -1);
    // Both objects are checked in each run, and the one that was not saved passes trivially. For
    // the favourite it matters that the id is still 44: the generated id may reach the object only
    // when the insert succeeds.
    QCOMPARE(code.GetCodeId(), 44);
    QCOMPARE(raw.Rows("SELECT * FROM PICKLIST ORDER BY CATEGORY_ID, IKEY"), pickList);
    QCOMPARE(raw.Rows("SELECT * FROM ICD_FAVORITE"), favorites);

    // The list save takes its first id from the same generator.
    if (kind == KindFavoriteICD) {
        CCodeList list;
        list.AddTail(NewCode(45, u"a"_s));
        QVERIFY(FAILED(manager.SaveFavorites(list, KindIcdFavoriteList)));
        QCOMPARE(list.GetAt(0)->GetCodeId(), 45);
        QCOMPARE(raw.Rows("SELECT * FROM ICD_FAVORITE"), favorites);
    }
}

// An ICD favourite gives up the id it came with. The new one is one below the lowest in the table,
// and an empty table starts at -2: 4019 becomes -2 and 25000 becomes -3. The caller has to keep
// the original id itself if it still needs it.
void TestSingleSaves::icdFavorites()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CCode first;
    first.SetCodeId(4019);
    first.SetString1(u"401.9"_s);
    QCOMPARE(manager.Save(first, KindFavoriteICD), S_OK);
    QCOMPARE(first.GetCodeId(), -2);
    QCOMPARE(State(first), u"stored"_s);
    CCode second;
    second.SetCodeId(25000);
    QCOMPARE(manager.Save(second, KindFavoriteICD), S_OK);
    QCOMPARE(second.GetCodeId(), -3);
    CRawDatabase raw;
    QCOMPARE(raw.Rows("SELECT ID, STRING1 FROM ICD_FAVORITE ORDER BY ID"), (QStringList{u"-3|"_s, u"-2|401.9"_s}));

    // The id is already the stored one, so this save changes row -2 and takes no new id.
    first.SetString1(u"401.1"_s);
    QCOMPARE(manager.Save(first, KindFavoriteICD), S_OK);
    QCOMPARE(raw.Rows("SELECT ID, STRING1 FROM ICD_FAVORITE ORDER BY ID"), (QStringList{u"-3|"_s, u"-2|401.1"_s}));
}

// A CPT favourite keeps its number with the sign turned, 812 to -812. The id depends on the code
// alone, so saving the same code twice meets the same key, which cannot happen with the generated
// ids of ICD favourites.
void TestSingleSaves::cptFavorite()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CCode favorite;
    favorite.SetCodeId(812);
    QCOMPARE(manager.Save(favorite, KindFavoriteCPT), S_OK);
    QCOMPARE(favorite.GetCodeId(), -812);

    // The same code again: the insert fails and the copy is as it was.
    CCode again;
    again.SetCodeId(812);
    QCOMPARE(manager.Save(again, KindFavoriteCPT), DB_E_INTEGRITYVIOLATION);
    // The insert was tried under -812, yet the object still shows 812. Had the sign stayed turned,
    // a further save would start from the wrong number.
    QCOMPARE(again.GetCodeId(), 812);
    QCOMPARE(State(again), u"new,dirty"_s);
    CRawDatabase raw;
    QCOMPARE(raw.Rows("SELECT ID FROM CPT_FAVORITE"), QStringList{u"-812"_s});
}

void TestSingleSaves::favoriteList()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    // The lowest id present is -10, so the list has to continue at -11.
    QVERIFY(raw.Exec("INSERT INTO ICD_FAVORITE VALUES (-10, -1, -1, 1, 'old', 'y', 0, '2004-01-01 00:00:00', "
                     "'2004-01-01 00:00:00', 'A')"));
    CCodeList list;
    list.AddTail(NewCode(7, u"a"_s));
    // The ids the entries bring along do not count, whatever their sign. This one has -500 and is
    // stored as -12; the next one already has -11, the id that the first entry receives, and is
    // stored as -13.
    list.AddTail(NewCode(-500, u"b"_s));
    list.AddTail(NewCode(-11, u"c"_s));
    QCOMPARE(manager.SaveFavorites(list, KindIcdFavoriteList), S_OK);
    QCOMPARE(raw.Rows("SELECT ID, STRING1 FROM ICD_FAVORITE ORDER BY ID DESC"),
             (QStringList{u"-10|old"_s, u"-11|a"_s, u"-12|b"_s, u"-13|c"_s}));
    for (const CCodeList::CodePtr& code : list) {
        QCOMPARE(State(*code), u"stored"_s);
    }
    // Other list kinds write nothing.
    CCodeList other;
    other.AddTail(NewCode(1, u"z"_s));
    // KindFavoriteICD is the kind for one favourite, not for a list. The call returns S_OK all the
    // same, so the result alone does not tell a caller that something was written.
    QCOMPARE(manager.SaveFavorites(other, KindFavoriteICD), S_OK);
    QCOMPARE(State(*other.GetAt(0)), u"new,dirty"_s);
    QCOMPARE(raw.Value("SELECT COUNT(*) FROM ICD_FAVORITE"), u"4"_s);
}

void TestSingleSaves::favoriteListStopsAtMissingRow()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CCode stored;
    stored.SetCodeId(900);
    // Stores the code as -900. The row is then deleted, which leaves the table empty for the ids
    // of the list.
    QCOMPARE(manager.Save(stored, KindFavoriteCPT), S_OK);
    CRawDatabase raw;
    QVERIFY(raw.Exec("DELETE FROM CPT_FAVORITE"));

    CCodeList list;
    list.AddTail(NewCode(1, u"before"_s));
    // A separate object made to look stored: with this state the list save updates row -900 and
    // finds nothing.
    auto gone = std::make_shared<CCode>();
    gone->SetCodeId(-900);
    gone->SetState(StateSaved);
    list.AddTail(gone);
    list.AddTail(NewCode(3, u"after"_s));
    // The first entry had id 1 and is stored as -2, not -1: a list takes generated ids for CPT
    // favourites too, unlike the save of a single one.
    QCOMPARE(manager.SaveFavorites(list, KindCptFavoriteList), DB_E_NOTFOUND);
    // The rows before the failure stay; the entries from the failing one on are untouched.
    QCOMPARE(raw.Rows("SELECT ID, STRING1 FROM CPT_FAVORITE"), QStringList{u"-2|before"_s});
    QCOMPARE(State(*list.GetAt(0)), u"stored"_s);
    QCOMPARE(list.GetAt(2)->GetCodeId(), 3);
    QCOMPARE(State(*list.GetAt(2)), u"new,dirty"_s);
}

void TestSingleSaves::relation()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CEntityRel first;
    first.SetEntityType(11);
    // Ten characters more than the String2 column takes. The save still succeeds and stores the
    // first 40, as the length read back below shows.
    first.SetString2(QString(50, u'x'));
    QCOMPARE(manager.Save(first, KindEntityRel), S_OK);
    QCOMPARE(first.GetRelationId(), -1);
    QCOMPARE(State(first), u"stored"_s);
    CEntityRel second;
    // The object's own Save goes through the same manager and draws its id from the same sequence.
    QCOMPARE(second.Save(manager), S_OK);
    QCOMPARE(second.GetRelationId(), -2);
    CRawDatabase raw;
    // The second relation was saved without setting anything, so its row shows the defaults of a
    // new object: EntityType -1 and an empty String2.
    QCOMPARE(raw.Rows("SELECT ID, EntityType, length(String2) FROM ENTITY_REL ORDER BY ID"),
             (QStringList{u"-2|-1|0"_s, u"-1|11|40"_s}));

    first.SetInt2(99);
    QCOMPARE(manager.Save(first, KindEntityRel), S_OK);
    QCOMPARE(raw.Value("SELECT Int2 FROM ENTITY_REL WHERE ID = -1"), u"99"_s);
    // Identity values are not reused after a delete.
    QCOMPARE(manager.Delete(second, KindEntityRel), S_OK);
    CEntityRel third;
    QCOMPARE(manager.Save(third, KindEntityRel), S_OK);
    // Only -1 is left in the table at this point. A key worked out from the remaining rows, as for
    // the favourites, would be -2 again.
    QCOMPARE(third.GetRelationId(), -3);
    QCOMPARE(raw.Rows("SELECT ID FROM ENTITY_REL ORDER BY ID"), (QStringList{u"-3"_s, u"-1"_s}));
}

void TestSingleSaves::otherKinds()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CBase object;
    // For visits and charges this call accepts a plain CBase and returns S_OK, so the result is no
    // proof that a row exists.
    QCOMPARE(manager.Save(object, KindPatientVisit), S_OK);
    QCOMPARE(manager.Save(object, KindCharge), S_OK);
    // The database is open here, so the error belongs to the kind: a favourite is not deleted
    // through this call.
    QCOMPARE(manager.Delete(object, KindFavoriteICD), E_FAIL);
    // An object of the wrong class for its kind is refused, not cast.
    QCOMPARE(manager.Save(object, KindKeyValue), E_INVALIDARG);
    QCOMPARE(manager.Save(object, KindFavoriteCPT), E_INVALIDARG);
    QCOMPARE(manager.Save(object, KindEntityRel), E_INVALIDARG);
    QCOMPARE(manager.Save(object, KindPatient), E_INVALIDARG);
    // Kind 3 is the patient's own save.
    CPatient patient;
    patient.SetAccount(u"A-1"_s);
    QCOMPARE(manager.Save(patient, KindPatient), S_OK);
    CRawDatabase raw;
    QCOMPARE(raw.Value("SELECT PATIENT_ACCT_NV FROM Patient"), u"A-1"_s);
}

// With no connection each data call has to return E_POINTER and leave its arguments alone.
void TestSingleSaves::withoutDatabase()
{
    CTestDevice device;
    CRecordingMessageSink sink;
    // The failed open reports a message, and the sink takes it up in place of a dialog.
    CScopedMessageSink scoped(&sink);
    // The folder has to exist before the file can be written, as no manager has run yet to create
    // it.
    QVERIFY(pellix::EnsureDeviceFolder(u"\\My Documents\\PELLIX"_s));
    QFile file(CSqlCeDataManager::DatabasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file must not be empty or all zero bytes, since the manager would then create a database
    // in its place and the calls below would succeed.
    file.write("not a database at all, and long enough to be read as one ..............................");
    file.close();
    CSqlCeDataManager manager;
    QVERIFY(!manager.IsOpen());

    CKeyValue entry;
    CCode code;
    CEntityRel relation;
    CCodeMap map;
    map.Insert(1, NewCode(1, u"a"_s));
    CCodeList list;
    CKeyValueList entries;
    CKeyValueList* lists[] = {&entries};
    CEntityRelList relations;
    QCOMPARE(manager.Save(entry, KindKeyValue), E_POINTER);
    QCOMPARE(manager.Save(code, KindFavoriteICD), E_POINTER);
    QCOMPARE(manager.Save(relation, KindEntityRel), E_POINTER);
    // The list is empty, so there would be nothing to write, and the call still fails: the
    // connection is checked before the contents.
    QCOMPARE(manager.SaveFavorites(list, KindCptFavoriteList), E_POINTER);
    QCOMPARE(manager.Delete(relation, KindEntityRel), E_POINTER);
    QCOMPARE(manager.DeleteAll(KindCode, 1), E_POINTER);
    QCOMPARE(manager.BulkInsert(map, KindCode), E_POINTER);
    QCOMPARE(manager.ReplaceAll(map, KindCode, 1), E_POINTER);
    QCOMPARE(manager.LoadPickList(2, entries), E_POINTER);
    QCOMPARE(manager.ExecuteNamedListQuery(PickListQueryArgs{u"qKVListsByCatRange"_s, 1, 1}, lists), E_POINTER);
    QCOMPARE(manager.ExecuteNamedQuery(EntityQueryArgs{u"qEntityByRel"_s, 1, 2, 3, 4}, KindEntityRel, relations),
             E_POINTER);
    // The entry's state is read after all the failed calls: it is still new and would be inserted
    // by a later save.
    QCOMPARE(State(entry), u"new,dirty"_s);
}

QTEST_GUILESS_MAIN(TestSingleSaves)
#include "tst_singlesaves.moc"
