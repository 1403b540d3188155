/*
 * Checks a relation record and the list that holds such records: default values, change tracking,
 * XML output and input, and the calls passed to a data manager. FakeManager notes what it receives
 * and returns a preset result, so success and failure can be played through without a database.
 * Change tracking is watched from two sides: the stored and dirty flags, and the modified time,
 * which is compared with a fixed marker. A recording message sink shows which failures reach the
 * user and which are only returned.
 */
#include "datamodel/DataManager.h"
#include "datamodel/EntityRel.h"
#include "datamodel/EntityRelList.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/RecordingMessageSink.h"

#include <QBuffer>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

class FakeManager : public CDataManager
{
public:
    // One preset result serves Save, Delete and ExecuteNamedQuery alike.
    HRESULT result = S_OK;
    std::vector<int> savedKinds;
    std::vector<int> deletedKinds;
    EntityQueryArgs queryArgs;
    int queryKind = 0;
    CEntityRelList* queryList = nullptr;
    int rowsToAdd = 0;

    HRESULT Save(CBase&, int kind) override
    {
        savedKinds.push_back(kind);
        return result;
    }
    HRESULT Delete(CBase&, int kind) override
    {
        deletedKinds.push_back(kind);
        return result;
    }
    HRESULT ExecuteNamedQuery(const EntityQueryArgs& args, int kind, CEntityRelList& list) override
    {
        queryArgs = args;
        queryKind = kind;
        // The address is kept so that a test can prove the caller's own list was passed on, not a
        // copy.
        queryList = &list;
        for (int i = 0; i < rowsToAdd; ++i) {
            // AddTail takes ownership and returns a plain pointer to the stored relation, which
            // here gets its row number as key 2.
            list.AddTail(std::make_unique<CEntityRel>())->SetKey2(i);
        }
        // The rows are already in the list at this point, so a failing result still leaves them
        // there.
        return result;
    }
};

// A day count far in the past, so a setter that stamps the current time cannot produce it by
// chance.
const COleDateTime kMarker(1000.5);

// The multi-choice pick of entry 3 of category 6 for visit 21 of patient 7.
void FillPick(CEntityRel& rel)
{
    rel.SetRelationId(-4);
    // The XML tests below see these two constants as the numbers 11 and 4.
    rel.SetEntityType(KindKeyValue);
    rel.SetRelationType(KindPatientVisit);
    rel.SetKey1(6);
    rel.SetKey2(3);
    rel.SetInt1(7);
    rel.SetInt2(21);
}

QByteArray Write(CEntityRel& rel)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    // The map stays empty, so the root element is written without attributes.
    XmlAttributeMap attributes;
    rel.WriteXml(writer, attributes);
    return buffer.data();
}

} // namespace

