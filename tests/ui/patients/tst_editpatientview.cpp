/*
 * Drives the patient editor through a real frame built on a test bench, then checks the outcome in
 * three places: the view, the recorded messages and the raw database. A test opens the editor by
 * way of the patient list, types into its rows, sets up the answers to coming dialogs and
 * questions, runs a command and calls Deliver before it reads the current view. The answers have
 * to be in place first, because dialogs are answered while the command runs. Stored values are
 * read with plain SQL, so that the editor's own objects cannot vouch for themselves.
 */
#include "datamodel/EntityRelSet.h"
#include "datamodel/KeyValue.h"
#include "datamodel/PickListSet.h"
#include "ui/ViewTestSupport.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/PropertyListCtrl.h"
#include "ui/patients/AudioDevice.h"
#include "ui/patients/EditPatientView.h"
#include "ui/patients/PatientListView.h"
#include "ui/patients/VoiceRecorder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// Marks the entries of these values chosen (and every other one not) and answers OK with them.
std::function<int(CPickListSet&, QString&)> Choose(const QStringList& values)
{
    // The values are captured by copy, since the function returned here is called long after the
    // argument is gone. The result follows the order of the pick list, not that of the values:
    // asked for {"B", "A"} on a list A, B, C it gives "A,B". A value that is not in the list is
    // left out without a message.
    return [values](CPickListSet& set, QString& result) {
        QStringList chosen;
        for (const auto& entry : *set.GetList()) {
            const bool mark = values.contains(entry->GetValue());
            // The id of an entry carries its tick while the set is in the dialog: 1 for chosen, 0
            // for not. Entries that are not chosen need the 0 too, or a tick from an earlier
            // choice would stay.
            entry->SetId(mark ? 1 : 0);
            if (mark) {
                chosen << entry->GetValue();
            }
        }
        result = chosen.join(u',');
        return IDOK;
    };
}

// A sound device that records and plays nothing, so that the recorder opens.
class CSilentAudioDevice : public IAudioDevice
{
public:
    bool CanRecord() const override { return true; }
    bool CanPlay() const override { return true; }
    int SampleRate() const override { return 11025; }
    // Reports success but never calls the callback, so no samples arrive and nothing here runs on
    // another thread or needs stopping.
    bool StartRecording(int, SamplesCallback) override { return true; }
    void StopRecording() override {}
    bool StartPlaying(const QList<int16_t>&, int, FinishedCallback) override { return true; }
    void StopPlaying() override {}
};

// Tools > Synchronize, as the menu runs it.
void TriggerSynchronize(CMainFrame& frame)
{
    // The action is found by the command id in its data, so a changed or translated menu text does
    // not matter. QFAIL marks the test as failed but returns from this helper only; the calling
    // test goes on to its own checks.
    for (QAction* action : frame.GetToolsMenu()->actions()) {
        if (action->data().toInt() == ID_SYNCHRONIZE) {
            action->trigger();
            return;
        }
    }
    QFAIL("no Synchronize in the Tools menu");
}

} // namespace

