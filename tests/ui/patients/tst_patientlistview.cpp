/*
 * Tests the patient list screen by driving a real frame and view over a small stored database,
 * with menus, dialogs and message boxes replaced by recorders that give prepared answers. The
 * usual path of a test is to prepare the database or the global launch data, show the list, act
 * through the grid, a button or a command, and then compare the view, the recorders and the raw
 * tables. Preparation comes before the list is shown, because the view reads its patients and
 * takes the launch data while opening. Rows are mostly found by name, since the grid does not keep
 * the order in which the patients were stored.
 */
#include "ui/ViewTestSupport.h"
#include "ui/controls/IconButton.h"
#include "ui/frame/OtherProgram.h"
#include "ui/kit/Commands.h"
#include "ui/patients/PatientListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// The order matters: the ids kept in m_ids follow it, so index 0 is Grace and index 1 is Henry.
// The tests also rely on gender 0 being shown as F and 1 as M, and on the exact names and dates.
const QList<CTestPatientSpec> kFive = {
    {QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0, {1961, 3, 7, 0, 0, 0}, "4B"},
    {QStringLiteral("Henry"), QStringLiteral("Baker"), QStringLiteral("100232"), 1, {1948, 11, 21, 0, 0, 0}, "12"},
    {QStringLiteral("Maria"), QStringLiteral("Castillo"), QStringLiteral("100233"), 0, {1990, 1, 2, 0, 0, 0}, "7A"},
    {QStringLiteral("Oliver"), QStringLiteral("Dunn"), QStringLiteral("100234"), 1, {1975, 6, 30, 0, 0, 0}, ""},
    {QStringLiteral("Amelia"), QStringLiteral("Ellison"), QStringLiteral("100235"), 0, {2001, 12, 9, 0, 0, 0}, "3"}};

// A stand-in for the charges view, so that the tests see which patient it was opened for.
class CChargesProbe : public CBaseFormView
{
public:
    // The template id given here is what enterCharges compares to see that the frame really
    // changed to this view.
    CChargesProbe() : CBaseFormView(IDD_CODES) {}
    // Attaches nothing of its own, so the patient set that enterCharges finds in this view's map
    // was not put there by the probe.
    int AttachDataSets() override { return 1; }
};

// Reads the flag from the table itself rather than from the view's patients, so a test sees only
// what was really stored. The value runs opposite to the box: ticked is 0, unticked is 1.
QString Volatile(int patientId)
{
    CRawDatabase raw;
    return raw.Value(
        QByteArray("SELECT VOLATILE FROM Patient WHERE PATIENT_ID = " + QByteArray::number(patientId)).constData());
}

} // namespace

