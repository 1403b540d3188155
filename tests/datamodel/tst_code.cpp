/*
 * Checks how a CCode record, a CCodeList and the free routines that hand work to a CDataManager
 * behave. Table-driven tests pair a slot ending in _data, which fills the rows, with a slot of the
 * same name that runs once per row and reads its values with QFETCH. For the routines, FakeManager
 * overrides the manager's operations: it notes what it was asked to do and returns a preset
 * HRESULT, so no database is needed. The slots share no state, since each builds its own codes,
 * lists and manager.
 */
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeTables.h"
#include "datamodel/DataManager.h"
#include "datamodel/XmlWriter.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Names one CCode setter per value, so that a single test body can run over them as table rows. A
// new value needs its case in Apply and its row in setters_data.
enum class CodeSetter
{
    String1,
    String2,
    Type,
    CodeId,
    Previous,
    Next,
    RangeEnd,
};

// Sets the field to `value` (texts get the number as text).
void Apply(CCode& code, CodeSetter setter, int value)
{
    switch (setter) {
    case CodeSetter::String1:
        code.SetString1(QString::number(value));
        break;
    case CodeSetter::String2:
        code.SetString2(QString::number(value));
        break;
    case CodeSetter::Type:
        code.SetType(value);
        break;
    case CodeSetter::CodeId:
        code.SetCodeId(value);
        break;
    case CodeSetter::Previous:
        code.SetPrevious(value);
        break;
    case CodeSetter::Next:
        code.SetNext(value);
        break;
    case CodeSetter::RangeEnd:
        code.SetRangeEnd(value);
        break;
    }
}

// An empty s2 equals the text a new code already has. The result is a shared_ptr because lists,
// maps and the fake manager hold codes that way.
std::shared_ptr<CCode> MakeCode(int id, const QString& s2 = {})
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetString2(s2);
    return code;
}

QStringList String2s(const CCodeList& list)
{
    QStringList out;
    for (const auto& code : list) {
        out << code->GetString2();
    }
    return out;
}

// Records which operation the routines call and answers with a chosen result.
class FakeManager : public CDataManager
{
public:
    // Set by the test before the call. FindCode does not use it and answers by whether match is
    // set.
    HRESULT answer = S_OK;
    QString call;
    int kind = 0;
    int flag = 0;
    const void* object = nullptr;
    FindCodeArgs findArgs;
    std::shared_ptr<CCode> match;

    HRESULT LoadByKind(CCodeMap& map, int k, int low, int high) override
    {
        // Packs both bounds into the one flag field: low 3 and high 4 become 3 * 1000 + 4 = 3004.
        // The two stay distinguishable while high is between 0 and 999.
        Record("LoadByKind", &map, k, low * 1000 + high);
        return answer;
    }
    HRESULT DeleteAll(int k, int volatileOnly) override
    {
        Record("DeleteAll", nullptr, k, volatileOnly);
        return answer;
    }
    HRESULT BulkInsert(CCodeMap& map, int k) override
    {
        Record("BulkInsert", &map, k, 0);
        return answer;
    }
    HRESULT Save(CBase& o, int k) override
    {
        Record("Save", &o, k, 0);
        return answer;
    }
    HRESULT SaveFavorites(CCodeList& list, int k) override
    {
        Record("SaveFavorites", &list, k, 0);
        return answer;
    }
    HRESULT FindCode(const FindCodeArgs& args, std::shared_ptr<CCode>& code) override
    {
        // Kept before the match check, so that the arguments can be examined after a failed search
        // too. This operation does not go through Record, so call, kind, flag and object keep
        // their values.
        findArgs = args;
        if (match == nullptr) {
            // The caller's pointer is left untouched on this path.
            return DB_E_NOTFOUND;
        }
        code = match;
        return S_OK;
    }

private:
    void Record(const char* name, const void* o, int k, int f)
    {
        call = QString::fromLatin1(name);
        object = o;
        kind = k;
        flag = f;
    }
};

} // namespace

// Lets the enum travel through a test data column. The macro specialises a template of Qt's, so it
// has to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(CodeSetter)

class TestCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newCode()
    {
        CCode code;
        QCOMPARE(QByteArray(code.GetTag().GetName()), "e"_ba);
        // A new code counts as not stored and dirty at once. Its numbers start at -1, which keeps
        // "not set" apart from a real 0.
        QVERIFY(!code.IsStored());
        QVERIFY(code.IsDirty());
        QCOMPARE(code.GetVolatile(), 1);
        QCOMPARE(code.GetCodeId(), -1);
        QCOMPARE(code.GetPrevious(), -1);
        QCOMPARE(code.GetNext(), -1);
        QCOMPARE(code.GetType(), -1);
        QCOMPARE(code.GetRangeEnd(), -1);
        QVERIFY(code.GetString1().isEmpty());
        QVERIFY(code.GetString2().isEmpty());
    }

    void setters_data()
    {
        QTest::addColumn<CodeSetter>("setter");
        QTest::addColumn<bool>("marksOnChange");
        QTest::newRow("SetString1") << CodeSetter::String1 << true;
        QTest::newRow("SetString2") << CodeSetter::String2 << true;
        QTest::newRow("SetType") << CodeSetter::Type << true;
        QTest::newRow("SetCodeId") << CodeSetter::CodeId << true;
        QTest::newRow("SetPrevious") << CodeSetter::Previous << true;
        QTest::newRow("SetNext") << CodeSetter::Next << true;
        // The range end is the exception: changing it neither marks the code dirty nor touches the
        // modified time.
        QTest::newRow("SetRangeEnd") << CodeSetter::RangeEnd << false;
    }
    void setters()
    {
        QFETCH(CodeSetter, setter);
        QFETCH(bool, marksOnChange);
        CCode code;
        // The order matters here. The first value dirties the code, SetState then makes it clean,
        // and the stamp goes in last so that a later change of it can only come from the setter
        // under test.
        Apply(code, setter, 7);
        code.SetState(StateLoaded);
        const COleDateTime stamp(100.0);
        code.SetModified(stamp);

        Apply(code, setter, 7);
        QVERIFY2(!code.IsDirty(), "the same value must leave the code clean");
        QVERIFY(code.GetModified() == stamp);

        // 8 differs from the 7 already held, so this is a real change. For SetType the code
        // becomes dirty and loses the stamp; for SetRangeEnd it stays clean and the stamp remains.
        Apply(code, setter, 8);
        QCOMPARE(code.IsDirty(), marksOnChange);
        QCOMPARE(code.GetModified() == stamp, !marksOnChange);
    }

    // A difference in case alone is a change: the new spelling is kept and the code becomes dirty.
    void textsCompareExactly()
    {
        CCode code;
        code.SetString2(u"Office visit"_s);
        code.SetState(StateLoaded);
        code.SetString2(u"office visit"_s);
        QVERIFY(code.IsDirty());
        QCOMPARE(code.GetString2(), u"office visit"_s);
    }

    void assignmentCopiesCodeFieldsOnly()
    {
        CCode source;
        source.SetCodeId(5);
        source.SetPrevious(4);
        source.SetNext(6);
        source.SetType(2);
        source.SetString1(u"99213"_s);
        source.SetString2(u"Office visit"_s);
        source.SetRangeEnd(9);
        // Volatile, id and state get values that differ from those of a new code. If the
        // assignment copied them, the target would show 0, 77 and stored instead of 1, -1 and not
        // stored.
        source.SetVolatile(0);
        source.SetId(77);
        source.SetState(StateLoaded);

        CCode target;
        const COleDateTime created(200.0);
        // Set before the assignment, so the check at the end proves that the target's own creation
        // time survives it.
        target.SetCreated(created);
        target = source;

        QCOMPARE(target.GetCodeId(), 5);
        QCOMPARE(target.GetPrevious(), 4);
        QCOMPARE(target.GetNext(), 6);
        QCOMPARE(target.GetType(), 2);
        QCOMPARE(target.GetString1(), u"99213"_s);
        QCOMPARE(target.GetString2(), u"Office visit"_s);
        QCOMPARE(target.GetRangeEnd(), 9);
        // The base part stays the target's own.
        QVERIFY(!target.IsStored());
        QVERIFY(target.IsDirty());
        QCOMPARE(target.GetVolatile(), 1);
        QCOMPARE(target.GetId(), -1);
        QVERIFY(target.GetCreated() == created);
    }

    void writeXml_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("new code") << false;
        QTest::newRow("loaded code") << true;
    }
    void writeXml()
    {
        QFETCH(bool, stored);
        CCode code;
        code.SetCodeId(-12);
        code.SetPrevious(4);
        code.SetNext(6);
        code.SetType(0);
        // Covers the characters that need escaping in XML and one outside ASCII. The last comes
        // out as the two UTF-8 bytes C3 A9, and the unset second text as the empty element s2.
        code.SetString1(u"A<&\"é"_s);
        if (stored) {
            code.SetState(StateLoaded);
        }

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CXmlWriter writer(&buffer);
        XmlAttributeMap attributes;
        code.WriteXml(writer, attributes);

        // The range end has no element in the output. A type of 0 is written out as a number like
        // any other value.
        QCOMPARE(buffer.data(), "<e>\n\t<id>-12</id>\n\t<p>4</p>\n\t<n>6</n>\n\t<t>0</t>\n"
                                "\t<s1>A&lt;&amp;&quot;\xC3\xA9</s1>\n\t<s2/>\n</e>\n"_ba);
        // Writing leaves the record state alone.
        QCOMPARE(code.IsStored(), stored);
        QCOMPARE(code.IsDirty(), !stored);
    }

    void sortByString2IsOrdinal()
    {
        CCodeList list;
        // The expected order follows the UTF-16 code units: the empty text, then A 65, B 66, Z 90,
        // a 97, b 98, é 233. A sort by language rules would put a next to A and é before Z.
        for (const QString& s : {u"b"_s, u"B"_s, u"é"_s, u"a"_s, u""_s, u"Z"_s, u"A"_s}) {
            list.AddTail(MakeCode(1, s));
        }
        // Index 2 is the code with é, which sorting moves to index 6. The current code is thus
        // held as an object and not as a position.
        const auto current = list.GetAt(2);
        list.SetCurrent(current);
        list.SortByString2();
        QCOMPARE(String2s(list), (QStringList{u""_s, u"A"_s, u"B"_s, u"Z"_s, u"a"_s, u"b"_s, u"é"_s}));
        QCOMPARE(list.GetCurrent(), current);

        CCodeList empty;
        empty.SortByString2();
        QVERIFY(empty.IsEmpty());
    }

    // The list lets go of its current code when that code leaves the list. A current code that was
    // not an item is not affected by DeleteAll.
    void listCurrentIsClearedWithItsItem_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("currentInList");
        QTest::addColumn<bool>("currentKept");
        QTest::newRow("DeleteAll, current in list") << u"DeleteAll"_s << true << false;
        QTest::newRow("DeleteAll, current elsewhere") << u"DeleteAll"_s << false << true;
        QTest::newRow("RemoveAt of the current") << u"RemoveAt"_s << true << false;
        QTest::newRow("Remove of the current") << u"Remove"_s << true << false;
    }
    void listCurrentIsClearedWithItsItem()
    {
        QFETCH(QString, operation);
        QFETCH(bool, currentInList);
        QFETCH(bool, currentKept);
        CCodeList list;
        QVERIFY(list.GetCurrent() == nullptr);
        list.AddTail(MakeCode(1));
        list.AddTail(MakeCode(2));
        // Index 1 is the second code added, the same one that RemoveAt(1) takes out below. The
        // other choice is a code that is never added to the list.
        const auto current = currentInList ? list.GetAt(1) : MakeCode(3);
        list.SetCurrent(current);

        if (operation == u"DeleteAll") {
            list.DeleteAll();
            QVERIFY(list.IsEmpty());
        } else if (operation == u"RemoveAt") {
            QCOMPARE(list.RemoveAt(1), current);
            QCOMPARE(list.GetCount(), 1);
        } else {
            // Remove and Find take raw pointers. The local shared pointer keeps the code alive, so
            // the address is still valid for Find after the list has dropped it.
            QVERIFY(list.Remove(current.get()));
            QCOMPARE(list.Find(current.get()), -1);
        }
        QCOMPARE(list.GetCurrent() == current, currentKept);
    }

    void listsShareTheirCodes()
    {
        // A weak pointer watches the code without keeping it alive, so it expires as soon as the
        // last list or local pointer lets go.
        std::weak_ptr<CCode> watched;
        {
            CCodeList owning;
            {
                CCodeList view;
                // The inner scope ends both this non-owning list and the local pointer, leaving
                // the owning list as the sole holder. When that goes too, the code is destroyed.
                view.SetOwnsItems(false);
                auto code = MakeCode(1);
                watched = code;
                view.AddTail(code);
                owning.AddTail(code);
            }
            // The code lives on in the other list.
            QVERIFY(!watched.expired());
        }
        QVERIFY(watched.expired());
    }

    // Each row names a routine and the operation, kind and flag that must reach the manager. For
    // LoadCodeMap the kind is an input as well; the other routines take no kind and must supply
    // the right one themselves. In the DeleteAll rows the flag is both the argument and the
    // expected value.
    void routinesCallTheDataManager_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("flag");
        QTest::newRow("LoadCodeMap") << u"LoadCodeMap"_s << u"LoadByKind"_s << 10 << 3004;
        QTest::newRow("DeleteAllCodes") << u"DeleteAllCodes"_s << u"DeleteAll"_s << 6 << 1;
        QTest::newRow("DeleteAllFavoriteICD") << u"DeleteAllFavoriteICD"_s << u"DeleteAll"_s << 12 << 0;
        QTest::newRow("DeleteAllFavoriteCPT") << u"DeleteAllFavoriteCPT"_s << u"DeleteAll"_s << 13 << 1;
        QTest::newRow("DeleteAllEMCodes") << u"DeleteAllEMCodes"_s << u"DeleteAll"_s << 9 << 1;
        QTest::newRow("DeleteAllModifiers") << u"DeleteAllModifiers"_s << u"DeleteAll"_s << 8 << 1;
        QTest::newRow("BulkInsertCodes") << u"BulkInsertCodes"_s << u"BulkInsert"_s << 6 << 0;
        QTest::newRow("BulkInsertEMCodes") << u"BulkInsertEMCodes"_s << u"BulkInsert"_s << 9 << 0;
        QTest::newRow("BulkInsertModifiers") << u"BulkInsertModifiers"_s << u"BulkInsert"_s << 8 << 0;
        QTest::newRow("BulkInsertFavoriteICD") << u"BulkInsertFavoriteICD"_s << u"BulkInsert"_s << 12 << 0;
        QTest::newRow("BulkInsertFavoriteCPT") << u"BulkInsertFavoriteCPT"_s << u"BulkInsert"_s << 13 << 0;
        QTest::newRow("SaveFavoriteICD") << u"SaveFavoriteICD"_s << u"Save"_s << 12 << 0;
        QTest::newRow("SaveFavoriteCPT") << u"SaveFavoriteCPT"_s << u"Save"_s << 13 << 0;
        QTest::newRow("SaveCptFavorites") << u"SaveCptFavorites"_s << u"SaveFavorites"_s << 15 << 0;
        QTest::newRow("SaveIcdFavorites") << u"SaveIcdFavorites"_s << u"SaveFavorites"_s << 16 << 0;
    }
    void routinesCallTheDataManager()
    {
        QFETCH(QString, routine);
        QFETCH(QString, call);
        QFETCH(int, kind);
        QFETCH(int, flag);

        // S_FALSE is a success code other than S_OK, so a routine that turned success into S_OK
        // would be caught. The objects are built anew for each answer, because the first save
        // alters the code.
        for (const HRESULT answer : {S_FALSE, E_FAIL}) {
            FakeManager manager;
            manager.answer = answer;
            CCodeMap map;
            CCodeList list;
            CCode code;
            const void* expectedObject = nullptr;
            HRESULT hr = S_OK;
            if (routine == u"LoadCodeMap") {
                hr = LoadCodeMap(manager, map, kind, 3, 4);
                expectedObject = &map;
            } else if (routine.startsWith(u"DeleteAll")) {
                using Fn = HRESULT (*)(CDataManager&, int);
                // The last arm takes whatever name is left over, so a row for a further DeleteAll
                // routine needs an arm of its own here. The BulkInsert choice below works the same
                // way.
                const Fn fn = routine == u"DeleteAllCodes"         ? &DeleteAllCodes
                              : routine == u"DeleteAllFavoriteICD" ? &DeleteAllFavoriteICD
                              : routine == u"DeleteAllFavoriteCPT" ? &DeleteAllFavoriteCPT
                              : routine == u"DeleteAllEMCodes"     ? &DeleteAllEMCodes
                                                                   : &DeleteAllModifiers;
                hr = fn(manager, flag);
            } else if (routine.startsWith(u"BulkInsert")) {
                using Fn = HRESULT (*)(CDataManager&, CCodeMap&);
                const Fn fn = routine == u"BulkInsertCodes"         ? &BulkInsertCodes
                              : routine == u"BulkInsertEMCodes"     ? &BulkInsertEMCodes
                              : routine == u"BulkInsertModifiers"   ? &BulkInsertModifiers
                              : routine == u"BulkInsertFavoriteICD" ? &BulkInsertFavoriteICD
                                                                    : &BulkInsertFavoriteCPT;
                hr = fn(manager, map);
                expectedObject = &map;
            } else if (routine.startsWith(u"SaveFavorite")) {
                // The prefix SaveFavorite matches just the two routines that save a single code.
                // SaveCptFavorites and SaveIcdFavorites, which save a list, go to the last branch.
                hr = routine == u"SaveFavoriteICD" ? SaveFavoriteICD(manager, code) : SaveFavoriteCPT(manager, code);
                // The manager sees the code as a CBase, so comparing addresses works as long as
                // the CBase part lies at the start of CCode.
                expectedObject = &code;
                // A saved favourite is stored and clean; a failed save changes nothing.
                QCOMPARE(code.IsStored(), SUCCEEDED(answer));
                // The fake's Save does not touch the record, so the change of state comes from the
                // routine. With S_FALSE the code ends stored and clean; with E_FAIL it stays as
                // new, not stored and dirty.
                QCOMPARE(code.IsDirty(), FAILED(answer));
            } else {
                hr = routine == u"SaveCptFavorites" ? SaveCptFavorites(manager, list) : SaveIcdFavorites(manager, list);
                expectedObject = &list;
            }
            // The result must come back unaltered, whether it is a success or a failure.
            QCOMPARE(hr, answer);
            QCOMPARE(manager.call, call);
            QCOMPARE(manager.kind, kind);
            QCOMPARE(manager.flag, flag);
            QCOMPARE(manager.object, expectedObject);
        }
    }

    void findCodeByStrings()
    {
        FakeManager manager;
        std::shared_ptr<CCode> found;
        // With no match set the search fails, the output pointer stays null, and the arguments
        // must still have arrived unchanged.
        QCOMPARE(FindCodeByStrings(manager, u"99213"_s, u"Office visit"_s, KindFavoriteCPT, found), DB_E_NOTFOUND);
        QVERIFY(found == nullptr);
        QCOMPARE(manager.findArgs.string1, u"99213"_s);
        QCOMPARE(manager.findArgs.string2, u"Office visit"_s);
        QCOMPARE(int(manager.findArgs.kind), int(KindFavoriteCPT));

        // The second search must yield the very object that the manager supplied, not a copy,
        // because shared pointers compare by address.
        manager.match = MakeCode(-4);
        QCOMPARE(FindCodeByStrings(manager, u"a"_s, u"b"_s, KindModifier, found), S_OK);
        QCOMPARE(found, manager.match);
        QCOMPARE(int(manager.findArgs.kind), int(KindModifier));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCode)
#include "tst_code.moc"