class TestEntityRel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newRelation()
    {
        CEntityRel rel;
        for (int value : {rel.GetEntityType(), rel.GetRelationType(), rel.GetKey1(), rel.GetKey2(), rel.GetInt1(),
                          rel.GetInt2(), rel.GetRelationId(), rel.GetId()}) {
            QCOMPARE(value, -1);
        }
        QCOMPARE(rel.GetString1(), QString());
        QCOMPARE(rel.GetString2(), QString());
        QCOMPARE(QByteArray(rel.GetTag().GetName()), "entity_rel");
        // A record that was never saved counts as dirty although no setter has run.
        QVERIFY(!rel.IsStored());
        QVERIFY(rel.IsDirty());
    }

    void setters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // True when the row's value differs from the loaded one. A row uses either number or text,
        // and the other column is filler.
        QTest::addColumn<bool>("changes");
        // The loaded relation is the pick of FillPick with str1 "a" and str2 "b".
        QTest::newRow("ent_type same") << u"ent_type"_s << 11 << QString() << false;
        QTest::newRow("ent_type new") << u"ent_type"_s << 3 << QString() << true;
        QTest::newRow("rel_type new") << u"rel_type"_s << 3 << QString() << true;
        QTest::newRow("key1 same") << u"key1"_s << 6 << QString() << false;
        QTest::newRow("key2 new") << u"key2"_s << 4 << QString() << true;
        QTest::newRow("int1 new") << u"int1"_s << 8 << QString() << true;
        QTest::newRow("int2 same") << u"int2"_s << 21 << QString() << false;
        QTest::newRow("id new") << u"id"_s << -5 << QString() << true;
        QTest::newRow("str1 same") << u"str1"_s << 0 << u"a"_s << false;
        // Text is compared with regard to case, so "A" over "a" is a change.
        QTest::newRow("str1 case") << u"str1"_s << 0 << u"A"_s << true;
        QTest::newRow("str2 new") << u"str2"_s << 0 << u"c"_s << true;
    }

    void setters()
    {
        QFETCH(QString, field);
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(bool, changes);

        CEntityRel rel;
        FillPick(rel);
        rel.SetString1(u"a"_s);
        rel.SetString2(u"b"_s);
        // State and time are set after the fields, because the setters above would otherwise spoil
        // the clean starting point that the checks at the end rely on.
        rel.SetState(StateLoaded);
        rel.SetModified(kMarker);

        if (field == u"ent_type") {
            rel.SetEntityType(number);
            QCOMPARE(rel.GetEntityType(), number);
        } else if (field == u"rel_type") {
            rel.SetRelationType(number);
            QCOMPARE(rel.GetRelationType(), number);
        } else if (field == u"key1") {
            rel.SetKey1(number);
            QCOMPARE(rel.GetKey1(), number);
        } else if (field == u"key2") {
            rel.SetKey2(number);
            QCOMPARE(rel.GetKey2(), number);
        } else if (field == u"int1") {
            rel.SetInt1(number);
            QCOMPARE(rel.GetInt1(), number);
        } else if (field == u"int2") {
            rel.SetInt2(number);
            QCOMPARE(rel.GetInt2(), number);
        } else if (field == u"id") {
            rel.SetRelationId(number);
            QCOMPARE(rel.GetRelationId(), number);
            // SetRelationId fills a value of its own, and GetId keeps reporting -1.
            QCOMPARE(rel.GetId(), -1);
        } else if (field == u"str1") {
            rel.SetString1(text);
            QCOMPARE(rel.GetString1(), text);
        } else {
            rel.SetString2(text);
            QCOMPARE(rel.GetString2(), text);
        }
        // Flag and time must move together. Setting key1 to 6 again touches neither, while key2
        // going from 3 to 4 makes the record dirty and gives it a new time.
        QCOMPARE(rel.IsDirty(), changes);
        QCOMPARE(rel.GetModified() != kMarker, changes);
    }

    void writeXml_data()
    {
        QTest::addColumn<QString>("str1");
        QTest::addColumn<QString>("str2");
        QTest::addColumn<QByteArray>("texts");
        // An empty text is written as a self-closing element and is not left out.
        QTest::newRow("empty texts") << QString() << QString() << QByteArray("\t<str1/>\n\t<str2/>\n");
        // Ampersand, angle brackets and double quotes are escaped, the apostrophe is not, and é
        // becomes the two UTF-8 bytes C3 A9.
        QTest::newRow("escaped utf-8") << u"a&b<\"é\">"_s << u"x'y"_s
                                       << QByteArray("\t<str1>a&amp;b&lt;&quot;\xC3\xA9&quot;&gt;</str1>\n"
                                                     "\t<str2>x'y</str2>\n");
    }

    void writeXml()
    {
        QFETCH(QString, str1);
        QFETCH(QString, str2);
        QFETCH(QByteArray, texts);
        CEntityRel rel;
        FillPick(rel);
        rel.SetString1(str1);
        rel.SetString2(str2);
        // Set after the other setters, since they may stamp the time, and before writing, so that
        // the last check can show that writing leaves it alone.
        rel.SetModified(kMarker);
        // The comparison is byte for byte, so the order of the elements, the tabs and the line
        // ends are all part of the format.
        const QByteArray expected = "<entity_rel>\n\t<id>-4</id>\n\t<ent_type>11</ent_type>\n\t<rel_type>4</rel_type>\n"
                                    "\t<key1>6</key1>\n\t<key2>3</key2>\n\t<int1>7</int1>\n\t<int2>21</int2>\n" +
                                    texts + "</entity_rel>\n";
        QCOMPARE(Write(rel), expected);
        // Writing is not saving.
        QVERIFY(!rel.IsStored());
        QVERIFY(rel.IsDirty());
        QCOMPARE(rel.GetModified(), kMarker);
    }

    void readBack()
    {
        CEntityRel written;
        FillPick(written);
        written.SetString1(u"a&b <é€>"_s);
        const QByteArray doc = Write(written);

        CEntityRel rel;
        // The target starts out new and dirty with a known time. Parsing must turn it into a
        // stored, clean record without replacing that time.
        rel.SetModified(kMarker);
        CXmlReader reader(&rel);
        QCOMPARE(reader.Parse(doc.constData(), int(doc.size()), true), int(XmlReaderOk));
        QCOMPARE(rel.GetRelationId(), -4);
        QCOMPARE(rel.GetEntityType(), 11);
        QCOMPARE(rel.GetRelationType(), 4);
        QCOMPARE(rel.GetKey1(), 6);
        QCOMPARE(rel.GetKey2(), 3);
        QCOMPARE(rel.GetInt1(), 7);
        QCOMPARE(rel.GetInt2(), 21);
        QCOMPARE(rel.GetString1(), u"a&b <é€>"_s);
        // No str2 was set before writing, so this covers the way back from an empty element to an
        // empty string.
        QCOMPARE(rel.GetString2(), QString());
        // Reading is loading, not changing.
        QVERIFY(rel.IsStored());
        QVERIFY(!rel.IsDirty());
        QVERIFY(!rel.IsLoading());
        QCOMPARE(rel.GetModified(), kMarker);
    }

    void readLeadingNumbers()
    {
        // Numbers are read leniently: blanks before the digits are skipped and text after them is
        // ignored, so " 12abc" gives 12. Without digits the result is 0, and a number too large
        // for an int stops at 2147483647. The unknown element does no harm to the parse.
        const QByteArray doc = "<entity_rel><key1> 12abc</key1><key2>x</key2><int1>-3</int1>"
                               "<int2>99999999999</int2><other>5</other></entity_rel>";
        CEntityRel rel;
        CXmlReader reader(&rel);
        QCOMPARE(reader.Parse(doc.constData(), int(doc.size()), true), int(XmlReaderOk));
        QCOMPARE(rel.GetKey1(), 12);
        QCOMPARE(rel.GetKey2(), 0);
        QCOMPARE(rel.GetInt1(), -3);
        QCOMPARE(rel.GetInt2(), 2147483647);
        // An element that is absent keeps the default of -1, unlike one without digits, which
        // reads as 0.
        QCOMPARE(rel.GetEntityType(), -1);
    }

    void saveAndDelete_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<HRESULT>("result");
        QTest::newRow("save ok") << false << S_OK;
        QTest::newRow("save fails") << false << E_FAIL;
        QTest::newRow("delete ok") << true << S_OK;
        QTest::newRow("delete fails") << true << E_FAIL;
    }

    void saveAndDelete()
    {
        QFETCH(bool, remove);
        QFETCH(HRESULT, result);
        CRecordingMessageSink sink;
        // Declared after the sink it points to, so it is destroyed first.
        const CScopedMessageSink scoped(&sink);
        FakeManager manager;
        manager.result = result;
        CEntityRel rel;
        // Each operation starts from the state it is meant to leave: a save from new, a delete
        // from loaded.
        rel.SetState(remove ? StateLoaded : StateNew);

        QCOMPARE(remove ? rel.Delete(manager) : rel.Save(manager), result);
        QCOMPARE(remove ? manager.deletedKinds : manager.savedKinds, std::vector<int>{KindEntityRel});
        // Even a failure shows no message here. The caller learns of it only from the returned
        // result.
        QVERIFY(sink.Messages().isEmpty());
        const bool ok = SUCCEEDED(result);
        // Success moves the state; a failure leaves it where it was.
        QCOMPARE(rel.IsStored(), remove ? !ok : ok);
        QCOMPARE(rel.IsDirty(), remove ? ok : !ok);
    }

    void loadByQuery_data()
    {
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<bool>("message");
        QTest::newRow("ok") << S_OK << false;
        QTest::newRow("fails") << E_FAIL << true;
    }

    void loadByQuery()
    {
        QFETCH(HRESULT, result);
        QFETCH(bool, message);
        CRecordingMessageSink sink;
        const CScopedMessageSink scoped(&sink);
        FakeManager manager;
        manager.result = result;
        // Rows are added in the failing case too, to show what becomes of them.
        manager.rowsToAdd = 2;
        CEntityRelList list;
        const EntityQueryArgs args{u"qEntityByRel"_s, KindKeyValue, KindPatientVisit, 7, 21};

        QCOMPARE(CEntityRelList::LoadByQuery(args, manager, list), result);
        QCOMPARE(manager.queryArgs.queryName, u"qEntityByRel"_s);
        QCOMPARE(manager.queryArgs.entityType, 11);
        QCOMPARE(manager.queryArgs.relationType, 4);
        QCOMPARE(manager.queryArgs.int1, 7);
        QCOMPARE(manager.queryArgs.int2, 21);
        QCOMPARE(manager.queryKind, int(KindEntityRel));
        QCOMPARE(manager.queryList, &list);
        // LoadByQuery does not empty the list on failure: the two rows stay in both cases, and
        // none of them becomes current.
        QCOMPARE(list.GetCount(), 2);
        QCOMPARE(list.GetCurrent(), nullptr);
        QList<CRecordingMessageSink::Message> expected;
        if (message) {
            // Only the failing query adds a message, and text, title and icon must all match
            // exactly.
            expected.append({u"Unable to load relationship's for entity."_s, u"Error"_s, MB_ICONWARNING});
        }
        QCOMPARE(sink.Messages(), expected);
    }

    void currentClearedWhenItLeaves_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("DeleteAll") << u"DeleteAll"_s;
        QTest::newRow("Remove") << u"Remove"_s;
        QTest::newRow("RemoveAt") << u"RemoveAt"_s;
    }

    void currentClearedWhenItLeaves()
    {
        QFETCH(QString, how);
        CEntityRelList list;
        QCOMPARE(list.GetCurrent(), nullptr);
        CEntityRel* first = list.AddTail(std::make_unique<CEntityRel>());
        CEntityRel* second = list.AddTail(std::make_unique<CEntityRel>());
        // The second entry is made current, because it is the one that Remove and RemoveAt take
        // out below.
        QVERIFY(list.SetCurrent(second));

        if (how == u"DeleteAll") {
            list.DeleteAll();
            QVERIFY(list.IsEmpty());
        } else {
            // Both calls hand ownership back, so taken keeps the relation alive while its address
            // is compared.
            const auto taken = how == u"Remove" ? list.Remove(second) : list.RemoveAt(1);
            QCOMPARE(taken.get(), second);
            QCOMPARE(list.GetCount(), 1);
            QCOMPARE(list.GetAt(0), first);
        }
        QCOMPARE(list.GetCurrent(), nullptr);

        CEntityRel loose;
        // Only a member of the list can become current. A refused relation leaves the current one
        // as it was, here null.
        QVERIFY(!list.SetCurrent(&loose));
        QCOMPARE(list.GetCurrent(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestEntityRel)
#include "tst_entityrel.moc"
