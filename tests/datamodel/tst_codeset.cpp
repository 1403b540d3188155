/*
 * Drives CCodeSet against a fake data manager that records its calls as text, so a test can check
 * both what ended up in the maps and which reads or writes were asked for. A CFakeFactory on the
 * stack supplies the manager; tests without one show what happens when no manager can be had.
 * Hooks such as onLoadByKind play the database's part by filling or changing the objects passed to
 * them. The cases cover loading, lookup, resolving the codes of charges, favourites, deletion and
 * XML import, often by planting an entry beforehand and looking for it afterwards.
 */
#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/CodeSet.h"
#include "platform/RecordingMessageSink.h"
#include "support/FakeDataManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Message = CRecordingMessageSink::Message;

// Fills whatever map it is asked to load with one code whose text tells the kind and range.
void FillWithMarker(CCodeMap& map, int kind, int low, int high)
{
    // Key 1000 differs from the ids the tests plant beforehand, such as 5, so a key list of just
    // "1000" shows that the old entries were removed and not merely added to.
    map.Insert(1000, MakeCode(1000, QStringLiteral("%1:%2:%3").arg(kind).arg(low).arg(high)));
}

// Gives every placeholder the texts of its table and id, as the database would.
void FillPlaceholders(CCodeMap& map, int kind)
{
    for (const CCodeMap::Entry& entry : map) {
        // The text is set on the shared code object itself, so a charge that holds the same
        // pointer sees it too. Kind 6 and id 200 give "6:200".
        entry.code->SetString1(QStringLiteral("%1:%2").arg(kind).arg(entry.key));
    }
}

// Gives the keys in a fixed order whatever order the map iterates in. The sort compares text, not
// numbers: "10" would come before "9".
QStringList Keys(const CCodeMap& map)
{
    QStringList keys;
    for (const CCodeMap::Entry& entry : map) {
        keys << QString::number(entry.key);
    }
    keys.sort();
    return keys;
}

// An id of -1 marks an empty slot, so by default a charge has no ICD codes. The result is handed
// straight to CChargeList::AddTail, whose raw pointer the tests then use to inspect the charge.
std::unique_ptr<CCharge> MakeCharge(int source, int cptId, std::array<int, 4> icdIds = {-1, -1, -1, -1})
{
    auto charge = std::make_unique<CCharge>();
    charge->SetSource(source);
    charge->SetCptId(cptId);
    for (int slot = 0; slot < 4; ++slot) {
        charge->SetIcdId(slot, icdIds[static_cast<std::size_t>(slot)]);
    }
    return charge;
}

// Stands in for the file dialog. An empty answer plays a user who cancels: the call returns false
// and leaves path untouched.
class ScriptedChooser : public IFileChooser
{
public:
    bool ChooseOpenFile(const QString& title, const QString& filter, QString& path) override
    {
        // Noted before the answer is looked at, so a cancelled request is recorded as well.
        asked << title + QLatin1Char('|') + filter;
        if (answer.isEmpty()) {
            return false;
        }
        path = answer;
        return true;
    }
    QString answer;
    QStringList asked;
};

// Must return void, because QVERIFY and QCOMPARE leave the function with a bare return when they
// fail. The QFile destructor closes and flushes the file, so the content is on disk once the
// helper returns.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Well-formed input with ids 1, 2 and -7, so a negative id has to survive the import. The s1
// values come back through GetString1. The first element's n is 3, an id that no element here has,
// and the import is still expected to succeed.
const QByteArray kThreeCodes = "<?xml version=\"1.0\"?>\n<es>\n"
                               "\t<e id=\"1\" p=\"-1\" n=\"3\" t=\"1\" s1=\"Office\" s2=\"\"/>\n"
                               "\t<e id=\"2\" p=\"1\" n=\"-1\" t=\"2\" s1=\"99213\" s2=\"Visit\"/>\n"
                               "\t<e id=\"-7\" p=\"-1\" n=\"-1\" t=\"2\" s1=\"25\" s2=\"Modifier\"/>\n"
                               "</es>\n";

} // namespace

