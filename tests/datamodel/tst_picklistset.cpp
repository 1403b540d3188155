/*
 * Tests pick list sets, which hold key/value entries under a category and store them through a
 * data manager. Entries are added, saved one by one or together, deleted, and reloaded for one
 * category or for a whole range. Some tests use the shared fake factory, one installs its own
 * manager that records saves, and the bulk load is handed a manager directly. The creator and the
 * cached manager are global state, so they are reset after each test.
 */
#include "datamodel/KeyValue.h"
#include "datamodel/PickListSet.h"
#include "platform/RecordingMessageSink.h"
#include "support/FakeDataManager.h"

#include <QTest>

namespace {

using Message = CRecordingMessageSink::Message;

// Appends without making the entry current, so tests built on this start with no selection.
CKeyValue* AddEntry(CKeyValueList& list, int category, const QString& value)
{
    auto entry = std::make_unique<CKeyValue>();
    entry->SetCategory(category);
    entry->SetValue(value);
    return list.AddTail(std::move(entry));
}

// Fails the save of the entries whose value is listed and records the category each entry is saved with.
class RecordingSaves : public CFakeDataManager
{
public:
    QStringList failValues;
    QStringList saved;
    HRESULT Save(CBase& object, int kind) override
    {
        // The base class runs first, so its own handling still takes place for entries that are
        // about to fail.
        const HRESULT hr = CFakeDataManager::Save(object, kind);
        const auto& entry = static_cast<CKeyValue&>(object);
        // Records the category at the moment of saving, for example "a 6", which shows whether the
        // set filled it in beforehand.
        saved << QStringLiteral("%1 %2").arg(entry.GetValue()).arg(entry.GetCategory());
        return failValues.contains(entry.GetValue()) ? E_FAIL : hr;
    }
};

const Message kSaveFailed{QStringLiteral("Unable to save Key/Value (Pick List) record."), QStringLiteral("Error"),
                          MB_ICONWARNING};

} // namespace

class TestPickListSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row. Without it, the creator
    // installed by saveAll would still be in place for the next test.
    void cleanup()
    {
        FreeDataManagerCache();
        SetDataManagerCreator(nullptr);
    }

    void addNew()
    {
        CPickListSet set;
        set.SetCategory(6);
        CKeyValue* first = set.AddNew();
        QCOMPARE(first->GetId(), 0);
        // The new entry does not take the set's category 6 at this point; saveAll shows that it is
        // filled in when saving.
        QCOMPARE(first->GetCategory(), -1);
        CKeyValue* second = set.AddNew();
        QCOMPARE(second->GetId(), 1);
        QCOMPARE(set.GetList()->GetCurrent(), second);
    }

    void saveAll_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("failValues");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<int>("messages");
        // Entries a and c start with category -1 and are saved with 6, while b keeps its own 3.
        QTest::newRow("new entries take the set's category")
            << 6 << QStringList() << 1 << QStringList{"a 6", "b 3", "c 6"} << 0;
        QTest::newRow("set without a category") << -1 << QStringList() << 1 << QStringList{"a -1", "b 3", "c -1"} << 0;
        // A failure does not stop the loop: b and c are still saved, but the overall result is 0
        // and one message appears.
        QTest::newRow("first fails, the others are saved")
            << 6 << QStringList{"a"} << 0 << QStringList{"a 6", "b 3", "c 6"} << 1;
    }

    void saveAll()
    {
        QFETCH(int, category);
        QFETCH(QStringList, failValues);
        QFETCH(int, result);
        QFETCH(QStringList, saved);
        QFETCH(int, messages);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        auto* manager = new RecordingSaves;
        manager->failValues = failValues;
        // Hands out this one object for whatever kind is asked for, so the test can read the
        // recorded saves from it afterwards.
        SetDataManagerCreator([manager](int, bool& started) -> CDataManager* {
            started = true;
            return manager;
        });
        CPickListSet set;
        set.SetCategory(category);
        AddEntry(*set.GetList(), -1, QStringLiteral("a"));
        AddEntry(*set.GetList(), 3, QStringLiteral("b"));
        AddEntry(*set.GetList(), -1, QStringLiteral("c"));

        QCOMPARE(set.SaveAll(), result);
        QCOMPARE(manager->saved, saved);
        QCOMPARE(set.GetList()->GetCurrent(), nullptr);
        // Builds the expected list as that many copies of the same message; a count of 0 gives an
        // empty list.
        QCOMPARE(sink.Messages(), QList<Message>(messages, kSaveFailed));
    }

    void deleteCurrentKeepsTheEntry_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<int>("expected");
        QTest::newRow("deleted") << true << S_OK << 1;
        QTest::newRow("delete fails") << true << E_FAIL << 0;
        QTest::newRow("no data manager") << false << S_OK << 0;
    }

    void deleteCurrentKeepsTheEntry()
    {
        QFETCH(bool, withManager);
        QFETCH(HRESULT, result);
        QFETCH(int, expected);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        std::optional<CFakeFactory> factory;
        if (withManager) {
            factory.emplace();
            factory->manager->Fail(QStringLiteral("Delete"), result);
        }
        CPickListSet set;
        CKeyValue* entry = set.AddNew();
        QCOMPARE(set.DeleteCurrent(), expected);
        // Unlike a patient set, a pick list set keeps the entry in the list, and keeps it current,
        // even when the delete succeeds.
        QCOMPARE(set.GetList()->GetCount(), 1);
        QCOMPARE(set.GetList()->GetCurrent(), entry);
        if (withManager) {
            QCOMPARE(factory->manager->calls, QStringList{"Delete 11"});
            QCOMPARE(factory->kinds, QList<int>{KindKeyValue});
        }
        // Only the failing row shows a message. Without a manager DeleteCurrent returns 0
        // silently.
        QCOMPARE(sink.Messages().size(), FAILED(result) ? 1 : 0);
    }

    // No creator is installed here, so SaveCurrent and SaveAll both return 0 although there is an
    // entry to save.
    void saveCurrentWithoutManager()
    {
        CPickListSet set;
        set.AddNew();
        QCOMPARE(set.SaveCurrent(), 0);
        QCOMPARE(set.SaveAll(), 0);
    }

    void reload()
    {
        CFakeFactory factory;
        factory.manager->onLoadPickList = [](int category, CKeyValueList& list) {
            AddEntry(list, category, QStringLiteral("stored"));
        };
        CPickListSet set;
        set.SetCategory(9);
        // This entry is replaced by the reload, which is why the count below is 1 and not 2.
        set.AddNew();
        QCOMPARE(set.Reload(), S_OK);
        QCOMPARE(factory.manager->calls, QStringList{"LoadPickList 9"});
        QCOMPARE(set.GetList()->GetCount(), 1);
        QCOMPARE(set.GetList()->GetAt(0)->GetValue(), QStringLiteral("stored"));
    }

    void loadAll_data()
    {
        QTest::addColumn<HRESULT>("result");
        QTest::newRow("loaded") << S_OK;
        QTest::newRow("query fails") << E_FAIL;
    }

    void loadAll()
    {
        QFETCH(HRESULT, result);
        CFakeDataManager manager;
        manager.Fail(QStringLiteral("ExecuteNamedListQuery"), result);
        // The database holds one entry in every category, 15 included.
        manager.onNamedListQuery = [](const PickListQueryArgs& args, std::span<CKeyValueList* const> lists) {
            for (int category = args.lowCategory; category <= args.highCategory; ++category) {
                // Categories start at 1 and the lists at index 0, so category 1 fills lists[0] and
                // category 14 fills lists[13].
                AddEntry(*lists[static_cast<std::size_t>(category - 1)], category, QString::number(category));
            }
        };
        CPickListSet::SetArray sets;
        // The query result is passed back as it is. In the failing row the sets are still expected
        // to hold what the callback added.
        QCOMPARE(CPickListSet::LoadAll(manager, sets), result);
        QCOMPARE(manager.calls, QStringList{"ExecuteNamedListQuery qKVListsByCatRange 1 14 lists 15"});
        for (int i = 0; i < CPickListSet::kCategoryCount; ++i) {
            const CPickListSet& set = *sets[static_cast<std::size_t>(i)];
            QCOMPARE(set.GetCategory(), i + 1);
            CKeyValueList* list = const_cast<CPickListSet&>(set).GetList();
            // Fifteen lists are passed but the requested range ends at 14, so the last set has its
            // category, 15, and no entries.
            QCOMPARE(list->GetCount(), i < 14 ? 1 : 0);
            if (i < 14) {
                QCOMPARE(list->GetAt(0)->GetCategory(), i + 1);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestPickListSet)
#include "tst_picklistset.moc"
