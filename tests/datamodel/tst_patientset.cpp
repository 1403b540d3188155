/*
 * Drives a patient set against a fake data manager and checks three things after each action: the
 * return value, the calls that reached the manager, and the state left in the list. Messages shown
 * to the user are captured by a recording sink instead of appearing on screen. The central rule is
 * that a failed delete or save changes neither the list nor its current item. Rows without a
 * manager leave the factory unbuilt, which exercises the same actions with nothing to talk to.
 */
#include "datamodel/Charge.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/RecordingMessageSink.h"
#include "platform/RegKey.h"
#include "support/FakeDataManager.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Message = CRecordingMessageSink::Message;

// Gives the patient one visit and makes that visit current, but leaves the list's own current
// patient alone; callers select one themselves when they need it.
CPatient* AddPatient(CPatientList& list, int patientId)
{
    auto patient = std::make_unique<CPatient>();
    patient->SetPatientId(patientId);
    CPatientVisitList& visits = patient->GetVisits();
    visits.SetCurrent(visits.AddTail(std::make_unique<CPatientVisit>()));
    // Moving the unique_ptr does not move the patient, so the returned pointer stays good for as
    // long as the list holds the item.
    return list.AddTail(std::move(patient));
}

} // namespace

class TestPatientSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The root is redirected to the temporary directory before the key is created. The owner
        // written below is the name addNew expects as the charging physician.
        qputenv("PELLIX_DEVICE_ROOT", m_root.path().toLocal8Bit());
        CRegKey key;
        QCOMPARE(key.Create(RegHive::CurrentUser, QStringLiteral("\\ControlPanel\\Owner")), ERROR_SUCCESS);
        QCOMPARE(key.SetStringValue(QStringLiteral("Owner"), QStringLiteral("Dr. Jane Roe")), ERROR_SUCCESS);
    }

    void addNew()
    {
        CPatientSet set;
        CPatient* first = set.AddNew();
        QVERIFY(first != nullptr);
        // Ids follow the position in the set: 0 for the first patient, 1 for the second.
        QCOMPARE(first->GetId(), 0);
        QCOMPARE(first->GetChargingPhysician(), QStringLiteral("Dr. Jane Roe"));
        QCOMPARE(first->GetVisits().GetCount(), 1);
        // A new patient already has one visit, and it is current. The charge tests rely on this
        // when they go straight to the current visit.
        QCOMPARE(first->GetVisits().GetCurrent(), first->GetVisits().GetAt(0));
        QCOMPARE(set.GetList()->GetCurrent(), first);

        CPatient* second = set.AddNew();
        QCOMPARE(second->GetId(), 1);
        QCOMPARE(set.GetList()->GetCount(), 2);
        QCOMPARE(set.GetList()->GetAt(1), second);
        QCOMPARE(set.GetList()->GetCurrent(), second);
    }

    void deleteCurrent_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::addColumn<bool>("withCurrent");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("deleted") << true << true << S_OK << 1 << QStringList{"DeletePatient"} << QStringList();
        QTest::newRow("delete fails") << true << true << E_FAIL << 0 << QStringList{"DeletePatient"}
                                      << QStringList{"Unable to delete patient record."};
        QTest::newRow("no current patient") << true << false << S_OK << 0 << QStringList() << QStringList();
        // The result column has no effect in this row, because no manager exists to return it.
        QTest::newRow("no data manager") << false << true << S_OK << 0 << QStringList() << QStringList();
    }

    void deleteCurrent()
    {
        QFETCH(bool, withManager);
        QFETCH(bool, withCurrent);
        QFETCH(HRESULT, result);
        QFETCH(int, expected);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, messages);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        // Installed before the set is used, so that messages raised by the action land in the
        // sink.
        std::optional<CFakeFactory> factory;
        if (withManager) {
            factory.emplace();
            // Also used with S_OK, so the successful rows take the same path through the fake as
            // the failing one.
            factory->manager->Fail(QStringLiteral("DeletePatient"), result);
        }
        CPatientSet set;
        AddPatient(*set.GetList(), 1);
        // The second patient is the one to delete, so the survivor must be the one with id 1.
        CPatient* patient = AddPatient(*set.GetList(), 2);
        if (withCurrent) {
            set.GetList()->SetCurrent(patient);
        }

        QCOMPARE(set.DeleteCurrent(), expected);
        if (withManager) {
            QCOMPARE(factory->manager->calls, calls);
        }
        QStringList shown;
        for (const Message& message : sink.Messages()) {
            shown << message.text;
        }
        QCOMPARE(shown, messages);
        if (expected == 1) {
            QCOMPARE(set.GetList()->GetCount(), 1);
            QCOMPARE(set.GetList()->GetAt(0)->GetPatientId(), 1);
            // No neighbour is selected after a delete; the list is left without a current patient.
            QCOMPARE(set.GetList()->GetCurrent(), nullptr);
        } else {
            QCOMPARE(set.GetList()->GetCount(), 2);
            QCOMPARE(set.GetList()->GetCurrent(), withCurrent ? patient : nullptr);
        }
    }

    void saveCurrent_data()
    {
        QTest::addColumn<bool>("withManager");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("saved") << true << S_OK << QString() << QString();
        // The number is the HRESULT printed as a signed decimal: DB_E_INTEGRITYVIOLATION is
        // 0x80040E2F, which reads as -2147217873.
        QTest::newRow("save fails") << true << DB_E_INTEGRITYVIOLATION << "constraint failed"
                                    << "Unable to save patient (-2147217873, constraint failed)\n";
        // Without a manager the message carries E_FAIL, -2147467259, and an empty error text.
        QTest::newRow("no data manager") << false << S_OK << QString() << "Unable to save patient (-2147467259, )\n";
        const QString longError(300, u'x');
        // The message is cut at 260 characters. The text before the error takes 37, so 223 of the
        // 300 x's remain and the closing bracket and line break are lost.
        QTest::newRow("long error text")
            << true << E_FAIL << longError
            << QStringLiteral("Unable to save patient (-2147467259, %1").arg(longError).left(260);
    }

    void saveCurrent()
    {
        QFETCH(bool, withManager);
        QFETCH(HRESULT, result);
        QFETCH(QString, error);
        QFETCH(QString, message);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        std::optional<CFakeFactory> factory;
        if (withManager) {
            factory.emplace();
            factory->manager->Fail(QStringLiteral("SavePatient"), result);
            factory->manager->SetError(error);
        }
        CPatientSet set;
        CPatient* patient = set.AddNew();

        // The message column also decides the return value: no message means 1, and a message
        // means 0.
        QCOMPARE(set.SaveCurrent(), message.isEmpty() ? 1 : 0);
        if (withManager) {
            QCOMPARE(factory->manager->calls, QStringList{QStringLiteral("SavePatient")});
            QCOMPARE(factory->kinds, QList<int>{KindPatient});
        }
        if (message.isEmpty()) {
            QVERIFY(sink.Messages().isEmpty());
            // The dirty flag is clear after a successful save. After a failed one it is set and
            // the patient is still current.
            QVERIFY(!patient->IsDirty());
        } else {
            const Message expected{message, QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION};
            QCOMPARE(sink.Messages(), QList<Message>{expected});
            QVERIFY(patient->IsDirty());
            QCOMPARE(set.GetList()->GetCurrent(), patient);
        }
    }

    void nothingCurrentNothingSaved()
    {
        // A working manager is in place, so the empty call list shows that the missing selection
        // alone stops both actions.
        CFakeFactory factory;
        CPatientSet set;
        QCOMPARE(set.SaveCurrent(), 0);
        QCOMPARE(set.DeleteCurrent(), 0);
        QVERIFY(factory.manager->calls.isEmpty());
    }

    void selectById_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("index"); // -1: none
        // The ids in list order are 3, 7, 7. The search returns index 1 although the patient at
        // index 2 has the same id and is current beforehand.
        QTest::newRow("first of two with the id") << 7 << 1;
        QTest::newRow("other") << 3 << 0;
        QTest::newRow("no patient has it") << 99 << -1;
    }

    void selectById()
    {
        QFETCH(int, id);
        QFETCH(int, index);
        CPatientSet set;
        CPatientList& list = *set.GetList();
        AddPatient(list, 3);
        AddPatient(list, 7);
        AddPatient(list, 7);
        CPatient* before = list.GetAt(2);
        list.SetCurrent(before);

        CPatient* found = set.SelectById(id);
        QCOMPARE(found, index < 0 ? nullptr : list.GetAt(index));
        // An unknown id returns null and leaves the earlier selection as it was.
        QCOMPARE(list.GetCurrent(), index < 0 ? before : found);
    }

    void reloadAll()
    {
        CFakeFactory factory;
        factory.manager->onLoadAllPatients = [](CPatientList& patients) {
            AddPatient(patients, 11);
            AddPatient(patients, 12);
        };
        CPatientSet set;
        // This patient has to disappear in the reload: the count below is 2, not 3.
        set.AddNew();
        QCOMPARE(set.ReloadAll(), S_OK);
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("LoadAllPatients")});
        QCOMPARE(set.GetList()->GetCount(), 2);
        QCOMPARE(set.GetList()->GetAt(0)->GetPatientId(), 11);
        QVERIFY(set.GetList()->GetAt(1)->GetVisits().GetCurrent() != nullptr);

        CPatientSet unconnected;
        unconnected.AddNew();
        // Both steps are needed, since a manager could come from the cache or from the creator.
        // The reload then fails, yet the list still ends up empty.
        FreeDataManagerCache();
        SetDataManagerCreator(nullptr);
        QVERIFY(FAILED(unconnected.ReloadAll()));
        QVERIFY(unconnected.GetList()->IsEmpty());
    }

    void deleteCurrentCharge_data()
    {
        QTest::addColumn<HRESULT>("result");
        QTest::newRow("deleted") << S_OK;
        QTest::newRow("delete fails") << DB_E_NOTFOUND;
    }

    void deleteCurrentCharge()
    {
        QFETCH(HRESULT, result);
        CFakeFactory factory;
        factory.manager->Fail(QStringLiteral("Delete"), result);
        CPatientSet set;
        CPatient* patient = set.AddNew();
        CChargeList& charges = patient->GetVisits().GetCurrent()->GetCharges();
        charges.AddTail(std::make_unique<CCharge>());
        CCharge* charge = charges.AddTail(std::make_unique<CCharge>());
        // Marks the charge as stored, so deleting it has to go through the data manager. A freshly
        // created charge is dropped without that call.
        charge->SetState(StateLoaded);
        charges.SetCurrent(charge);

        QCOMPARE(set.DeleteCurrentCharge(), result);
        QCOMPARE(factory.manager->calls, QStringList{QStringLiteral("Delete 7")});
        QCOMPARE(factory.kinds, QList<int>{KindCharge});
        if (SUCCEEDED(result)) {
            QCOMPARE(charges.GetCount(), 1);
            // After a successful delete the other charge remains but is not selected. After a
            // failure both remain, and the charge still counts as stored.
            QCOMPARE(charges.GetCurrent(), nullptr);
        } else {
            QCOMPARE(charges.GetCount(), 2);
            QCOMPARE(charges.GetCurrent(), charge);
            QVERIFY(charge->IsStored());
        }
    }

    // A charge that was never stored is dropped without a word to the database.
    void deleteUnstoredCharge()
    {
        CFakeFactory factory;
        CPatientSet set;
        CPatient* patient = set.AddNew();
        CChargeList& charges = patient->GetVisits().GetCurrent()->GetCharges();
        CCharge* charge = charges.Add(std::make_unique<CCharge>());
        charges.SetCurrent(charge);
        // A charge that has not been stored has the id -1.
        QCOMPARE(charge->GetChargeId(), -1);
        QCOMPARE(set.DeleteCurrentCharge(), S_OK);
        QVERIFY(factory.manager->calls.isEmpty());
        QCOMPARE(charges.GetCount(), 0);
    }

    void deleteCurrentChargeWithoutACharge()
    {
        CFakeFactory factory;
        CPatientSet set;
        // Fails first because there is no current patient, then again with a patient and visit
        // present but no current charge.
        QVERIFY(FAILED(set.DeleteCurrentCharge()));
        set.AddNew();
        QVERIFY(FAILED(set.DeleteCurrentCharge()));
        QVERIFY(factory.manager->calls.isEmpty());
    }

private:
    // Removes the directory when the test object is destroyed, so it is available to each test in
    // the class.
    QTemporaryDir m_root;
};

QTEST_APPLESS_MAIN(TestPatientSet)
#include "tst_patientset.moc"