// Holds one slot per behaviour. A slot whose name ends in _data fills the table for the slot of
// the same name without that ending, which then runs once per row.
class TestPatientListView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test and before each data row, so deletions and changed flags
    // in one case do not reach the next.
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        m_ids = m_bench->StorePatients(kFive);
    }
    // Runs after a failed test as well, because a failing check only returns from the test
    // function.
    void cleanup() { m_bench.reset(); }

    // Every stored patient is listed with its cells; the buttons follow the selection.
    void listing()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        QVERIFY(view != nullptr);
        CGridListCtrl* grid = view->GetGrid();
        QCOMPARE(grid->GetItemCount(), 5);
        // The count with all columns visible; gridMenu hides one and expects 17.
        QCOMPARE(grid->GetColumnCount(), 18);
        QCOMPARE(grid->GetColumnText(0), QStringLiteral("Patient Name"));
        const int adams = RowOf(grid, QStringLiteral("Adams, Grace"));
        // Stops here when the name is not listed, so that the cell checks below do not ask for a
        // row that does not exist.
        QVERIFY(adams >= 0);
        QCOMPARE(grid->GetItemText(adams, 1), QStringLiteral("Grace"));
        QCOMPARE(grid->GetItemText(adams, 3), QStringLiteral("100231"));
        QCOMPARE(grid->GetItemText(adams, 4), QStringLiteral("3/7/1961"));
        QCOMPARE(grid->GetItemText(adams, 5), QStringLiteral("F"));
        // Henry is stored with gender 1, so both letters are covered together with Grace's F.
        QCOMPARE(grid->GetItemText(RowOf(grid, QStringLiteral("Baker, Henry")), 5), QStringLiteral("M"));
        QCOMPARE(grid->GetItemText(adams, 9), QStringLiteral("4B"));
        // No discharge date: an empty cell.
        QCOMPARE(grid->GetItemText(adams, 16), QString());
        QVERIFY(view->IsFilled());

        QVERIFY(view->GetButton(CPatientListView::IDC_NEW)->isVisible());
        // Without a selected row there is no patient to act on, so of the buttons checked here
        // only New may show.
        for (int id : {CPatientListView::IDC_EDIT, CPatientListView::IDC_DELETE, CPatientListView::IDC_CHARGES,
                       CPatientListView::IDC_DICTATION, CPatientListView::IDC_SUMMARY, CPatientListView::IDC_LAUNCH}) {
            QVERIFY2(!view->GetButton(id)->isVisible(), qPrintable(QString::number(id)));
        }
        // It does not matter which patient row 2 holds, since only the presence of a selection is
        // tested.
        grid->SetItemSelected(2, true);
        for (int id : {CPatientListView::IDC_EDIT, CPatientListView::IDC_DELETE, CPatientListView::IDC_CHARGES,
                       CPatientListView::IDC_DICTATION}) {
            QVERIFY2(view->GetButton(id)->isVisible(), qPrintable(QString::number(id)));
        }
        // Selecting a row does not bring out every button: the summary button stays hidden.
        QVERIFY(!view->GetButton(CPatientListView::IDC_SUMMARY)->isVisible());
        QVERIFY(view->GetButton(CPatientListView::IDC_NEW)->isEnabled());
        QVERIFY(view->GetButton(CPatientListView::IDC_EDIT)->isEnabled());
        QVERIFY(view->GetButton(CPatientListView::IDC_DICTATION)->isEnabled());
        QVERIFY(view->GetButton(CPatientListView::IDC_CHARGES)->isEnabled());
    }

    // Enter charges with each selection: the first selected row's own patient goes to the charges
    // view; with no row nothing happens.
    void enterCharges_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("opened"); // first name of the current patient in the charges view
        // An empty name in the second column means that the list must stay the current view.
        QTest::newRow("no row") << QStringList{} << QString();
        QTest::newRow("one row") << QStringList{QStringLiteral("Dunn, Oliver")} << QStringLiteral("Oliver");
        // Adams is selected first but Baker stands higher in the grid, so expecting Henry tells
        // row order from the order of selection.
        QTest::newRow("several rows: the first in row order")
            << QStringList{QStringLiteral("Adams, Grace"), QStringLiteral("Baker, Henry")} << QStringLiteral("Henry");
        // Both unsaved patients have the id -1, so a search by id could not tell them apart.
        // Getting the second one shows that the row's own patient is handed over.
        QTest::newRow("second unsaved patient")
            << QStringList{QStringLiteral("Zed, Unsaved 2")} << QStringLiteral("Unsaved 2");
    }

    // Selects the rows of the case, clicks the charges button and looks in the new view's data set
    // map for the patient that is current there.
    void enterCharges()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, opened);
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        // Has to be registered before the click, because the frame creates the view for this id
        // when it is asked to change to it.
        frame.RegisterView(IDD_CODES, [] { return new CChargesProbe; });
        auto* view = m_bench->Current<CPatientListView>();
        // Comes before the selection, since it refills the grid and the rows have to be looked up
        // in the refilled one.
        AddUnsaved(view);
        for (const QString& name : rows) {
            QVERIFY(view->GetGrid()->SetItemSelected(RowOf(view->GetGrid(), name), true));
        }
        QTest::mouseClick(view->GetButton(CPatientListView::IDC_CHARGES), Qt::LeftButton);
        m_bench->Deliver();
        if (opened.isEmpty()) {
            // Compares pointers, so a freshly built patient list would fail here just like another
            // screen.
            QCOMPARE(frame.GetCurrentView(), view);
            return;
        }
        QCOMPARE(frame.GetCurrentView()->GetTemplateId(), int(IDD_CODES));
        // The cast gives null both when the map has no such entry and when the entry is of another
        // type; the check below covers the two.
        auto* set = dynamic_cast<CPatientSet*>(frame.GetCurrentView()->GetDataSetMap()->Lookup(DATASET_PATIENTS));
        QVERIFY(set != nullptr);
        QCOMPARE(set->GetList()->GetCurrent()->GetFirstName(), opened);
    }

    // A double tap makes the last selected row's patient current without leaving the list.
    void doubleTap()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        AddUnsaved(view);
        CGridListCtrl* grid = view->GetGrid();
        // Both rows are selected on purpose: enterCharges takes the first selected row, while a
        // double tap has to take the last one.
        grid->SetItemSelected(RowOf(grid, QStringLiteral("Zed, Unsaved 1")), true);
        grid->SetItemSelected(RowOf(grid, QStringLiteral("Zed, Unsaved 2")), true);
        // The signal is emitted directly, so what is tested is the view's answer to it and not how
        // the grid recognises a double tap.
        Q_EMIT grid->ItemDoubleClicked(RowOf(grid, QStringLiteral("Zed, Unsaved 2")));
        QCOMPARE(view->GetPatientSet()->GetList()->GetCurrent()->GetFirstName(), QStringLiteral("Unsaved 2"));
        QCOMPARE(m_bench->m_frame->GetCurrentView(), view);
    }

    // Ticking a box stores volatile 0 at once, unticking 1; filling the grid stores nothing.
    void checkBoxes()
    {
        CRawDatabase raw;
        // Henry gets a ticked box and an old, fixed time stamp. If filling the grid stored the
        // tick again, the stamp would move away from 2004.
        QVERIFY(raw.Exec(
            "UPDATE Patient SET VOLATILE = 0, LASTMODIFIED = '2004-01-01 00:00:00' WHERE FIRST_NAME_NV = 'Henry'"));
        // Read back instead of repeating the literal, so that the later comparison does not depend
        // on how the database returns dates.
        const QString before = raw.Value("SELECT LASTMODIFIED FROM Patient WHERE FIRST_NAME_NV = 'Henry'");
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        CGridListCtrl* grid = view->GetGrid();
        const int adams = RowOf(grid, QStringLiteral("Adams, Grace"));
        const int baker = RowOf(grid, QStringLiteral("Baker, Henry"));
        // Volatile 0 has to appear as a ticked box; Adams, who was not updated above, is unticked.
        QVERIFY(grid->GetCheck(baker));
        QVERIFY(!grid->GetCheck(adams));
        // Checked before the first click, because from there on storing is what the test expects.
        QCOMPARE(raw.Value("SELECT LASTMODIFIED FROM Patient WHERE FIRST_NAME_NV = 'Henry'"), before);

        // A real click in the middle of the box, in viewport coordinates, goes through the grid's
        // mouse handling, which a call of SetCheck would not do.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CheckBoxRect(adams).center());
        QVERIFY(grid->GetCheck(adams));
        QCOMPARE(Volatile(m_ids.at(0)), QStringLiteral("0"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CheckBoxRect(baker).center());
        // Henry's box was ticked, so the same kind of click unticks it and 0 becomes 1.
        QCOMPARE(Volatile(m_ids.at(1)), QStringLiteral("1"));
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
    }

    // Delete asks once for all selected rows; Yes deletes each, No keeps them.
    void deletePatients_data()
    {
        // The names in the second column are in alphabetical order, because the test sorts what
        // the grid shows before comparing.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("No") << IDNO
                            << QStringList{QStringLiteral("Adams, Grace"), QStringLiteral("Baker, Henry"),
                                           QStringLiteral("Castillo, Maria"), QStringLiteral("Dunn, Oliver"),
                                           QStringLiteral("Ellison, Amelia")};
        // Three of the five are selected in the test, so Yes leaves two.
        QTest::newRow("Yes") << IDYES << QStringList{QStringLiteral("Baker, Henry"), QStringLiteral("Dunn, Oliver")};
    }

    // Selects three patients, answers the question and checks both the rows shown and the number
    // of records in the table.
    void deletePatients()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        CGridListCtrl* grid = view->GetGrid();
        for (const char* name : {"Adams, Grace", "Castillo, Maria", "Ellison, Amelia"}) {
            grid->SetItemSelected(RowOf(grid, QString::fromLatin1(name)), true);
        }
        // The answer has to be waiting before the click, since the question is asked and answered
        // while the click is being handled.
        m_bench->m_sink.QueueAnswer(answer);
        QTest::mouseClick(view->GetButton(CPatientListView::IDC_DELETE), Qt::LeftButton);
        // Comparing the whole list proves that one question was asked for the three rows and not
        // one for each.
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{{QStringLiteral("Are you sure you want to delete the selected patient(s)?"),
                                  QStringLiteral("Confirm"), MB_YESNO}}));
        QStringList shown;
        for (int row = 0; row < grid->GetItemCount(); ++row) {
            shown << grid->GetItemText(row, 0);
        }
        // The grid is not in name order, so the names are sorted to make the comparison
        // independent of it.
        shown.sort();
        QCOMPARE(shown, left);
        CRawDatabase raw;
        // The grid could drop rows without storing anything; the count, 5 after No and 2 after
        // Yes, shows what the table holds.
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM Patient"), QString::number(left.size()));
    }

    // The header's grid menu: "Resize to fit" checked by the stretch flag and toggling it; "Visible
    // Columns" rebuilds the grid and stores the layout.
    void gridMenu()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        CGridListCtrl* grid = view->GetGrid();
        // The recorder returns this command each time a menu is shown, so it serves both of the
        // clicks that follow.
        m_bench->m_menus.m_answer = ID_GRID_RESIZE_TO_FIT;
        Q_EMIT grid->ColumnClicked(0, QPoint(40, 50));
        QCOMPARE(m_bench->m_menus.m_title, QStringLiteral("Grid Menu"));
        QCOMPARE(m_bench->m_menus.m_position, QPoint(40, 50));
        // The menu keeps the state it had when it was shown. It was unchecked, and choosing the
        // entry then turned the stretch flag on, hence the opposite values in these two checks.
        QVERIFY(!m_bench->m_menus.Find(ID_GRID_RESIZE_TO_FIT)->checked);
        QVERIFY(grid->GetStretch());
        Q_EMIT grid->ColumnClicked(0, QPoint(40, 50));
        // The second menu was built with the flag on, so it is checked, and choosing the entry
        // turns the flag off again.
        QVERIFY(m_bench->m_menus.Find(ID_GRID_RESIZE_TO_FIT)->checked);
        QVERIFY(!grid->GetStretch());
        QCOMPARE(grid->GetItemCount(), 5);

        // Takes the place of the column dialog: it hides one column and returns IDOK as the user's
        // confirmation.
        m_bench->m_dialogs.m_onColumnSetup = [](CGridListCtrl* target) {
            target->GetColumns().FindByName(QStringLiteral("First Name"))->m_visible = false;
            return IDOK;
        };
        m_bench->m_menus.m_answer = ID_GRID_VISIBLE_COLUMNS;
        Q_EMIT grid->ColumnClicked(0, QPoint(40, 50));
        // 18 columns less the hidden one.
        QCOMPARE(grid->GetColumnCount(), 17);
        // First Name stood at index 1, so Last Name moves up into its place.
        QCOMPARE(grid->GetColumnText(1), QStringLiteral("Last Name"));
        QCOMPARE(grid->GetItemCount(), 5);
        // The layout is named by a device path with backslashes; DevicePath turns it into a path
        // that QFile can open.
        QFile layout(pellix::DevicePath(QStringLiteral("\\Program Files\\Pellix\\GRIDSETUP.INI")));
        QVERIFY(layout.open(QIODevice::ReadOnly));
        const QByteArray text = layout.readAll();
        // Only the section and the one changed column are looked for, so other entries in the file
        // do not disturb the test.
        QVERIFY(text.contains("[PATIENT_GRIDVisible]"));
        QVERIFY(text.contains("First Name=0"));
    }

    // The tap-and-hold report menu: nothing without a selection; the HTML reports are offered, the
    // entries without a screen yet are greyed.
    void reportMenu()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        CGridListCtrl* grid = view->GetGrid();
        // The local and the global position differ, so the later check can tell that the menu
        // opens at the global one.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(100, 120));
        QApplication::sendEvent(grid->viewport(), &event);
        // No event loop is running inside the test, so events posted to the view have to be
        // delivered by hand before the menu can be counted.
        QCoreApplication::sendPostedEvents(view);
        QCOMPARE(m_bench->m_menus.m_shown, 0);

        grid->SetItemSelected(0, true);
        QApplication::sendEvent(grid->viewport(), &event);
        QCoreApplication::sendPostedEvents(view);
        QCOMPARE(m_bench->m_menus.m_shown, 1);
        QCOMPARE(m_bench->m_menus.m_position, QPoint(100, 120));
        // The entry has to exist and be greyed. Testing for null first makes a missing entry a
        // failure instead of a crash.
        for (int id : {ID_SUMMARY_VIEW_TEXT, ID_SUMMARY_BEAM_HTML, ID_HISTORY_EMAIL_TEXT}) {
            QVERIFY2(m_bench->m_menus.Find(id) != nullptr && !m_bench->m_menus.Find(id)->enabled,
                     qPrintable(QString::number(id)));
        }
        for (int id : {ID_SUMMARY_VIEW_HTML, ID_HISTORY_VIEW_HTML, ID_HISTORY_VIEW_TEXT}) {
            QVERIFY2(m_bench->m_menus.Find(id) != nullptr && m_bench->m_menus.Find(id)->enabled,
                     qPrintable(QString::number(id)));
        }
    }

    // The list's own Options (Ctrl+T) writes the preferences file on OK.
    void options()
    {
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        // Takes the place of the options dialog: it changes one setting and confirms with IDOK.
        m_bench->m_dialogs.m_onOptions = [](CPreferences& preferences) {
            preferences.SetSyncPort(QStringLiteral("4123"));
            return IDOK;
        };
        QVERIFY(frame.IsCommandEnabled(ID_OPTIONS));
        // Triggers the action behind the accelerator, so the command takes its way through the
        // frame without a simulated key press.
        frame.FindAccelerator(ID_OPTIONS)->trigger();
        QCOMPARE(m_bench->m_dialogs.m_options, 1);
        // A fresh object loaded from the file can only know the new port if it was written there.
        // LoadFile returns 0 on success.
        CPreferences stored;
        QCOMPARE(stored.LoadFile(CPreferences::DefaultFilePath()), 0);
        QCOMPARE(stored.GetSyncPort(), QStringLiteral("4123"));
    }

    // The launch hand-over at the first update: the patient of the same names in any letter case is
    // made current; one that matches nobody is created and stored.
    void launchHandOver_data()
    {
        // The third column is the number of patients in the table afterwards: 5 when one matched,
        // 6 when one was created.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<int>("stored");
        QTest::newRow("names in another case") << QByteArray("maria") << QByteArray("CASTILLO") << 5;
        QTest::newRow("a new patient") << QByteArray("Ruth") << QByteArray("Fairbanks") << 6;
    }

    // Fills the global launch data as a caller would, shows the list and checks the current
    // patient and, for a new one, the stored record and visit.
    void launchHandOver()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, last);
        QFETCH(int, stored);
        CLaunchData data;
        data.firstName = first;
        data.lastName = last;
        data.account = "L-77";
        data.room = "9C";
        data.male = 0;
        // The hand-over carries dates as day numbers, so they are converted from calendar dates
        // here.
        data.birthDate = COleDateTime(1970, 5, 4, 0, 0, 0).GetDayNumber();
        data.admissionDate = COleDateTime(2026, 12, 20, 0, 0, 0).GetDayNumber();
        pellix::launch::g_launchData = data;
        pellix::launch::LaunchDataPresent = 1;
        // Both flags are set before the list is shown, because its first update is what takes the
        // data.
        pellix::launch::LaunchPending = 1;
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        CPatient* current = view->GetPatientSet()->GetList()->GetCurrent();
        QVERIFY(current != nullptr);
        // Both sides are put in lower case, as the matched patient is stored as Maria while the
        // hand-over says maria.
        QCOMPARE(current->GetFirstName().toLower(), QString::fromLatin1(first).toLower());
        // Taking the data clears the pending flag.
        QCOMPARE(pellix::launch::LaunchPending, 0);
        QVERIFY(view->GetButton(CPatientListView::IDC_LAUNCH)->isVisible());
        CRawDatabase raw;
        QCOMPARE(raw.Value("SELECT COUNT(*) FROM Patient"), QString::number(stored));
        if (stored == 6) {
            // Value gives back a single text, so account and gender are joined in the query and
            // compared in one go.
            QCOMPARE(raw.Value("SELECT PATIENT_ACCT_NV || '|' || GENDER_TI FROM Patient WHERE FIRST_NAME_NV = 'Ruth'"),
                     QStringLiteral("L-77|0"));
            // The room is kept with the visit and not with the patient, so this also proves that a
            // visit was created.
            QCOMPARE(raw.Value("SELECT ROOM_NV FROM Visit WHERE PATIENT_ID = (SELECT PATIENT_ID FROM Patient "
                               "WHERE FIRST_NAME_NV = 'Ruth')"),
                     QStringLiteral("9C"));
        }
    }

    // The launch button starts the other program and, once it has ended, builds the list anew; a
    // program that cannot start changes nothing.
    void launchButton_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("program present") << true;
        QTest::newRow("program missing") << false;
    }

    // Runs the button once with a program that ends at once and once with a path where no file
    // exists.
    void launchButton()
    {
        QFETCH(bool, present);
        const QString program = m_bench->m_device.Root() + QStringLiteral("/qdata.sh");
        if (present) {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nexit 0\n");
            script.close();
            // Without the execute permission the script could not be started, and the case would
            // behave like the missing program.
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        pellix::ui::SetOtherProgramPathForTests(program);
        pellix::launch::LaunchDataPresent = 1;
        // Nothing is pending, so showing the list takes over no patient; the other flag is enough
        // to have the button.
        pellix::launch::LaunchPending = 0;
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        QTest::mouseClick(view->GetButton(CPatientListView::IDC_LAUNCH), Qt::LeftButton);
        m_bench->Deliver();
        // Put back before the checks, because a failing check returns at once and would leave the
        // path set for the tests that follow.
        pellix::ui::SetOtherProgramPathForTests(QString());
        // Building the list anew means another view object, so the pointer changes exactly when
        // the program ran; the template id is the same in both cases.
        QCOMPARE(frame.GetCurrentView() != view, present);
        QCOMPARE(frame.GetCurrentView()->GetTemplateId(), int(IDD_PATIENTLIST));
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
        // The frame must not be left disabled, whether the program ran or could not start.
        QVERIFY(frame.isEnabled());
    }

    // The cell text of each column id; a patient without a visit has empty visit cells.
    void cellTexts_data()
    {
        // These are column ids and not positions in the grid: the room has the id 202 but stands
        // at index 9 in listing.
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("withVisit");
        QTest::addColumn<QString>("text");
        QTest::newRow("name") << 101 << true << QStringLiteral("Nakamura-Whitfield, Ana");
        QTest::newRow("birth date without leading zeros") << 105 << true << QStringLiteral("3/7/1961");
        QTest::newRow("gender 1 is M") << 106 << true << QStringLiteral("M");
        // The patient below gets 300 characters, of which the cell keeps the first 128.
        QTest::newRow("allergies cut to 128") << 108 << true << QString(128, u'x');
        QTest::newRow("room") << 202 << true << QStringLiteral("12B");
        // The visit below also has a time, 8:30, which the cell leaves out.
        QTest::newRow("admission date") << 203 << true << QStringLiteral("12/20/2026");
        QTest::newRow("no discharge date") << 209 << true << QString();
        QTest::newRow("room without a visit") << 202 << false << QString();
        QTest::newRow("admission without a visit") << 203 << false << QString();
    }

    // Calls CellText directly on a patient and a visit that exist only in memory, so no grid and
    // no stored record take part.
    void cellTexts()
    {
        QFETCH(int, id);
        QFETCH(bool, withVisit);
        QFETCH(QString, text);
        CPatient patient;
        patient.SetFirstName(QStringLiteral("Ana"));
        patient.SetLastName(QStringLiteral("Nakamura-Whitfield"));
        patient.SetDob(COleDateTime(1961, 3, 7, 0, 0, 0));
        patient.SetGender(1);
        patient.SetAllergies(QString(300, u'x'));
        CPatientVisit visit;
        visit.SetRoom(QStringLiteral("12B"));
        visit.SetDoa(COleDateTime(2026, 12, 20, 8, 30, 0));
        // A null visit is a valid argument and stands for a patient without one.
        QCOMPARE(CPatientGridView::CellText(id, patient, withVisit ? &visit : nullptr), text);
    }

    // The rows are removed before the list is shown. An empty table is not an error: New stays
    // available and the buttons that need a patient stay hidden.
    void emptyList()
    {
        CRawDatabase raw;
        QVERIFY(raw.Exec("DELETE FROM Patient"));
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        QCOMPARE(view->GetGrid()->GetItemCount(), 0);
        QVERIFY(view->GetButton(CPatientListView::IDC_NEW)->isVisible());
        QVERIFY(!view->GetButton(CPatientListView::IDC_CHARGES)->isVisible());
    }

    // A patient table damaged on the disk: the list says so once, with the reason, instead of
    // passing an empty list off as what is stored; the file is left as it was.
    void damagedFile()
    {
        // Freed before the page is damaged, so that the list has to come from the file.
        FreeDataManagerCache();
        // SQLite's schema table names the page where the table's tree begins. The connection is a
        // temporary and is gone before the file is changed.
        const int page = CRawDatabase().Value("SELECT rootpage FROM sqlite_master WHERE name = 'Patient'").toInt();
        // Page 1 holds the schema itself, so a table's root lies beyond it. A query without a
        // result would give 0 and stop here too.
        QVERIFY(page > 1);
        QVERIFY(DamageDatabasePage(page));
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<CRecordingMessageSink::Message>{
                     {QStringLiteral("The patient list could not be read from the database.\nThe database file is "
                                     "damaged."),
                      QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION}}));
        QCOMPARE(m_bench->Current<CPatientListView>()->GetGrid()->GetItemCount(), 0);
        SaveScreenshot(&frame, QStringLiteral("view132-patientlist-damaged"));
    }

    // Sets up one ticked and one selected row, so that the picture shows both states.
    void screenshot()
    {
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        view->GetGrid()->SetCheck(RowOf(view->GetGrid(), QStringLiteral("Baker, Henry")), true);
        view->GetGrid()->SetItemSelected(RowOf(view->GetGrid(), QStringLiteral("Castillo, Maria")), true);
        // The first painting measures the texts; the columns then widen to them.
        frame.grab();
        QApplication::processEvents();
        // Column 0 has to be wider than the selected name, or the picture would show it cut off.
        QVERIFY(view->GetGrid()->GetColumnWidth(0) >
                view->GetGrid()->fontMetrics().horizontalAdvance(QStringLiteral("Castillo, Maria")));
        SaveScreenshot(&frame, QStringLiteral("view132-patientlist"));
    }

private:
    // Two patients that were never stored, both with the id -1, shown as rows 5 and 6.
    void AddUnsaved(CPatientListView* view)
    {
        // Both patients share the last name Zed, so only the first name tells their rows apart.
        for (const char* name : {"Unsaved 1", "Unsaved 2"}) {
            CPatient* patient = view->GetPatientSet()->AddNew();
            patient->SetFirstName(QString::fromLatin1(name));
            patient->SetLastName(QStringLiteral("Zed"));
            // A failing check in this helper returns from the helper only; the test that called it
            // is marked as failed but goes on.
            QCOMPARE(patient->GetPatientId(), -1);
        }
        // Resize to fit twice refills the grid without changing it.
        view->ExecuteCommand(ID_GRID_RESIZE_TO_FIT);
        view->ExecuteCommand(ID_GRID_RESIZE_TO_FIT);
        // The five stored patients and the two added here.
        QCOMPARE(view->GetGrid()->GetItemCount(), 7);
    }

    std::unique_ptr<CViewTestBench> m_bench;
    // Parallel to kFive, filled anew by init.
    QList<int> m_ids;
};

// The generated meta-object code is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TestPatientListView)
#include "tst_patientlistview.moc"
