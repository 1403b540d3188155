/*
 * Checks the relation set, which works between a relation list and a data manager: adding,
 * searching, saving, deleting and loading for a visit. Saving, deleting and loading answer 1 for
 * success and 0 for failure where the manager returns an HRESULT. The fake manager logs its calls
 * as text, so a test can compare what was asked of it with what then happened to the list, its
 * current relation and the messages.
 */
#include "datamodel/EntityRel.h"
#include "datamodel/EntityRelSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/RecordingMessageSink.h"
#include "support/FakeDataManager.h"

#include <QTest>

namespace {

using Message = CRecordingMessageSink::Message;

// Builds the values 11, 4, 6, key2, 20, 30, in the order in which FindAndSelect takes them. The
// list owns the relation, and the returned pointer is valid only while it stays there.
CEntityRel* AddRelation(CEntityRelList& list, int key2)
{
    auto relation = std::make_unique<CEntityRel>();
    relation->SetEntityType(11);
    relation->SetRelationType(4);
    relation->SetKey1(6);
    relation->SetKey2(key2);
    relation->SetInt1(20);
    relation->SetInt2(30);
    return list.AddTail(std::move(relation));
}

// Fails the save of the relations whose key 2 is listed.
class FailingSaves : public CFakeDataManager
{
public:
    QList<int> failKeys;
    HRESULT Save(CBase& object, int kind) override
    {
        // The base is called first so that a save which is going to fail is logged as well.
        const HRESULT hr = CFakeDataManager::Save(object, kind);
        // The cast relies on this manager being given nothing but relations to save.
        return failKeys.contains(static_cast<CEntityRel&>(object).GetKey2()) ? E_FAIL : hr;
    }
};

} // namespace

class TestEntityRelSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Without this, a manager cached by one slot could serve the next one, together with its
        // old call log.
        FreeDataManagerCache();
        SetDataManagerCreator(nullptr);
    }

    void addNew()
    {
        CEntityRelSet set;
        CEntityRel* relation = set.AddNew();
        QCOMPARE(relation->GetEntityType(), -1);
        QCOMPARE(relation->GetKey2(), -1);
        QCOMPARE(relation->GetId(), -1);
        CEntityRel* second = set.AddNew();
        // Each AddNew moves the current mark to the relation it has just added.
        QCOMPARE(set.GetList()->GetCurrent(), second);
        QCOMPARE(set.GetList()->GetCount(), 2);
    }

    void findAndSelect_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("index");
        QTest::newRow("second") << QList<int>{11, 4, 6, 2, 20, 30} << 1;
        QTest::newRow("first of equals") << QList<int>{11, 4, 6, 1, 20, 30} << 0;
        for (int i = 0; i < 6; ++i) {
            QList<int> values{11, 4, 6, 2, 20, 30};
            // One value at a time is put off by one, such as 12, 4, 6, 2, 20, 30 for the first.
            // None of these may match, so all six values take part in the search.
            values[i] += 1;
            QTest::addRow("value %d differs", i) << values << -1;
        }
    }

    void findAndSelect()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, index);
        CEntityRelSet set;
        CEntityRelList& list = *set.GetList();
        AddRelation(list, 1);
        AddRelation(list, 2);
        AddRelation(list, 1);
        // The third entry equals the first. Starting here shows that a search for equals moves the
        // current mark from index 2 to 0, and that a failed search leaves it at 2.
        list.SetCurrent(list.GetAt(2));
        CEntityRel* found = set.FindAndSelect(values[0], values[1], values[2], values[3], values[4], values[5]);
        QCOMPARE(found, index < 0 ? nullptr : list.GetAt(index));
        QCOMPARE(list.GetCurrent(), index < 0 ? list.GetAt(2) : found);
    }

    void saveAll_data()
    {
        QTest::addColumn<QList<int>>("failKeys");
        QTest::addColumn<int>("result");
        QTest::newRow("all saved") << QList<int>() << 1;
        QTest::newRow("first fails") << QList<int>{1} << 0;
        QTest::newRow("last fails") << QList<int>{3} << 0;
    }

    void saveAll()
    {
        QFETCH(QList<int>, failKeys);
        QFETCH(int, result);
        auto* manager = new FailingSaves;
        manager->failKeys = failKeys;
        SetDataManagerCreator([manager](int, bool& started) -> CDataManager* {
            started = true;
            return manager;
        });
        CEntityRelSet set;
        for (const int key : {1, 2, 3}) {
            AddRelation(*set.GetList(), key);
        }
        // A single failed save is enough to turn the result to 0.
        QCOMPARE(set.SaveAll(), result);
        // Every relation is tried.
        QCOMPARE(manager->calls, (QStringList{"Save 14", "Save 14", "Save 14"}));
        QCOMPARE(set.GetList()->GetCurrent(), nullptr);
        // A failure affects its own relation only. With key 1 failing, that relation stays dirty,
        // while 2 and 3 are saved after it and become clean.
        for (const auto& relation : *set.GetList()) {
            QCOMPARE(relation->IsDirty(), failKeys.contains(relation->GetKey2()));
        }
    }

    void saveAllOfNothing()
    {
        CFakeFactory factory;
        CEntityRelSet set;
        // An empty set counts as saved, and the manager is not called.
        QCOMPARE(set.SaveAll(), 1);
        QVERIFY(factory.manager->calls.isEmpty());
    }

    void saveAndDeleteWithoutManager()
    {
        CEntityRelSet set;
        set.AddNew();
        // No creator is installed, so there is no manager to ask. Both calls answer 0 and the new
        // relation stays in the list as the current one.
        QCOMPARE(set.SaveCurrent(), 0);
        QCOMPARE(set.DeleteCurrent(), 0);
        QCOMPARE(set.GetList()->GetCount(), 1);
        QVERIFY(set.GetList()->GetCurrent() != nullptr);
    }

    void deleteCurrent_data()
    {
        QTest::addColumn<HRESULT>("result");
        QTest::newRow("deleted") << S_OK;
        QTest::newRow("delete fails") << E_FAIL;
    }

    void deleteCurrent()
    {
        QFETCH(HRESULT, result);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CFakeFactory factory;
        // In the first row this presets S_OK, so the delete simply succeeds.
        factory.manager->Fail(QStringLiteral("Delete"), result);
        CEntityRelSet set;
        AddRelation(*set.GetList(), 1);
        CEntityRel* relation = AddRelation(*set.GetList(), 2);
        // AddRelation goes straight to the list, which does not make the relation current, so the
        // one to delete has to be chosen.
        set.GetList()->SetCurrent(relation);

        QCOMPARE(set.DeleteCurrent(), SUCCEEDED(result) ? 1 : 0);
        QCOMPARE(factory.manager->calls, QStringList{"Delete 14"});
        QCOMPARE(factory.kinds, QList<int>{KindEntityRel});
        // The relation leaves the list only after the manager has deleted it. Then no neighbour
        // takes over as current. If the delete fails, both entries and the current mark stay.
        QCOMPARE(set.GetList()->GetCount(), SUCCEEDED(result) ? 1 : 2);
        QCOMPARE(set.GetList()->GetCurrent(), SUCCEEDED(result) ? nullptr : relation);
        QVERIFY(sink.Messages().isEmpty());
    }

    void loadForVisit_data()
    {
        QTest::addColumn<HRESULT>("result");
        QTest::newRow("loaded") << S_OK;
        QTest::newRow("query fails") << DB_E_ERRORSOCCURRED;
    }

    void loadForVisit()
    {
        QFETCH(HRESULT, result);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CFakeFactory factory;
        factory.manager->Fail(QStringLiteral("ExecuteNamedQuery"), result);
        factory.manager->onNamedQuery = [result](const EntityQueryArgs&, CEntityRelList& list) {
            if (SUCCEEDED(result)) {
                AddRelation(list, 8);
                AddRelation(list, 9);
            }
        };
        CEntityRelSet set;
        // An earlier relation is put in to show that loading replaces the content: afterwards
        // there are 2 entries and not 3, or none if the query fails.
        set.AddNew();
        CPatientVisit visit;
        visit.SetVisitPatientId(20);
        visit.SetVisitId(30);

        QCOMPARE(set.LoadForVisit(visit, 11), SUCCEEDED(result) ? 1 : 0);
        // The logged values are the query name, entity type 11, relation type 4, the visit's
        // patient id 20 and visit id 30, and the kind of the loaded objects.
        QCOMPARE(factory.manager->calls, QStringList{"ExecuteNamedQuery qEntityByRel 11 4 20 30 kind 14"});
        QCOMPARE(set.GetList()->GetCount(), SUCCEEDED(result) ? 2 : 0);
        QCOMPARE(set.GetList()->GetCurrent(), nullptr);
        if (SUCCEEDED(result)) {
            QVERIFY(sink.Messages().isEmpty());
        } else {
            const Message expected{QStringLiteral("Unable to load relationship's for entity."), QStringLiteral("Error"),
                                   MB_ICONWARNING};
            QCOMPARE(sink.Messages(), QList<Message>{expected});
        }
    }

    void loadForVisitWithoutManager()
    {
        CEntityRelSet set;
        set.AddNew();
        QCOMPARE(set.LoadForVisit(CPatientVisit(), 11), 0);
        // The list is emptied even though no manager is available, so a failed load does not keep
        // the earlier relations.
        QVERIFY(set.GetList()->IsEmpty());
    }
};

QTEST_APPLESS_MAIN(TestEntityRelSet)
#include "tst_entityrelset.moc"