class TestEditPatientView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and before each row of a data-driven one, so no row sees patients,
    // messages or dialog counts of the one before. Views and lists taken from the bench are plain
    // pointers and are not kept beyond the row.
    void init() { m_bench = std::make_unique<CViewTestBench>(); }
    void cleanup() { m_bench.reset(); }

    // A new patient from the patient list: its rows, its allergies chosen from the pick list (which
    // stores the patient first and then its relations), saved and read back from the file.
    void newPatient()
    {
        CEditPatientView* view = OpenNew();
        CPropertyListCtrl* list = view->GetList();
        QCOMPARE(list->GetRowCount(), int(CEditPatientView::RowCount));
        QCOMPARE(list->GetLabel(CEditPatientView::RowAccount), QStringLiteral("Patient Account:"));
        list->SetRowText(CEditPatientView::RowLastName, QStringLiteral("Fairbanks"));
        list->SetRowText(CEditPatientView::RowFirstName, QStringLiteral("Ruth"));
        list->SetRowText(CEditPatientView::RowAccount, QStringLiteral("A-9001"));
        list->SetRowText(CEditPatientView::RowDob, QStringLiteral("4/5/1970"));
        list->SetRowText(CEditPatientView::RowRoom, QStringLiteral("9C"));
        list->SetRowText(CEditPatientView::RowGender, QStringLiteral("MALE"));

        // 6 is the category of the allergies, the same number that stands in EntityKey1 of their
        // relations and in CATEGORY_ID of their pick-list entries. Two entries are needed, because
        // the test chooses more than one.
        CPickListSet* allergies = view->GetPickListSet(6);
        QVERIFY(allergies != nullptr && allergies->GetList()->GetCount() >= 2);
        // Kept as strings of their own, because they are compared again at the end, after the
        // cache has been freed.
        const QString first = allergies->GetList()->GetAt(0)->GetValue();
        const QString second = allergies->GetList()->GetAt(1)->GetValue();
        m_bench->m_dialogs.m_onEditList = Choose({first, second});
        view->OnPickListButton(CEditPatientView::RowAllergies);
        // Allergies may hold several entries, so the dialog has to be opened for multiple choice;
        // the rows in browseByPointer expect the single one.
        QVERIFY(m_bench->m_dialogs.m_editListMultiple);
        QCOMPARE(list->GetRowText(CEditPatientView::RowAllergies), first + u',' + second);

        view->ExecuteCommand(CEditPatientView::ID_SAVE_BACK);
        m_bench->Deliver();
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
        QCOMPARE(m_bench->m_frame->GetCurrentView()->GetTemplateId(), int(IDD_PATIENTLIST));

        // Without this the set read below could be answered from objects still in memory, and the
        // test would pass even if the file held something else.
        FreeDataManagerCache();
        CRawDatabase raw;
        // The typed texts are stored converted: "MALE" becomes 1, and "4/5/1970" is read month
        // first and becomes 1970-04-05. Joining with || also guards against missing values, since
        // one NULL makes the whole result NULL and the comparison fails.
        QCOMPARE(raw.Value("SELECT LAST_NAME_NV || '|' || FIRST_NAME_NV || '|' || GENDER_TI || '|' || DOB_DT FROM "
                           "Patient WHERE PATIENT_ACCT_NV = 'A-9001'"),
                 QStringLiteral("Fairbanks|Ruth|1|1970-04-05 00:00:00"));
        // The room belongs to the visit and not to the patient, so this also shows that saving a
        // new patient created a visit tied to it.
        QCOMPARE(raw.Value("SELECT ROOM_NV FROM Visit WHERE PATIENT_ID = (SELECT PATIENT_ID FROM Patient WHERE "
                           "PATIENT_ACCT_NV = 'A-9001')"),
                 QStringLiteral("9C"));
        // One relation for each of the two chosen entries. Int1 must hold the patient's id as it
        // is in the database, which a relation written before the patient had one could not.
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM ENTITY_REL WHERE EntityType = 11 AND RelationType = 4 AND "
                           "EntityKey1 = 6 AND Int1 = (SELECT PATIENT_ID FROM Patient WHERE PATIENT_ACCT_NV = "
                           "'A-9001')"),
                 QStringLiteral("2"));
        CPatientSet reread;
        QVERIFY(SUCCEEDED(reread.ReloadAll()));
        QCOMPARE(reread.GetList()->GetCount(), 1);
        QCOMPARE(reread.GetList()->GetAt(0)->GetAllergies(), first + u',' + second);
    }

    // Each missing field has its own "Tip", in order, and nothing is saved.
    void validation_data()
    {
        QTest::addColumn<QStringList>("fields"); // last, first, account
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("no account") << QStringList{"Adams", "Grace", ""} << QStringList{"Patient Account required"};
        QTest::newRow("no first name") << QStringList{"Adams", "", "A1"} << QStringList{"First Name required"};
        // All three tips come from one save: the check does not stop at the first empty field.
        // Their order is that of the rows in the list here, last name first.
        QTest::newRow("nothing") << QStringList{"", "", ""}
                                 << QStringList{"Last Name required", "First Name required",
                                                "Patient Account required"};
    }

    void validation()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, tips);
        CEditPatientView* view = OpenNew();
        CPropertyListCtrl* list = view->GetList();
        list->SetRowText(CEditPatientView::RowLastName, fields.at(0));
        list->SetRowText(CEditPatientView::RowFirstName, fields.at(1));
        list->SetRowText(CEditPatientView::RowAccount, fields.at(2));
        view->ExecuteCommand(CEditPatientView::ID_SAVE_BACK);
        m_bench->Deliver();
        QList<Message> expected;
        for (const QString& tip : tips) {
            expected << Message{tip, QStringLiteral("Tip"), MB_OK};
        }
        // Comparing the whole list checks number and order as well as text, so an extra message
        // fails the test too. The same view pointer afterwards shows that the editor stayed open
        // and was not replaced by a new one.
        QCOMPARE(m_bench->m_sink.Messages(), expected);
        QCOMPARE(m_bench->m_frame->GetCurrentView(), view);
        CRawDatabase raw;
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM Patient"), QStringLiteral("0"));
    }

    // A stored patient opened by Edit shows its values; a changed phone and gender are stored.
    void editStored_data()
    {
        QTest::addColumn<QString>("gender");
        QTest::addColumn<int>("stored");
        QTest::newRow("Female") << QStringLiteral("Female") << 0;
        QTest::newRow("male in capitals") << QStringLiteral("MALE") << 1;
        // An empty gender is stored as 0, just like Female. The patient starts with 1, so a 0 in
        // the database can only come from this save.
        QTest::newRow("empty") << QString() << 0;
    }

    void editStored()
    {
        QFETCH(QString, gender);
        QFETCH(int, stored);
        // The values are first name, last name, account, gender, date of birth and room. Gender 1
        // is what the editor later shows as "male".
        m_bench->StorePatients({{QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 1,
                                 COleDateTime(1961, 3, 7, 0, 0, 0), QStringLiteral("4B")}});
        m_bench->Show(IDD_PATIENTLIST);
        auto* patients = m_bench->Current<CPatientListView>();
        patients->GetGrid()->SetItemSelected(0, true);
        QVERIFY(patients->GetButton(CPatientListView::IDC_EDIT)->isEnabled());
        QTest::mouseClick(patients->GetButton(CPatientListView::IDC_EDIT), Qt::LeftButton);
        m_bench->Deliver();
        auto* view = m_bench->Current<CEditPatientView>();
        QVERIFY(view != nullptr);
        CPropertyListCtrl* list = view->GetList();
        QCOMPARE(list->GetRowText(CEditPatientView::RowLastName), QStringLiteral("Adams"));
        // Dates are shown month first and without leading zeros: 7 March 1961 reads 3/7/1961.
        QCOMPARE(list->GetRowText(CEditPatientView::RowDob), QStringLiteral("3/7/1961"));
        QCOMPARE(list->GetRowText(CEditPatientView::RowGender), QStringLiteral("male"));
        QCOMPARE(list->GetRowText(CEditPatientView::RowRoom), QStringLiteral("4B"));
        list->SetRowText(CEditPatientView::RowPhone, QStringLiteral("555-0199"));
        list->SetRowText(CEditPatientView::RowGender, gender);
        // This command saves as ID_SAVE_BACK does but goes on to the charges view, which is why
        // IDD_CODES is expected next and not the patient list.
        view->ExecuteCommand(CEditPatientView::ID_SAVE_CHARGES);
        m_bench->Deliver();
        QCOMPARE(m_bench->m_frame->GetCurrentView()->GetTemplateId(), int(IDD_CODES));
        CRawDatabase raw;
        QCOMPARE(raw.Value("SELECT PHONE_NV || '|' || GENDER_TI FROM Patient"),
                 QStringLiteral("555-0199|%1").arg(stored));
        // Still one patient: the save updated the stored row instead of adding a second one. It
        // also makes the query above unambiguous, as that has no WHERE.
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM Patient"), QStringLiteral("1"));
    }

    // A relation to a pick-list entry that no longer exists is dropped when the relations load, and
    // unticking a chosen entry deletes its relation.
    void relations()
    {
        m_bench->StorePatients({{QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0,
                                 COleDateTime(1961, 3, 7, 0, 0, 0), QString()}});
        CRawDatabase raw;
        const QString patientId = raw.Value("SELECT PATIENT_ID FROM Patient");
        const QString visitId = raw.Value("SELECT VISIT_ID FROM Visit");
        // The key is taken from the pick list as it stands in the database, so the first relation
        // points to an entry that exists, while 9999 stands for one that does not.
        const QString firstKey = raw.Value("SELECT MIN(IKEY) FROM PICKLIST WHERE CATEGORY_ID = 6");
        int id = 0;
        for (const QString& key : {firstKey, QStringLiteral("9999")}) {
            // The rows go in before the editor opens, since it is the loading of the relations
            // that is tested. The arguments fill the places by number and not by position in the
            // text: %1 is the key, %2 the patient, %3 the visit and %4 the id, which counts down,
            // -1 and then -2, so that each row has its own.
            QVERIFY(
                raw.Exec(QStringLiteral("INSERT INTO ENTITY_REL (ID, EntityType, RelationType, EntityKey1, EntityKey2, "
                                        "Int1, Int2, String1, String2, VOLATILE, DATECREATED, LASTMODIFIED, "
                                        "RECORDSTATUS) VALUES (%4, 11, 4, 6, %1, %2, %3, '', '', 1, "
                                        "'2026-12-01 00:00:00', '2026-12-01 00:00:00', 'A')")
                             .arg(key, patientId, visitId, QString::number(--id))
                             .toUtf8()
                             .constData()));
        }
        m_bench->Show(IDD_PATIENTLIST);
        auto* patients = m_bench->Current<CPatientListView>();
        patients->GetGrid()->SetItemSelected(0, true);
        QTest::mouseClick(patients->GetButton(CPatientListView::IDC_EDIT), Qt::LeftButton);
        m_bench->Deliver();
        auto* view = m_bench->Current<CEditPatientView>();

        QList<int> marks;
        // Notes each entry's id as it arrives, which shows what the view had marked, and only then
        // clears it. Clearing first would leave nothing but zeros to check. The list and the
        // result are emptied together, as if the user had unticked everything and pressed OK.
        m_bench->m_dialogs.m_onEditList = [&marks](CPickListSet& set, QString& result) {
            for (const auto& entry : *set.GetList()) {
                marks << entry->GetId();
                entry->SetId(0);
            }
            result.clear();
            return IDOK;
        };
        view->OnPickListButton(CEditPatientView::RowAllergies);
        // The entry with a relation came marked; the stale relation marked nothing.
        QCOMPARE(marks.count(1), 1);
        for (const auto& relation : *view->GetRelationSet()->GetList()) {
            QVERIFY(relation->GetKey2() != 9999);
        }
        // No save command has run at this point, so the relation is deleted by the pick-list
        // button itself once the dialog is answered with OK.
        QCOMPARE(raw.Value(("SELECT COUNT(*) FROM ENTITY_REL WHERE EntityKey2 = " + firstKey).toUtf8().constData()),
                 QStringLiteral("0"));
    }

    // Cancel of a new patient: gone from the list and from memory; "..." without a row says so.
    void cancelAndNoRow()
    {
        CEditPatientView* view = OpenNew();
        view->OnPickListButton(-1);
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{
                     {QStringLiteral("No Row Selected When PickList pressed.\n"), QStringLiteral("Pellix"), MB_OK}}));
        m_bench->m_sink.Clear();
        // Cancel puts a question, and its answer has to be queued before the command runs.
        m_bench->m_sink.QueueAnswer(IDYES);
        view->ExecuteCommand(CEditPatientView::ID_CANCEL);
        m_bench->Deliver();
        auto* patients = m_bench->Current<CPatientListView>();
        QVERIFY(patients != nullptr);
        // The set and the grid are checked apart: a row could vanish from the screen while the
        // patient stayed in memory, or the other way round.
        QCOMPARE(patients->GetPatientSet()->GetList()->GetCount(), 0);
        QCOMPARE(patients->GetGrid()->GetItemCount(), 0);
    }

    // Synchronize from the editor: changes not yet stored, or a patient never stored, are offered
    // for saving first (Yes saves as the save button does, No leaves them, Cancel keeps editing);
    // an editor with nothing changed asks nothing.
    void synchronizeWithUnsavedChanges_data()
    {
        QTest::addColumn<bool>("stored");     // a stored patient opened for editing, else a new one
        QTest::addColumn<QString>("account"); // typed into the new patient's account row
        QTest::addColumn<bool>("edit");       // the phone changed
        QTest::addColumn<int>("answer");      // to the question; 0: no question expected
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("phones"); // the stored phones afterwards

        // The stored patient keeps 555-0100 in each row for a new patient, so saving the new one
        // adds a second phone and gives "555-0100|555-0199". With No or Cancel only the first is
        // left.
        QTest::newRow("new, Yes") << false << "A-77" << true << int(IDYES) << true << "555-0100|555-0199";
        QTest::newRow("new, No") << false << "A-77" << true << int(IDNO) << true << "555-0100";
        QTest::newRow("new, Cancel") << false << "A-77" << true << int(IDCANCEL) << false << "555-0100";
        // Yes leads to a save that the empty account stops, and a save that fails must stop the
        // synchronizing as well; otherwise the typed patient would be lost.
        QTest::newRow("new, Yes without account") << false << "" << true << int(IDYES) << false << "555-0100";
        QTest::newRow("stored, edited, Yes") << true << "" << true << int(IDYES) << true << "555-0199";
        QTest::newRow("stored, edited, No") << true << "" << true << int(IDNO) << true << "555-0100";
        QTest::newRow("stored, unchanged") << true << "" << false << 0 << true << "555-0100";
    }

    void synchronizeWithUnsavedChanges()
    {
        QFETCH(bool, stored);
        QFETCH(QString, account);
        QFETCH(bool, edit);
        QFETCH(int, answer);
        QFETCH(bool, synced);
        QFETCH(QString, phones);
        m_bench->StorePatients({{QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0,
                                 COleDateTime(1961, 3, 7, 0, 0, 0), QStringLiteral("4B")}});
        {
            CRawDatabase raw;
            // The test patients are stored without choosing a phone, so it is set here. It must
            // happen before the editor opens, which is to show this value as the unchanged one.
            // The block closes the connection before the view works with the database.
            QVERIFY(raw.Exec("UPDATE Patient SET PHONE_NV = '555-0100'"));
        }
        CEditPatientView* view = stored ? OpenStored() : OpenNew();
        QVERIFY(view != nullptr);
        CPropertyListCtrl* list = view->GetList();
        if (!stored) {
            list->SetRowText(CEditPatientView::RowLastName, QStringLiteral("Fairbanks"));
            list->SetRowText(CEditPatientView::RowFirstName, QStringLiteral("Ruth"));
            list->SetRowText(CEditPatientView::RowAccount, account);
        }
        if (edit) {
            list->SetRowText(CEditPatientView::RowPhone, QStringLiteral("555-0199"));
        }
        if (answer != 0) {
            m_bench->m_sink.QueueAnswer(answer);
        }
        // Stands in for the synchronizing dialog and exchanges nothing. The bench counts the calls
        // in m_syncs, which tells below whether it was reached.
        m_bench->m_dialogs.m_onSync = [](CSyncClient&) { return IDOK; };
        TriggerSynchronize(*m_bench->m_frame);
        m_bench->Deliver();

        const QList<Message> messages = m_bench->m_sink.Messages();
        if (answer == 0) {
            QCOMPARE(messages, QList<Message>());
        } else {
            QVERIFY(!messages.isEmpty());
            const QString name = stored ? QStringLiteral("Grace Adams") : QStringLiteral("Ruth Fairbanks");
            QCOMPARE(messages.first(),
                     (Message{QStringLiteral("Save the changes to %1 before synchronizing?").arg(name),
                              QStringLiteral("Please confirm."), MB_YESNOCANCEL | MB_ICONQUESTION}));
            // The account is empty for stored patients too, as the column is not used there, so
            // the test for a new patient is needed. The question is the first message; mid(1) is
            // what follows it, here the one tip from the save that was refused.
            if (account.isEmpty() && !stored && answer == IDYES) {
                QCOMPARE(messages.mid(1),
                         (QList<Message>{{QStringLiteral("Patient Account required"), QStringLiteral("Tip"), MB_OK}}));
            }
        }
        QCOMPARE(m_bench->m_dialogs.m_syncs, synced ? 1 : 0);
        if (synced) {
            QVERIFY(m_bench->Current<CPatientListView>() != nullptr);
        } else {
            // Still editing, with what was typed.
            QCOMPARE(m_bench->Current<CEditPatientView>(), view);
            QCOMPARE(view->GetList()->GetRowText(CEditPatientView::RowPhone), QStringLiteral("555-0199"));
        }
        FreeDataManagerCache();
        CRawDatabase raw;
        // Sorting gives the joined text a fixed order, whichever patient was stored first.
        QCOMPARE(raw.Rows("SELECT PHONE_NV FROM Patient ORDER BY PHONE_NV").join(u'|'), phones);
    }

    // Dictation for patients not yet saved: each records into the file of the account typed for it;
    // without an account it says what is missing and opens nothing.
    void dictationOfNewPatients()
    {
        // The device is passed on by its address, so it has to live longer than the recorders
        // opened in the loop.
        CSilentAudioDevice audio;
        pellix::ui::SetAudioDevice(&audio);
        QStringList paths;
        for (const QString& account : {QStringLiteral("N-1"), QStringLiteral("N-2"), QString()}) {
            CEditPatientView* view = OpenNew();
            QVERIFY(view != nullptr);
            view->GetList()->SetRowText(CEditPatientView::RowLastName, QStringLiteral("New"));
            view->GetList()->SetRowText(CEditPatientView::RowAccount, account);
            // Drops what the cancel of the previous round left behind. The last round compares the
            // whole list and would otherwise find that question in it.
            m_bench->m_sink.Clear();
            view->ExecuteCommand(CEditPatientView::ID_DICTATION);
            if (account.isEmpty()) {
                QVERIFY(CVoiceRecorder::Current() == nullptr);
                QCOMPARE(m_bench->m_sink.Messages(),
                         (QList<Message>{{QStringLiteral("Type the patient's account before dictating: the "
                                                         "dictation is kept under the account."),
                                          QStringLiteral("Tip"), MB_OK}}));
            } else {
                QVERIFY(CVoiceRecorder::Current() != nullptr);
                // The path has to be read while the recorder is open. The same command run a
                // second time closes it, and then there is no current recorder to ask.
                paths << CVoiceRecorder::Current()->GetPath();
                view->ExecuteCommand(CEditPatientView::ID_DICTATION);
                QVERIFY(CVoiceRecorder::Current() == nullptr);
            }
            m_bench->m_sink.QueueAnswer(IDYES);
            view->ExecuteCommand(CEditPatientView::ID_CANCEL);
            m_bench->Deliver();
        }
        pellix::ui::SetAudioDevice(nullptr);
        // Two paths, one for each account and none from the round without. If the second patient
        // had gone on with the first one's file, the second path would be wrong.
        QCOMPARE(paths, (QStringList{CVoiceRecorder::DictationPath(QStringLiteral("N-1")),
                                     CVoiceRecorder::DictationPath(QStringLiteral("N-2"))}));
    }

    // A click on a pick-list row's "..." opens Edit List for that row's list, on a new and on a
    // stored patient; the chosen entry lands in the row and, once saved, in the database.
    void browseByPointer_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("column"); // what the row saves into
        QTest::newRow("new patient, Location") << false << int(CEditPatientView::RowLocation) << 3 << "LOCATION_NV";
        QTest::newRow("stored patient, PCP") << true << int(CEditPatientView::RowPcp) << 11 << "PHYSICIAN_NAME_NV";
        QTest::newRow("stored patient, Referring")
            << true << int(CEditPatientView::RowReferring) << 12 << "REFERRING_PHYSICIAN_NV";
        QTest::newRow("new patient, Assistant") << false << int(CEditPatientView::RowAssistant) << 8 << "ASSISTING_NV";
    }
    void browseByPointer()
    {
        QFETCH(bool, stored);
        QFETCH(int, row);
        QFETCH(int, category);
        QFETCH(QString, column);
        CEditPatientView* view = nullptr;
        if (stored) {
            m_bench->StorePatients({{QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0,
                                     COleDateTime(1961, 3, 7, 0, 0, 0), QString()}});
            m_bench->Show(IDD_PATIENTLIST);
            auto* patients = m_bench->Current<CPatientListView>();
            patients->GetGrid()->SetItemSelected(0, true);
            QTest::mouseClick(patients->GetButton(CPatientListView::IDC_EDIT), Qt::LeftButton);
            m_bench->Deliver();
            view = m_bench->Current<CEditPatientView>();
        } else {
            view = OpenNew();
        }
        QVERIFY(view != nullptr);
        // The click on the button goes to the window by position, so the window has to be on the
        // screen and laid out before positions are taken.
        QVERIFY(QTest::qWaitForWindowExposed(m_bench->m_frame.get()));
        CPropertyListCtrl* list = view->GetList();
        if (!stored) {
            list->SetRowText(CEditPatientView::RowLastName, QStringLiteral("Fairbanks"));
            list->SetRowText(CEditPatientView::RowFirstName, QStringLiteral("Ruth"));
            list->SetRowText(CEditPatientView::RowAccount, QStringLiteral("A-9001"));
        }
        QString offered;
        // Acts like a user who adds an entry in the dialog and picks it. The list takes over
        // ownership of the entry, and the result names it by its text. The category is noted here
        // because the set is only at hand during the call.
        m_bench->m_dialogs.m_onEditList = [&offered](CPickListSet& set, QString& result) {
            offered = QString::number(set.GetCategory());
            auto entry = std::make_unique<CKeyValue>();
            entry->SetValue(QStringLiteral("North Wing"));
            set.GetList()->AddTail(std::move(entry));
            result = QStringLiteral("North Wing");
            return IDOK;
        };
        // A row outside the visible part has a rectangle outside the viewport, and a click there
        // would miss it. The click on the value cell then brings up the browse button for that
        // row.
        list->scrollTo(list->model()->index(row, 1));
        const QPoint cell = list->visualRect(list->model()->index(row, 1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QAbstractButton* button = list->GetBrowseButton();
        QVERIFY(button != nullptr);
        QVERIFY(button->isVisible());
        QWindow* window = m_bench->m_frame->windowHandle();
        const QPoint at = button->mapTo(m_bench->m_frame.get(), button->rect().center());
        // Sent to the window and not to the button, so that the widget lying at that point gets
        // the click, as with a real mouse. A button covered by another widget or placed wrongly
        // would fail here.
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(m_bench->m_dialogs.m_editLists, 1);
        QVERIFY(!m_bench->m_dialogs.m_editListMultiple);
        QCOMPARE(offered, QString::number(category));
        QCOMPARE(list->GetRowText(row), QStringLiteral("North Wing"));
        // Turns the row's name into a file name: "new patient, Location" ends as
        // view133-browse-new-patient-Location.
        SaveScreenshot(
            m_bench->m_frame.get(),
            QStringLiteral("view133-browse-%1").arg(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));

        view->ExecuteCommand(CEditPatientView::ID_SAVE_BACK);
        m_bench->Deliver();
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
        CRawDatabase raw;
        // Of the four columns only the PCP's is in Patient; the other three belong to the visit.
        // One patient is stored in each row, so the query needs no WHERE.
        const QString table =
            column == QLatin1String("PHYSICIAN_NAME_NV") ? QStringLiteral("Patient") : QStringLiteral("Visit");
        QCOMPARE(raw.Value(QStringLiteral("SELECT %1 FROM %2").arg(column, table).toUtf8().constData()),
                 QStringLiteral("North Wing"));
        // The entry added in the dialog must have reached the pick list too, under the right
        // category and exactly once.
        QCOMPARE(raw.Value(QStringLiteral("SELECT COUNT(*) FROM PICKLIST WHERE CATEGORY_ID = %1 AND "
                                          "VALUE = 'North Wing'")
                               .arg(category)
                               .toUtf8()
                               .constData()),
                 QStringLiteral("1"));
    }

    void commandBar()
    {
        OpenNew();
        CCommandBar* bar = m_bench->m_frame->GetCommandBar();
        for (int id : {CEditPatientView::ID_SAVE_BACK, CEditPatientView::ID_SAVE_CHARGES,
                       CEditPatientView::ID_DICTATION, CEditPatientView::ID_CANCEL}) {
            QVERIFY2(bar->FindToolbarAction(id) != nullptr, qPrintable(QString::number(id)));
        }
        QCOMPARE(bar->FindToolbarAction(CEditPatientView::ID_SAVE_BACK)->toolTip(),
                 QStringLiteral("Switch back to patient list (Alt+B)"));
        QCOMPARE(bar->Menus().size(), 2);
    }

    void screenshot()
    {
        CEditPatientView* view = OpenNew();
        view->GetList()->SetRowText(CEditPatientView::RowLastName, QStringLiteral("Fairbanks"));
        view->GetList()->SetRowText(CEditPatientView::RowFirstName, QStringLiteral("Ruth"));
        // The picture is thrown away: drawing the frame once makes it lay itself out before the
        // real screenshot is taken.
        m_bench->m_frame->grab();
        QApplication::processEvents();
        SaveScreenshot(m_bench->m_frame.get(), QStringLiteral("view133-editpatient"));
    }

private:
    // The first stored patient, opened for editing from the patient list.
    CEditPatientView* OpenStored()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* patients = m_bench->Current<CPatientListView>();
        // Gives null if the list is not the current view or is empty, so that the caller can fail
        // with a check instead of using a view that is not there.
        if (patients == nullptr || patients->GetGrid()->GetItemCount() == 0) {
            return nullptr;
        }
        // Edit works on the selected patient, so the row has to be selected before the click.
        patients->GetGrid()->SetItemSelected(0, true);
        QTest::mouseClick(patients->GetButton(CPatientListView::IDC_EDIT), Qt::LeftButton);
        m_bench->Deliver();
        return m_bench->Current<CEditPatientView>();
    }

    // Goes through the New button as a user would, and can be called again while the bench lives,
    // as the dictation test does. Gives null if the list did not open or New is disabled.
    CEditPatientView* OpenNew()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* patients = m_bench->Current<CPatientListView>();
        if (patients == nullptr || !patients->GetButton(CPatientListView::IDC_NEW)->isEnabled()) {
            return nullptr;
        }
        QTest::mouseClick(patients->GetButton(CPatientListView::IDC_NEW), Qt::LeftButton);
        m_bench->Deliver();
        return m_bench->Current<CEditPatientView>();
    }

    std::unique_ptr<CViewTestBench> m_bench;
};

// Makes the main function with an application object and runs the slots of the class. The class is
// declared in a source file and not in a header, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestEditPatientView)
#include "tst_editpatientview.moc"
