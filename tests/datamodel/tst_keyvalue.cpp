/*
 * Checks pick list entries and the lists that own them, without a database. A FakeManager stands
 * where the data manager would be: it returns a preset result and records its arguments, so a test
 * can compare both what was passed down and what came back. The entry tests follow the stored and
 * dirty state through setters, saving and deleting, and a recording sink catches messages. The
 * list tests deal with order, ownership and the current entry, which has to belong to the list.
 */
#include "datamodel/DataManager.h"
#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "platform/RecordingMessageSink.h"

#include <QTest>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Answers every call with a chosen result and remembers what it was asked.
class FakeManager : public CDataManager
{
public:
    // Set this before the call under test; each override returns it unchanged.
    HRESULT result = S_OK;
    std::vector<int> savedKinds;
    std::vector<int> deletedKinds;
    // Only the address is recorded. The object belongs to the test and must still exist when it is
    // compared.
    CBase* lastObject = nullptr;
    int pickListCategory = 0;
    CKeyValueList* pickList = nullptr;
    PickListQueryArgs listArgs;
    std::vector<CKeyValueList*> lists;

    HRESULT Save(CBase& object, int kind) override
    {
        lastObject = &object;
        savedKinds.push_back(kind);
        return result;
    }
    HRESULT Delete(CBase& object, int kind) override
    {
        lastObject = &object;
        deletedKinds.push_back(kind);
        return result;
    }
    HRESULT LoadPickList(int category, CKeyValueList& list) override
    {
        pickListCategory = category;
        pickList = &list;
        return result;
    }
    HRESULT ExecuteNamedListQuery(const PickListQueryArgs& args, std::span<CKeyValueList* const> spanned) override
    {
        // The arguments and list pointers are copied because the span merely refers to the
        // caller's array. The lists themselves are not copied, so the test can compare their
        // addresses.
        listArgs = args;
        lists.assign(spanned.begin(), spanned.end());
        return result;
    }
};

// Day 1000.5 counted from 30 December 1899, which is noon on 26 September 1902. A stamp set during
// a test run differs from it, so a replaced stamp is easy to detect.
const COleDateTime kMarker(1000.5);

// Ownership moves to the list. The returned pointer is only a handle and is good for as long as
// the entry exists.
CKeyValue* Add(CKeyValueList& list, int key)
{
    auto entry = std::make_unique<CKeyValue>();
    entry->SetKey(key);
    return list.AddTail(std::move(entry));
}

} // namespace

class TestKeyValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newEntry()
    {
        CKeyValue kv;
        QCOMPARE(kv.GetCategory(), -1);
        QCOMPARE(kv.GetKey(), -1);
        QCOMPARE(kv.GetValue(), QString());
        QCOMPARE(kv.GetId(), -1);
        // A new entry is both unstored and dirty, because nothing of it has been saved yet.
        QVERIFY(!kv.IsStored());
        QVERIFY(kv.IsDirty());
        QCOMPARE(kv.GetTag().GetSlot(), CXmlAtom::kEmptySlot);
    }

    void setters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changes");
        // The loaded entry holds category 6, key 3 and "Penicillin".
        QTest::newRow("category same") << u"category"_s << 6 << QString() << false;
        QTest::newRow("category new") << u"category"_s << 7 << QString() << true;
        QTest::newRow("key same") << u"key"_s << 3 << QString() << false;
        QTest::newRow("key new") << u"key"_s << -1 << QString() << true;
        QTest::newRow("value same") << u"value"_s << 0 << u"Penicillin"_s << false;
        // The comparison is case sensitive, so a change of one letter's case counts as a new
        // value.
        QTest::newRow("value case differs") << u"value"_s << 0 << u"penicillin"_s << true;
        QTest::newRow("value emptied") << u"value"_s << 0 << QString() << true;
    }

    void setters()
    {
        QFETCH(QString, field);
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(bool, changes);

        CKeyValue kv;
        kv.SetCategory(6);
        kv.SetKey(3);
        kv.SetValue(u"Penicillin"_s);
        // State and stamp are set after the values, since the setters would otherwise mark the
        // entry dirty and replace the marker.
        kv.SetState(StateLoaded);
        kv.SetModified(kMarker);

        if (field == u"category") {
            kv.SetCategory(number);
            QCOMPARE(kv.GetCategory(), changes ? number : 6);
        } else if (field == u"key") {
            kv.SetKey(number);
            QCOMPARE(kv.GetKey(), changes ? number : 3);
        } else {
            kv.SetValue(text);
            QCOMPARE(kv.GetValue(), changes ? text : u"Penicillin"_s);
        }
        // Setting an equal value must leave both the state and the stamp alone; otherwise merely
        // reassigning a field would cause a needless save.
        QCOMPARE(kv.IsDirty(), changes);
        QCOMPARE(kv.GetModified() != kMarker, changes);
        // A change makes the entry dirty but does not make it new: it is still a stored record.
        QVERIFY(kv.IsStored());
    }

    void saveAndDelete_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("save ok") << false << S_OK << QString();
        // S_FALSE is 1, a success code that is not S_OK. The row fails if success is tested as
        // equality with S_OK instead of a non-negative value.
        QTest::newRow("save positive") << false << S_FALSE << QString();
        QTest::newRow("save fails") << false << E_FAIL << u"Unable to save Key/Value (Pick List) record."_s;
        QTest::newRow("delete ok") << true << S_OK << QString();
        QTest::newRow("delete fails") << true << DB_E_NOTFOUND << u"Unable to delete Key/Value (Pick List) record."_s;
    }

    void saveAndDelete()
    {
        QFETCH(bool, remove);
        QFETCH(HRESULT, result);
        QFETCH(QString, message);

        CRecordingMessageSink sink;
        const CScopedMessageSink scoped(&sink);
        FakeManager manager;
        manager.result = result;

        CKeyValue kv;
        // Saving begins from a modified entry and deleting from a loaded one, so a successful call
        // has a visible state change to make.
        kv.SetState(remove ? StateLoaded : StateModified);
        // Taken before the call, because a failed save or delete must leave the entry as it was
        // and so still open to another try.
        const bool storedBefore = kv.IsStored();
        const bool dirtyBefore = kv.IsDirty();

        QCOMPARE(remove ? kv.Delete(manager) : kv.Save(manager), result);
        QCOMPARE(manager.lastObject, static_cast<CBase*>(&kv));
        // Comparing the whole vector also proves that the manager was called exactly once.
        QCOMPARE(remove ? manager.deletedKinds : manager.savedKinds, std::vector<int>{KindKeyValue});

        if (message.isEmpty()) {
            QVERIFY(sink.Messages().isEmpty());
            // After a save the entry is stored and clean. After a delete it is unstored and dirty,
            // the same state as a new entry, and could be saved again.
            QCOMPARE(kv.IsStored(), !remove);
            QCOMPARE(kv.IsDirty(), remove);
        } else {
            const QList<CRecordingMessageSink::Message> expected{{message, u"Error"_s, MB_ICONWARNING}};
            QCOMPARE(sink.Messages(), expected);
            QCOMPARE(kv.IsStored(), storedBefore);
            QCOMPARE(kv.IsDirty(), dirtyBefore);
        }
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
        CKeyValueList list;
        QCOMPARE(list.GetCurrent(), nullptr);
        Add(list, 0);
        CKeyValue* second = Add(list, 1);
        Add(list, 2);
        QVERIFY(list.SetCurrent(second));

        if (how == u"DeleteAll") {
            list.DeleteAll();
            QCOMPARE(list.GetCount(), 0);
        } else {
            // Both ways pick the middle entry, which is at index 1, and hand its ownership to the
            // caller. Holding it in taken keeps the entry alive while the pointers are compared.
            const std::unique_ptr<CKeyValue> taken = how == u"Remove" ? list.Remove(second) : list.RemoveAt(1);
            QCOMPARE(taken.get(), second);
            QCOMPARE(list.GetCount(), 2);
            // The neighbours keep their order and close the gap: key 2 moves from index 2 to index
            // 1.
            QCOMPARE(list.GetAt(0)->GetKey(), 0);
            QCOMPARE(list.GetAt(1)->GetKey(), 2);
        }
        QCOMPARE(list.GetCurrent(), nullptr);
    }

    void removingAnotherKeepsCurrent()
    {
        CKeyValueList list;
        CKeyValue* first = Add(list, 0);
        CKeyValue* second = Add(list, 1);
        QVERIFY(list.SetCurrent(second));
        QVERIFY(list.Remove(first));
        QCOMPARE(list.GetCurrent(), second);
        // The current entry is remembered by identity and not by position: its index falls from 1
        // to 0, yet it stays current.
        QCOMPARE(list.Find(second), 0);
        // One entry is left, so index 5 is out of range and gives an empty pointer.
        QVERIFY(!list.RemoveAt(5));
        QVERIFY(!list.Remove(first));
    }

    void setCurrentOnlyTakesOwnEntries()
    {
        CKeyValueList list;
        CKeyValueList other;
        CKeyValue* mine = Add(list, 0);
        CKeyValue* foreign = Add(other, 0);
        CKeyValue loose;
        QVERIFY(list.SetCurrent(mine));
        // A refused entry does not disturb the selection: mine is still current after both
        // attempts. Null is accepted and clears it.
        QVERIFY(!list.SetCurrent(foreign));
        QVERIFY(!list.SetCurrent(&loose));
        QCOMPARE(list.GetCurrent(), mine);
        QVERIFY(list.SetCurrent(nullptr));
        QCOMPARE(list.GetCurrent(), nullptr);
    }

    void iterationInOrder()
    {
        CKeyValueList list;
        for (int key : {5, 3, 9}) {
            Add(list, key);
        }
        // Null is refused and not stored, so the loop below may follow each entry without a check.
        QVERIFY(!list.AddTail(nullptr));
        std::vector<int> keys;
        for (const auto& entry : list) {
            keys.push_back(entry->GetKey());
        }
        QCOMPARE(keys, (std::vector<int>{5, 3, 9}));
    }

    void loadPickList()
    {
        FakeManager manager;
        // A failure code is used because it differs from the fake's default S_OK, which shows that
        // the manager's own result is passed on.
        manager.result = E_FAIL;
        CKeyValueList list;
        QCOMPARE(CKeyValueList::LoadPickList(manager, 6, list), E_FAIL);
        QCOMPARE(manager.pickListCategory, 6);
        QCOMPARE(manager.pickList, &list);
    }

    void loadCategoryRange_data()
    {
        QTest::addColumn<HRESULT>("result");
        QTest::newRow("ok") << S_OK;
        QTest::newRow("fails") << E_FAIL;
    }

    void loadCategoryRange()
    {
        QFETCH(HRESULT, result);
        CRecordingMessageSink sink;
        const CScopedMessageSink scoped(&sink);
        FakeManager manager;
        manager.result = result;
        // The first array owns the lists and the second holds the pointers that the call takes.
        // Both are locals and outlive the call.
        std::array<CKeyValueList, 15> owned;
        std::array<CKeyValueList*, 15> lists{};
        for (std::size_t i = 0; i < lists.size(); ++i) {
            lists[i] = &owned[i];
        }

        QCOMPARE(CKeyValueList::LoadCategoryRange(manager, lists, 1, 14), result);
        QCOMPARE(manager.listArgs.queryName, u"qKVListsByCatRange"_s);
        QCOMPARE(manager.listArgs.lowCategory, 1);
        QCOMPARE(manager.listArgs.highCategory, 14);
        // All 15 pointers must arrive, in the same order.
        QCOMPARE(manager.lists, std::vector<CKeyValueList*>(lists.begin(), lists.end()));
        // Holds for the failing row too: unlike saving or deleting an entry, this call reports
        // failure by its result alone.
        QVERIFY(sink.Messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeyValue)
#include "tst_keyvalue.moc"