// Each test builds its own set and, where needed, its own factory, so cached codes don't pass from
// one test to the next. A slot whose name ends in _data supplies the rows for the slot of the same
// name without that ending.
class TestCodeSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsAndParents()
    {
        CCodeSet set;
        QCOMPARE(set.GetMap(KindCode)->GetParent(), set.GetMap(KindCategory));
        QCOMPARE(set.GetMap(KindICDCode)->GetParent(), set.GetMap(KindCode));
        // The E/M map is its own parent. Code that climbs the parents until it meets null would
        // not stop here.
        QCOMPARE(set.GetMap(KindEMCode)->GetParent(), set.GetMap(KindEMCode));
        QCOMPARE(set.GetMap(KindFavoriteICD)->GetParent(), set.GetMap(KindCode));
        QCOMPARE(set.GetMap(KindFavoriteCPT)->GetParent(), set.GetMap(KindCategory));
        QCOMPARE(set.GetMap(KindCategory)->GetParent(), nullptr);
        QCOMPARE(set.GetMap(KindModifier)->GetParent(), nullptr);
        // Seven distinct maps; every kind without its own map gives the code map.
        QSet<CCodeMap*> maps;
        // The set drops equal pointers, so two kinds sharing one map would bring the size below 7.
        for (const int kind : {5, 6, 8, 9, 10, 12, 13}) {
            maps.insert(set.GetMap(kind));
        }
        QCOMPARE(maps.size(), 7);
        QCOMPARE(set.GetMap(KindCharge), set.GetMap(KindCode));
        QCOMPARE(set.GetMap(0), set.GetMap(KindCode));
        QCOMPARE(set.DeleteCurrent(), 0);
        QCOMPARE(set.SaveCurrent(), 0);
        QCOMPARE(set.AddNew(), nullptr);
    }

    // The asked kind and the map that gets filled differ in the last two rows. Kind 10 has a map
    // of its own, but a plain Load of it refills the code map, kind 6; the ICD map is filled by
    // range instead. Kind 7 has no map and also falls back to 6.
    void load_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("loaded");
        QTest::newRow("categories") << 5 << 5;
        QTest::newRow("codes") << 6 << 6;
        QTest::newRow("modifiers") << 8 << 8;
        QTest::newRow("E/M") << 9 << 9;
        QTest::newRow("ICD favourites") << 12 << 12;
        QTest::newRow("CPT favourites") << 13 << 13;
        QTest::newRow("ICD reloads the code map") << 10 << 6;
        QTest::newRow("charge kind") << 7 << 6;
    }

    // Plants code 5 and makes it current, then expects the load to leave neither: the keys are
    // just 1000 and no entry is current. A full load passes -1 for both ends of the range.
    void load()
    {
        QFETCH(int, asked);
        QFETCH(int, loaded);
        CFakeFactory factory;
        factory.manager->onLoadByKind = FillWithMarker;
        CCodeSet set;
        // Taken before Load and read after it, so the test relies on the map being refilled in
        // place, not replaced by another object.
        CCodeMap* map = set.GetMap(loaded);
        map->Insert(5, MakeCode(5));
        map->SetCurrent(map->Lookup(5));

        QCOMPARE(set.Load(asked), S_OK);
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("LoadByKind %1 -1 -1").arg(loaded)});
        QCOMPARE(factory.kinds, QList<int>{loaded});
        QCOMPARE(Keys(*map), QStringList{QStringLiteral("1000")});
        QCOMPARE(map->GetCurrent(), nullptr);
    }

    void loadFailures()
    {
        {
            // The inner block ends the factory's life, so the set created after it finds no
            // manager.
            CFakeFactory factory;
            factory.manager->Fail(QStringLiteral("LoadByKind"), DB_E_NOTFOUND);
            CCodeSet set;
            QCOMPARE(set.Load(KindModifier), DB_E_NOTFOUND);
        }
        CCodeSet set; // no creator: no manager
        set.GetMap(KindEMCode)->Insert(1, MakeCode(1));
        // Code 1 is gone afterwards although nothing could be read: the map is emptied even when
        // no manager is available, so old codes don't pass for freshly loaded ones.
        QCOMPARE(set.Load(KindEMCode), E_FAIL);
        QVERIFY(set.GetMap(KindEMCode)->IsEmpty());
    }

    // The bounds reach the manager unchanged, and the range replaces the content of the ICD map:
    // the planted code 5 doesn't survive.
    void loadIcdRange()
    {
        CFakeFactory factory;
        factory.manager->onLoadByKind = FillWithMarker;
        CCodeSet set;
        set.GetMap(KindICDCode)->Insert(5, MakeCode(5));
        QCOMPARE(set.LoadIcdRange(20, 30), S_OK);
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("LoadByKind 10 20 30")});
        QCOMPARE(factory.kinds, QList<int>{KindICDCode});
        QCOMPARE(Keys(*set.GetMap(KindICDCode)), QStringList{QStringLiteral("1000")});
    }

    void loadIcdForCode_data()
    {
        // Codes of the code map as (id, previous, next); the ICD-9 range of a code runs from its id
        // to the next record of the code that bounds it.
        QTest::addColumn<QList<QList<int>>>("codes");
        QTest::addColumn<int>("codeId");
        QTest::addColumn<QString>("call");
        // The simple case: code 10 names 15 as its next record, so the range is 10 to 15.
        QTest::newRow("code with a next record") << QList<QList<int>>{{10, -1, 15}} << 10 << "LoadByKind 10 10 15";
        // Code 10 has neither neighbour, so the row with id 10 - 1 = 9 is looked up and its next
        // record, 12, closes the range.
        QTest::newRow("lone code: bounded by the row before")
            << QList<QList<int>>{{9, -1, 12}, {10, -1, -1}} << 10 << "LoadByKind 10 10 12";
        // Code 7 has no next record, so the chain is followed back through 6 to its head, 5. The
        // row before the head has id 4, and its next record, 8, gives the range 7 to 8.
        QTest::newRow("last of a chain: bounded by the row before its head")
            << QList<QList<int>>{{4, -1, 8}, {5, -1, 6}, {6, 5, 7}, {7, 6, -1}} << 7 << "LoadByKind 10 7 8";
        // From here on no upper bound can be found. An empty call means that nothing is read,
        // which still counts as success.
        QTest::newRow("absent code") << QList<QList<int>>{{10, -1, 15}} << 11 << "";
        QTest::newRow("row before missing") << QList<QList<int>>{{10, -1, -1}} << 10 << "";
        // Code 7 points back to 6, which isn't in the map, so the head can't be reached. Row 4
        // with its bound of 8 must not be used in its place.
        QTest::newRow("chain broken") << QList<QList<int>>{{4, -1, 8}, {7, 6, -1}} << 7 << "";
        // Codes 6 and 7 each name the other as previous, so there is no head. The walk back has to
        // notice this and end, or the test would hang.
        QTest::newRow("chain in a loop") << QList<QList<int>>{{6, 7, 9}, {7, 6, -1}} << 7 << "";
    }

    void loadIcdForCode()
    {
        QFETCH(QList<QList<int>>, codes);
        QFETCH(int, codeId);
        QFETCH(QString, call);
        // No onLoadByKind hook is set, so the fake read adds nothing. That code 3 is still there
        // at the end therefore shows that LoadIcdForCode doesn't clear the ICD map, unlike
        // LoadIcdRange.
        CFakeFactory factory;
        CCodeSet set;
        for (const QList<int>& c : codes) {
            set.GetMap(KindCode)->Insert(c[0], MakeCode(c[0], QString(), QString(), c[1], c[2]));
        }
        set.GetMap(KindICDCode)->Insert(3, MakeCode(3));

        const HRESULT hr = set.LoadIcdForCode(codeId);
        // Accepts any success code, since the rows that read nothing need not return S_OK.
        QVERIFY(SUCCEEDED(hr));
        QCOMPARE(factory.manager->calls, call.isEmpty() ? QStringList() : QStringList{call});
        // Codes of earlier calls stay.
        QCOMPARE(Keys(*set.GetMap(KindICDCode)), QStringList{QStringLiteral("3")});
    }

    // Both kinds follow the same rule: a lookup in an empty map loads the whole table first, while
    // a lookup in a filled map trusts what is there.
    void findLoadsOnlyAnEmptyMap_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("code") << 6;
        QTest::newRow("modifier") << 8;
    }

    void findLoadsOnlyAnEmptyMap()
    {
        QFETCH(int, kind);
        CFakeFactory factory;
        factory.manager->onLoadByKind = FillWithMarker;
        CCodeSet set;
        // Lets one test body serve both lookups; the row's kind picks the method.
        auto find = [&](int id) { return kind == KindCode ? set.FindCode(id) : set.FindModifier(id); };

        const CCodeMap::CodePtr found = find(1000);
        QVERIFY(found);
        QCOMPARE(found, set.GetMap(kind)->Lookup(1000));
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("LoadByKind %1 -1 -1").arg(kind)});
        // Id 1 is absent, but the map already holds 1000, so the miss gives null without a second
        // read. The call count stays at 1.
        QVERIFY(!find(1));
        QCOMPARE(factory.manager->calls.size(), 1);
    }

    // The ICD favourites already hold -4, so kind 12 is missing from the expected reads, while the
    // empty maps 8, 9 and 13 are loaded in that order.
    void ensureListsLoaded()
    {
        CFakeFactory factory;
        factory.manager->onLoadByKind = FillWithMarker;
        CCodeSet set;
        CCodeMap* favorites = set.GetMap(KindFavoriteICD);
        favorites->Insert(-4, MakeCode(-4));
        favorites->SetCurrent(favorites->Lookup(-4));

        set.EnsureListsLoaded();
        QCOMPARE(factory.manager->calls,
                 (QStringList{QStringLiteral("LoadByKind 8 -1 -1"), QStringLiteral("LoadByKind 9 -1 -1"),
                              QStringLiteral("LoadByKind 13 -1 -1")}));
        QCOMPARE(Keys(*favorites), QStringList{QStringLiteral("-4")});
        // Kind 12 is checked too: its map isn't reloaded, yet the current entry set above must be
        // cleared.
        for (const int kind : {8, 9, 12, 13}) {
            QCOMPARE(set.GetMap(kind)->GetCurrent(), nullptr);
        }
    }

    // A charge's source picks the table for its CPT id, and the sign of an ICD id picks between
    // the ICD codes and the ICD favourites: 5 belongs to kind 10, -5 to kind 12. Cached codes are
    // used as they are. Missing ones get placeholders, which are read together per table and then
    // join the caches.
    void resolveChargeCodes()
    {
        CFakeFactory factory;
        factory.manager->onLoadByIds = FillPlaceholders;
        CCodeSet set;
        set.GetMap(KindCode)->Insert(100, MakeCode(100, QStringLiteral("cached code")));
        set.GetMap(KindFavoriteCPT)->Insert(-3, MakeCode(-3, QStringLiteral("cached favourite")));
        set.GetMap(KindICDCode)->Insert(5, MakeCode(5));
        set.GetMap(KindFavoriteICD)->Insert(-5, MakeCode(-5));

        CChargeList charges;
        CCharge* cached = charges.AddTail(MakeCharge(ChargeSourceCode, 100, {5, -5, -1, -1}));
        // This charge and the next both need id 200 of the code table; they must share one
        // placeholder and cause one read.
        CCharge* missing1 = charges.AddTail(MakeCharge(ChargeSourceCode, 200));
        CCharge* missing2 = charges.AddTail(MakeCharge(ChargeSourceCode, 200, {-1, -1, 6, -6}));
        // The same number as before, but from the E/M table, so it is a different code with a read
        // of its own.
        CCharge* em = charges.AddTail(MakeCharge(ChargeSourceEMCode, 200));
        CCharge* favorite = charges.AddTail(MakeCharge(ChargeSourceCptFavorite, -3));
        // Id 100 is cached, but without a source it can't be tied to a table, so the charge gets
        // no CPT code. Its ICD id 6 is resolved all the same.
        CCharge* noSource = charges.AddTail(MakeCharge(ChargeSourceNone, 100, {6, -1, -1, -1}));

        QCOMPARE(set.ResolveChargeCodes(charges), S_OK);
        // Each missing code is read once, from the table its id belongs to.
        QCOMPARE(factory.manager->calls,
                 (QStringList{QStringLiteral("LoadByIds 6 [200]"), QStringLiteral("LoadByIds 9 [200]"),
                              QStringLiteral("LoadByIds 10 [6]"), QStringLiteral("LoadByIds 12 [-6]")}));
        // One manager, obtained for KindCode, serves the reads of all four tables.
        QCOMPARE(factory.kinds, QList<int>{KindCode});

        QCOMPARE(cached->GetCptCode(), set.GetMap(KindCode)->Lookup(100));
        QCOMPARE(cached->GetIcdCode(0), set.GetMap(KindICDCode)->Lookup(5));
        QCOMPARE(cached->GetIcdCode(1), set.GetMap(KindFavoriteICD)->Lookup(-5));
        QVERIFY(!cached->GetIcdCode(2));

        QVERIFY(missing1->GetCptCode());
        // Compares pointers, not texts: the two charges hold the very same object.
        QCOMPARE(missing1->GetCptCode(), missing2->GetCptCode());
        // The text is the one FillPlaceholders writes, so the placeholder given to the charge is
        // the object that was filled by the read.
        QCOMPARE(missing1->GetCptCode()->GetString1(), QStringLiteral("6:200"));
        QCOMPARE(set.GetMap(KindCode)->Lookup(200), missing1->GetCptCode());

        QCOMPARE(em->GetCptCode()->GetString1(), QStringLiteral("9:200"));
        QCOMPARE(set.GetMap(KindEMCode)->Lookup(200), em->GetCptCode());
        QCOMPARE(favorite->GetCptCode()->GetString1(), QStringLiteral("cached favourite"));

        QCOMPARE(missing2->GetIcdCode(2)->GetString1(), QStringLiteral("10:6"));
        QCOMPARE(missing2->GetIcdCode(3)->GetString1(), QStringLiteral("12:-6"));
        QCOMPARE(noSource->GetIcdCode(0), missing2->GetIcdCode(2));
        QCOMPARE(set.GetMap(KindICDCode)->Lookup(6), missing2->GetIcdCode(2));
        QCOMPARE(set.GetMap(KindFavoriteICD)->Lookup(-6), missing2->GetIcdCode(3));
        QVERIFY(!noSource->GetCptCode());
    }

    // Code 7 is in the cache and id -1 means no code, so neither charge leaves anything to read.
    // The result is S_OK without an empty LoadByIds call.
    void resolveWithNothingMissingReadsNothing()
    {
        CFakeFactory factory;
        CCodeSet set;
        set.GetMap(KindEMCode)->Insert(7, MakeCode(7));
        CChargeList charges;
        charges.AddTail(MakeCharge(ChargeSourceEMCode, 7));
        charges.AddTail(MakeCharge(ChargeSourceCode, -1));
        QCOMPARE(set.ResolveChargeCodes(charges), S_OK);
        QVERIFY(factory.manager->calls.isEmpty());
    }

    void resolveFailure_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::newRow("read fails") << true;
        QTest::newRow("no data manager") << false;
    }

    void resolveFailure()
    {
        QFETCH(bool, withManager);
        // Constructing the factory is what makes a manager available, so the optional stays empty
        // for the row without one.
        std::optional<CFakeFactory> factory;
        if (withManager) {
            factory.emplace();
            factory->manager->Fail(QStringLiteral("LoadByIds"), DB_E_ERRORSOCCURRED);
        }
        CCodeSet set;
        CChargeList charges;
        // Needs two tables, kind 6 for the code and kind 10 for the ICD slot, so that a read
        // continuing after the first failure would show up as a second call.
        CCharge* charge = charges.AddTail(MakeCharge(ChargeSourceCode, 200, {6, -1, -1, -1}));
        QCOMPARE(set.ResolveChargeCodes(charges), withManager ? DB_E_ERRORSOCCURRED : E_FAIL);
        if (withManager) {
            // The first failure ends the reads.
            QCOMPARE(factory->manager->calls, QStringList{QStringLiteral("LoadByIds 6 [200]")});
        }
        // The charge shows placeholders; nothing unread enters the caches.
        QCOMPARE(charge->GetCptCode()->GetCodeId(), 200);
        QCOMPARE(charge->GetIcdCode(0)->GetCodeId(), 6);
        QVERIFY(set.GetMap(KindCode)->IsEmpty());
        QVERIFY(set.GetMap(KindICDCode)->IsEmpty());
    }

    void findCodeByText_data()
    {
        QTest::addColumn<bool>("match");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<bool>("found");
        QTest::newRow("match") << true << S_OK << true;
        QTest::newRow("no match") << false << S_OK << false;
        // The hook that offers a code is installed in this row as well, yet a failed search must
        // return null.
        QTest::newRow("failure") << true << E_FAIL << false;
    }

    void findCodeByText()
    {
        QFETCH(bool, match);
        QFETCH(HRESULT, result);
        QFETCH(bool, found);
        CFakeFactory factory;
        if (match) {
            factory.manager->onFindCode = [](const FindCodeArgs& args, std::shared_ptr<CCode>& code) {
                code = MakeCode(42, args.string1, args.string2);
            };
        }
        // Called for S_OK too, so one body serves the successful and the failing rows.
        factory.manager->Fail(QStringLiteral("FindCode"), result);
        CCodeSet set;
        const CCodeMap::CodePtr code = set.FindCodeByText(QStringLiteral("99213"), QStringLiteral("Visit"), 9);
        QCOMPARE(bool(code), found);
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("FindCode 99213|Visit|9")});
        // The manager is obtained for KindCode although the search is for type 9; the type travels
        // only as an argument.
        QCOMPARE(factory.kinds, QList<int>{KindCode});
        if (found) {
            QCOMPARE(code->GetCodeId(), 42);
            // The code found is handed to the caller without being added to the E/M map.
            QVERIFY(set.GetMap(KindEMCode)->IsEmpty());
        }
    }

    // The taken column covers a saved favourite whose id is already a key in the map.
    void addFavorite_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<bool>("taken");
        QTest::newRow("ICD") << 12 << S_OK << false;
        QTest::newRow("CPT") << 13 << S_OK << false;
        QTest::newRow("ICD fails") << 12 << DB_E_INTEGRITYVIOLATION << false;
        QTest::newRow("CPT id already shown") << 13 << S_OK << true;
    }

    void addFavorite()
    {
        QFETCH(int, kind);
        QFETCH(HRESULT, result);
        QFETCH(bool, taken);
        CFakeFactory factory;
        factory.manager->Fail(QStringLiteral("Save"), result);
        // Plays the database assigning an id during the save: code 77 becomes -9. The cast holds
        // because this test saves nothing but CCode objects.
        factory.manager->onSave = [](CBase& object, int) { static_cast<CCode&>(object).SetCodeId(-9); };
        CCodeSet set;
        CCodeMap& map = *set.GetMap(kind);
        const CCodeMap::CodePtr existing = MakeCode(-9, QStringLiteral("old"));
        if (taken) {
            map.Insert(-9, existing);
        }
        const CCodeMap::CodePtr code = MakeCode(77, QStringLiteral("new"));

        const HRESULT hr = kind == KindFavoriteICD ? set.AddFavoriteIcd(code) : set.AddFavoriteCpt(code);
        QCOMPARE(hr, result);
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("Save %1").arg(kind)});
        QCOMPARE(factory.kinds, QList<int>{kind});
        // A favourite that couldn't be saved must not appear in the map.
        if (FAILED(result)) {
            QVERIFY(map.IsEmpty());
        } else {
            QCOMPARE(map.GetCount(), 1);
            // The map is keyed by the id given during the save, -9, not by 77. If that key is
            // taken, the entry already there stays and the new code isn't put in its place, so the
            // count is 1 either way.
            QCOMPARE(map.Lookup(-9), taken ? existing : code);
        }
    }

    // Kinds 5 and 10 have nothing to clear: no call is made, and the result is still true. Only a
    // failing DeleteAll gives false.
    void clearStoredKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("ok");
        QTest::newRow("codes") << 6 << S_OK << "DeleteAll 6 1" << true;
        QTest::newRow("modifiers") << 8 << S_OK << "DeleteAll 8 1" << true;
        QTest::newRow("E/M") << 9 << S_OK << "DeleteAll 9 1" << true;
        QTest::newRow("ICD favourites") << 12 << S_OK << "DeleteAll 12 1" << true;
        QTest::newRow("CPT favourites") << 13 << S_OK << "DeleteAll 13 1" << true;
        QTest::newRow("fails") << 8 << DB_E_NOTFOUND << "DeleteAll 8 1" << false;
        QTest::newRow("categories: nothing") << 5 << S_OK << "" << true;
        QTest::newRow("ICD: nothing") << 10 << S_OK << "" << true;
    }

    void clearStoredKind()
    {
        QFETCH(int, kind);
        QFETCH(HRESULT, result);
        QFETCH(QString, call);
        QFETCH(bool, ok);
        CFakeFactory factory;
        factory.manager->Fail(QStringLiteral("DeleteAll"), result);
        CCodeSet set;
        QCOMPARE(set.ClearStoredKind(kind), ok);
        QCOMPARE(factory.manager->calls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    // Kinds 6, 8, 9 and 10 are emptied in each row, whichever of the listed tables is imported.
    // The categories go only with kind 6, and a favourites map only with an import of its own
    // kind.
    void import_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("emptied"); // the caches that must be refilled afterwards
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("master drilldown") << 6 << QList<int>{5, 6, 8, 9, 10} << QList<int>{12, 13};
        QTest::newRow("modifiers") << 8 << QList<int>{6, 8, 9, 10} << QList<int>{5, 12, 13};
        QTest::newRow("E/M") << 9 << QList<int>{6, 8, 9, 10} << QList<int>{5, 12, 13};
        QTest::newRow("ICD favourites") << 12 << QList<int>{6, 8, 9, 10, 12} << QList<int>{5, 13};
        QTest::newRow("CPT favourites") << 13 << QList<int>{6, 8, 9, 10, 13} << QList<int>{5, 12};
    }

    void import()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, emptied);
        QFETCH(QList<int>, kept);
        // Catches the messages that would otherwise go to the user, so the test can check that a
        // successful import shows none.
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("codes.xml"));
        WriteFile(path, kThreeCodes);
        CFakeFactory factory;
        QStringList imported;
        // Copies the entries to text while the call runs, so the check below doesn't depend on how
        // long the map passed in lives.
        factory.manager->onReplaceAll = [&](CCodeMap& map, int, int) {
            for (const CCodeMap::Entry& entry : map) {
                imported << QStringLiteral("%1 %2").arg(entry.key).arg(entry.code->GetString1());
            }
        };
        CCodeSet set;
        // Plants a code in each of the seven maps; otherwise an untouched map would look the same
        // as an emptied one.
        for (const int k : {5, 6, 8, 9, 10, 12, 13}) {
            set.GetMap(k)->Insert(500, MakeCode(500));
        }

        QCOMPARE(set.ImportXml(kind, path), S_OK);
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("ReplaceAll %1 1 count 3").arg(kind)});
        QCOMPARE(factory.kinds, QList<int>{kind});
        // The order in which the map yields its entries isn't part of the check. Sorted as text,
        // "-7 25" comes first because the minus sign sorts before the digits.
        imported.sort();
        QCOMPARE(imported,
                 (QStringList{QStringLiteral("-7 25"), QStringLiteral("1 Office"), QStringLiteral("2 99213")}));
        for (const int k : emptied) {
            // The message names the kind, since a bare failure inside the loop wouldn't tell which
            // map it was.
            QVERIFY2(set.GetMap(k)->IsEmpty(), qPrintable(QString::number(k)));
        }
        for (const int k : kept) {
            QVERIFY2(!set.GetMap(k)->IsEmpty(), qPrintable(QString::number(k)));
        }
        QVERIFY(sink.Messages().isEmpty());
    }

    void importOfABadFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << QByteArray() << "Can't open file";
        QTest::newRow("not well-formed") << QByteArray("<es>\n<e id=\"1\">\n</es>\n")
                                         << "mismatched tag at line 3, column 2";
        QTest::newRow("another kind of file")
            << QByteArray("<patients/>") << "The file is not a code set: its root element is 'patients', not 'es'.";
        // The first element is valid and the second isn't. Elements are counted from 1 in the
        // message, and the good one must not be stored on its own.
        QTest::newRow("bad id") << QByteArray("<es><e id=\"1\"/><e id=\"x1\"/></es>")
                                << "Element e number 2 has an id that is not a whole 32-bit number: \"x1\".";
    }

    void importOfABadFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("codes.xml"));
        // Only a null array means that no file is written; an empty but non-null one would create
        // an empty file.
        if (!content.isNull()) {
            WriteFile(path, content);
        }
        CFakeFactory factory;
        CCodeSet set;
        QCOMPARE(set.ImportXml(KindModifier, path), E_FAIL);
        // The file has to be read and checked in full before the table is touched, so a bad file
        // costs no stored codes.
        QVERIFY(factory.manager->calls.isEmpty());
        // Both values go into one arg() call, so a percent sequence inside the path isn't taken
        // for a placeholder.
        const Message expected{QStringLiteral("Unable to import the file %1:\n%2").arg(path, error),
                               QStringLiteral("Import"), MB_OK | MB_ICONWARNING};
        QCOMPARE(sink.Messages(), QList<Message>{expected});
        QVERIFY(set.GetMap(KindCode)->IsEmpty());
    }

    void importThatCannotBeStored_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::newRow("replacement fails") << true;
        QTest::newRow("no data manager") << false;
    }

    // Here the file is good and the storing fails. Unlike a bad file, this shows no message from
    // ImportXml; the caller gets the manager's own error code, or E_FAIL when there is no manager.
    void importThatCannotBeStored()
    {
        QFETCH(bool, withManager);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("codes.xml"));
        WriteFile(path, kThreeCodes);
        std::optional<CFakeFactory> factory;
        if (withManager) {
            factory.emplace();
            factory->manager->Fail(QStringLiteral("ReplaceAll"), DB_E_INTEGRITYVIOLATION);
        }
        CCodeSet set;
        QCOMPARE(set.ImportXml(KindEMCode, path), withManager ? DB_E_INTEGRITYVIOLATION : E_FAIL);
        // The main frame reports the failure.
        QVERIFY(sink.Messages().isEmpty());
        QVERIFY(set.GetMap(KindCode)->IsEmpty());
    }

    void importAsksForTheFile_data()
    {
        QTest::addColumn<bool>("chooserInstalled");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("file chosen") << true << false;
        QTest::newRow("cancelled") << true << true;
        QTest::newRow("no chooser") << false << false;
    }

    // Without a path, ImportXml asks the installed chooser. Cancelling and having no chooser both
    // end in E_FAIL with no call to the manager.
    void importAsksForTheFile()
    {
        QFETCH(bool, chooserInstalled);
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("codes.xml"));
        WriteFile(path, kThreeCodes);
        ScriptedChooser chooser;
        chooser.answer = cancel ? QString() : path;
        CCodeSet::SetFileChooser(chooserInstalled ? &chooser : nullptr);
        CFakeFactory factory;
        CCodeSet set;
        set.GetMap(KindCode)->Insert(500, MakeCode(500));

        const bool chosen = chooserInstalled && !cancel;
        QCOMPARE(set.ImportXml(KindFavoriteCPT), chosen ? S_OK : E_FAIL);
        // The chooser is set for the whole class, not for one set, so it would outlast this test
        // while the local object it refers to would not.
        CCodeSet::SetFileChooser(nullptr);
        // The chooser was asked exactly once, even when the user cancelled.
        QCOMPARE(chooser.asked, chooserInstalled ? QStringList{QStringLiteral("Please Select a File|XML Files(*.xml)")}
                                                 : QStringList());
        QCOMPARE(factory.manager->calls,
                 chosen ? QStringList{QStringLiteral("ReplaceAll 13 1 count 3")} : QStringList());
        // Without a file, the caches stay as they were.
        QCOMPARE(set.GetMap(KindCode)->IsEmpty(), chosen);
    }

    // ICD codes can't be imported on their own. The kind is refused with E_INVALIDARG, which sets
    // it apart from the E_FAIL of a bad file, and neither the table nor the cached code 500 is
    // touched.
    void importOfAKindWithoutATable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("codes.xml"));
        WriteFile(path, kThreeCodes);
        CFakeFactory factory;
        CCodeSet set;
        set.GetMap(KindCode)->Insert(500, MakeCode(500));
        QCOMPARE(set.ImportXml(KindICDCode, path), E_INVALIDARG);
        QVERIFY(factory.manager->calls.isEmpty());
        QVERIFY(!set.GetMap(KindCode)->IsEmpty());
    }

    // A new set starts with a valid date of day 0, not with a null one.
    void browseKindAndProcedureDate()
    {
        CCodeSet set;
        QCOMPARE(set.GetProcedureDate().GetStatus(), COleDateTime::valid);
        QCOMPARE(set.GetProcedureDate().GetDayNumber(), 0.0);
        set.SetBrowseKind(13);
        QCOMPARE(set.GetBrowseKind(), 13);
        // The half is noon, and it has an exact binary form, so a lost time of day would show. The
        // status is changed after the value is set: a null date must keep its day number on the
        // way through the set.
        COleDateTime date(45000.5);
        date.SetStatus(COleDateTime::null);
        set.SetProcedureDate(date);
        QCOMPARE(set.GetProcedureDate().GetStatus(), COleDateTime::null);
        QCOMPARE(set.GetProcedureDate().GetDayNumber(), 45000.5);
    }
};

// Runs the tests without creating an application object, so they can't rely on an event loop. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_APPLESS_MAIN(TestCodeSet)
#include "tst_codeset.moc"
