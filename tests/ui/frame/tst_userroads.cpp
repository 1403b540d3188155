// A physician's first charge, once by keyboard alone and once by mouse alone, on the real frame and
// the real database with the sample code sets: from the login to the stored charge and back to the
// patient list, each step through the events a user's keys or clicks give.
#include "datamodel/ClassKind.h"
#include "datamodel/CodeSet.h"
#include "datamodel/Preferences.h"
#include "ui/ViewTestSupport.h"
#include "ui/charges/CodesView.h"
#include "ui/charges/DrillDownView.h"
#include "ui/controls/CommandBar.h"
#include "ui/controls/IconButton.h"
#include "ui/frame/LoginView.h"
#include "ui/kit/Md5Digest.h"
#include "ui/patients/PatientListView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Given as the answer of the procedure date dialog and expected again as text in
// CheckStoredCharge(), so the two must be changed together.
const COleDateTime kProcedureDate(2026, 11, 30, 14, 5, 0);

// Null while no window of the application is active, which is why the tests wait for the active
// window before they send keys.
QWidget* Focus()
{
    return QApplication::focusWidget();
}

QString FocusName()
{
    return Focus() != nullptr ? Focus()->objectName() : u"(none)"_s;
}

// One key to whatever has the focus, as the keyboard gives it.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The focus is looked up anew for each key, because the key before may have moved it or
    // brought up another view.
    QWidget* target = Focus();
    QVERIFY2(target != nullptr, "no widget has the focus");
    QTest::keyClick(target, key, modifiers);
}

// Tabs until the widget has the focus; false when a whole round of the window never reaches it.
bool TabTo(const QWidget* wanted)
{
    // The focus is tested before each press, so a widget that already has it costs no Tab. The
    // test after the loop covers the 60th press.
    for (int i = 0; i < 60; ++i) {
        if (Focus() == wanted) {
            return true;
        }
        QTest::keyClick(Focus(), Qt::Key_Tab);
    }
    return Focus() == wanted;
}

// Empty unless exactly one row is selected, so neither a missing nor a multiple selection can be
// taken for a code.
QString SelectedText(const CGridListCtrl* list)
{
    const QList<int> rows = list->GetSelectedRows();
    return rows.size() == 1 ? list->GetItemText(rows.first(), 0) : QString();
}

// Down until the selected row reads `code`; the list must not drill on the way.
void DownTo(CDrillDownView* view, const QString& code)
{
    // The mode is noted first and compared after each key, so a Down that opens a group fails at
    // once instead of searching on in another list. The 40 presses bound the search when the code
    // is not there, and the last check then reports it.
    const int mode = view->GetMode();
    for (int i = 0; i < 40 && SelectedText(view->GetList()) != code; ++i) {
        Key(Qt::Key_Down);
        QCOMPARE(view->GetMode(), mode);
    }
    QCOMPARE(SelectedText(view->GetList()), code);
}

// Joins a charge into one string, so a whole row is compared at once. The order of the columns
// must match the list built in CheckStoredCharge().
const char kChargeColumns[] = "SELECT CPT_ID || '|' || MOD_ID || '|' || ICD_ID1 || '|' || ICD_ID2 || '|' || ICD_ID3 || "
                              "'|' || ICD_ID4 || '|' || SOURCE || '|' || PROC_DATE_DT FROM CHARGEHDR";

// Ids are looked up by the code's text, so the expected charge does not depend on the numbers the
// import gave out.
QString IdOf(const char* table, const QString& text)
{
    const QByteArray sql = QByteArray("SELECT ID FROM ") + table + " WHERE STRING1 = '" + text.toUtf8() + "'";
    return CRawDatabase().Value(sql.constData());
}

} // namespace

// The two roads enter the same charge by different input and end in the same database check. Each
// test works on a bench of its own, built in init(), and moves from view to view by asking for a
// switch, calling Deliver() and then fetching the new view with Current().
class TestUserRoads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        ImportSamples();
        m_bench->StorePatients({{u"Grace"_s, u"Adams"_s, u"100231"_s, 0, COleDateTime(1961, 3, 7, 0, 0, 0), u"4B"_s}});
        // The password is saved before any test shows a view, so the login of both roads has a
        // digest to compare "pw" with.
        CPreferences preferences;
        preferences.SetUserPassword(pellix::ui::PasswordDigest(u"pw"_s));
        QVERIFY(preferences.SaveFile(CPreferences::DefaultFilePath()));
        // The date dialog is answered in advance, as no user is there to confirm it while Add CPT
        // waits for the answer.
        m_bench->m_dialogs.m_procedureDateAnswer = IDOK;
        m_bench->m_dialogs.m_procedureDate = kProcedureDate;
    }
    void cleanup() { m_bench.reset(); }

    // Login, patient, charges, Add CPT, drill, code, two diagnoses, accept, back: keys only.
    void keyboardRoad()
    {
        CMainFrame& frame = m_bench->Show(IDD_LOGIN);
        // Qt reports a focus widget only for an active window, so without this wait the focus
        // check below could see none.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QCOMPARE(FocusName(), u"ctl1002"_s);
        QTest::keyClicks(Focus(), u"pw"_s);
        Key(Qt::Key_Return);
        m_bench->Deliver();

        auto* patients = m_bench->Current<CPatientListView>();
        QVERIFY(patients != nullptr);
        QCOMPARE(Focus(), patients->GetGrid());
        // Nothing is selected on arrival as far as the user sees: the first Down must land on row
        // 0, not step past it to row 1.
        Key(Qt::Key_Down);
        QCOMPARE(patients->GetGrid()->GetSelectedRows(), QList<int>{0});
        Key(Qt::Key_Return);
        m_bench->Deliver();

        auto* charges = m_bench->Current<CCodesView>();
        QVERIFY(charges != nullptr);
        QCOMPARE(Focus(), charges->GetTree());
        QVERIFY(TabTo(charges->GetButton(CCodesView::IDC_ADD_CPT)));
        // Space presses the button that has the focus. The date has been asked for once by the
        // time the key returns, while the browser appears only after Deliver().
        Key(Qt::Key_Space);
        QCOMPARE(m_bench->m_dialogs.m_procedureDates, 1);
        m_bench->Deliver();

        auto* browser = m_bench->Current<CDrillDownView>();
        QVERIFY(browser != nullptr);
        QCOMPARE(Focus(), browser->GetList());
        // The browser goes through three modes on this road: 5 while groups are listed, 6 for the
        // codes of the last group and 10 for the diagnoses. Two groups are opened, X1001-X1017 and
        // inside it X1001-X1006, before mode 6 is reached.
        QCOMPARE(browser->GetMode(), 5);
        DownTo(browser, u"X1001-X1017"_s);
        Key(Qt::Key_Return);
        QCOMPARE(browser->GetTitle(), u"CPT-[X1001-X1017]"_s);
        QCOMPARE(Focus(), browser->GetList());
        DownTo(browser, u"X1001-X1006"_s);
        Key(Qt::Key_Return);
        QCOMPARE(browser->GetMode(), 6);
        DownTo(browser, u"X1003"_s);
        // Return on a code accepts it, as the accept button does.
        Key(Qt::Key_Return);
        QCOMPARE(browser->GetMode(), 10);
        QCOMPARE(browser->GetTitle(), u"ICD-9-[X1003]"_s);
        // The first Down selects row 0 and Space ticks it, then the same pair does row 1. The two
        // texts read below rely on just these rows being ticked.
        Key(Qt::Key_Down);
        Key(Qt::Key_Space);
        Key(Qt::Key_Down);
        Key(Qt::Key_Space);
        QCOMPARE(browser->GetTickedCount(), 2);
        // Read before Return, because accepting the diagnoses leaves the browser and its list may
        // not be there afterwards.
        const QString first = browser->GetList()->GetItemText(0, 0);
        const QString second = browser->GetList()->GetItemText(1, 0);
        Key(Qt::Key_Return);
        m_bench->Deliver();

        // Fetched again, not reused: the earlier pointer belongs to the view shown before the
        // browser.
        charges = m_bench->Current<CCodesView>();
        QVERIFY(charges != nullptr);
        QCOMPARE(Focus(), charges->GetTree());
        QCOMPARE(charges->GetTree()->topLevelItemCount(), 1);
        QVERIFY(TabTo(charges->GetButton(CCodesView::IDC_BACK)));
        Key(Qt::Key_Space);
        m_bench->Deliver();
        patients = m_bench->Current<CPatientListView>();
        QVERIFY(patients != nullptr);
        QCOMPARE(Focus(), patients->GetGrid());
        // Covers the whole road, as the sink has been collecting since the bench was built: no
        // step may have raised a message.
        QVERIFY(m_bench->m_sink.Messages().isEmpty());

        CheckStoredCharge(first, second);
    }

    // The same road by the mouse: rows, check boxes and buttons clicked where they are drawn.
    void mouseRoad()
    {
        CMainFrame& frame = m_bench->Show(IDD_LOGIN);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        auto* login = m_bench->Current<CLoginView>();
        auto* password = login->findChild<QLineEdit*>(u"ctl1002"_s);
        QTest::mouseClick(password, Qt::LeftButton);
        // The password is the one thing typed on this road; the click before it gives the field
        // the focus.
        QTest::keyClicks(password, u"pw"_s);
        QTest::mouseClick(login->findChild<QPushButton*>(u"ctl1000"_s), Qt::LeftButton);
        m_bench->Deliver();

        auto* patients = m_bench->Current<CPatientListView>();
        QVERIFY(patients != nullptr);
        // The click only selects the patient; the charges are opened by the button that follows.
        ClickRow(patients->GetGrid(), 0);
        QCOMPARE(patients->GetGrid()->GetSelectedRows(), QList<int>{0});
        QTest::mouseClick(patients->GetButton(CPatientListView::IDC_CHARGES), Qt::LeftButton);
        m_bench->Deliver();

        auto* charges = m_bench->Current<CCodesView>();
        QVERIFY(charges != nullptr);
        QTest::mouseClick(charges->GetButton(CCodesView::IDC_ADD_CPT), Qt::LeftButton);
        m_bench->Deliver();

        auto* browser = m_bench->Current<CDrillDownView>();
        QVERIFY(browser != nullptr);
        // A tap opens a group at once.
        ClickCode(browser, u"X1001-X1017"_s);
        QCOMPARE(browser->GetTitle(), u"CPT-[X1001-X1017]"_s);
        ClickCode(browser, u"X1001-X1006"_s);
        QCOMPARE(browser->GetMode(), 6);
        ClickCode(browser, u"X1003"_s);
        QTest::mouseClick(browser->GetButton(CDrillDownView::IDC_ACCEPT), Qt::LeftButton);
        QCOMPARE(browser->GetMode(), 10);
        CGridListCtrl* list = browser->GetList();
        for (int row : {0, 1}) {
            // Clicks go to the viewport, whose coordinates CheckBoxRect is used in here. The
            // centre of the box is hit, so the row is ticked as a user would do it.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->CheckBoxRect(row).center());
        }
        QCOMPARE(browser->GetTickedCount(), 2);
        const QString first = list->GetItemText(0, 0);
        const QString second = list->GetItemText(1, 0);
        QTest::mouseClick(browser->GetButton(CDrillDownView::IDC_ACCEPT), Qt::LeftButton);
        m_bench->Deliver();

        charges = m_bench->Current<CCodesView>();
        QVERIFY(charges != nullptr);
        QCOMPARE(charges->GetTree()->topLevelItemCount(), 1);
        QTest::mouseClick(charges->GetButton(CCodesView::IDC_BACK), Qt::LeftButton);
        m_bench->Deliver();
        QVERIFY(m_bench->Current<CPatientListView>() != nullptr);
        QVERIFY(m_bench->m_sink.Messages().isEmpty());

        CheckStoredCharge(first, second);
    }

    // Every button the screen shows, on the screen and on the command bar, is reached by Tab and
    // answers the key its tooltip names.
    void tabAndKeys_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("patient list") << int(IDD_PATIENTLIST);
        QTest::newRow("charges") << int(IDD_CODES);
        QTest::newRow("code browser") << int(IDD_DRILLDOWN);
        QTest::newRow("patient editor") << int(IDD_EDITPATIENT);
    }
    void tabAndKeys()
    {
        QFETCH(int, view);
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        auto* patients = m_bench->Current<CPatientListView>();
        // The charges and edit buttons used below work on the selected patient, so the one stored
        // patient is selected first.
        patients->GetGrid()->SetItemSelected(0, true);
        // The browser is reached through the charges view, so its row takes this step as well as
        // the next one. The patient list row takes none of them.
        if (view == IDD_CODES || view == IDD_DRILLDOWN) {
            QTest::mouseClick(patients->GetButton(CPatientListView::IDC_CHARGES), Qt::LeftButton);
            m_bench->Deliver();
        }
        if (view == IDD_DRILLDOWN) {
            QTest::mouseClick(m_bench->Current<CCodesView>()->GetButton(CCodesView::IDC_ADD_CPT), Qt::LeftButton);
            m_bench->Deliver();
        }
        if (view == IDD_EDITPATIENT) {
            QTest::mouseClick(patients->GetButton(CPatientListView::IDC_EDIT), Qt::LeftButton);
            m_bench->Deliver();
        }
        CBaseFormView* current = frame.GetCurrentView();
        QCOMPARE(current->GetTemplateId(), view);
        QVERIFY(current->GetFocusControl() != nullptr);
        QCOMPARE(Focus(), current->GetFocusControl());

        // The bar lays its new buttons out on the next pass of the event loop.
        QTest::qWait(1);
        QList<QAbstractButton*> shown;
        // Hidden and disabled buttons cannot take the focus, and buttons in other windows are not
        // on this window's Tab round, so all of these are left out.
        for (QAbstractButton* button : frame.findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() && button->window() == &frame) {
                shown << button;
            }
        }
        // Keeps the loops below from passing on an empty list: at least one button is wanted in
        // the browser and three in the other views.
        QVERIFY2(shown.size() >= (view == IDD_DRILLDOWN ? 1 : 3), qPrintable(QString::number(shown.size())));
        QSet<QWidget*> reached;
        // Other widgets take Tab stops too, so more presses are made than there are buttons: 4
        // buttons give 22. A set is enough, as only being reached counts and not the order.
        for (int i = 0; i < 3 * shown.size() + 10; ++i) {
            QTest::keyClick(Focus(), Qt::Key_Tab);
            reached << Focus();
        }
        for (QAbstractButton* button : shown) {
            QVERIFY2(reached.contains(button), qPrintable(button->objectName() + u' ' + button->toolTip()));
            // The tooltip names its key, and the key is the button's or its command's.
            auto* icon = qobject_cast<CIconButton*>(button);
            auto* tool = qobject_cast<QToolButton*>(button);
            QKeySequence keys;
            // Icon buttons carry their own keys and command bar buttons take them from their
            // action. A bar button that opens a menu has no key to name, and neither has a button
            // of another kind, so both are skipped after the Tab check.
            if (icon != nullptr) {
                keys = icon->GetShortcutKeys();
            } else if (tool != nullptr && tool->defaultAction() != nullptr &&
                       tool->defaultAction()->menu() == nullptr) {
                keys = tool->defaultAction()->shortcut();
            } else {
                continue; // the menus' own buttons: their mnemonics
            }
            QVERIFY2(!keys.isEmpty(), qPrintable(button->toolTip()));
            // The key must stand in brackets at the very end, written the way the platform shows
            // it. For a bar button the tooltip of its action will do as well.
            QVERIFY2(button->toolTip().endsWith(u" (%1)"_s.arg(keys.toString(QKeySequence::NativeText))) ||
                         (tool != nullptr && tool->defaultAction()->toolTip().endsWith(
                                                 u" (%1)"_s.arg(keys.toString(QKeySequence::NativeText)))),
                     qPrintable(button->toolTip()));
        }
        SaveScreenshot(&frame, u"keys-%1"_s.arg(view));
    }

    // Left and Right in an open menu go to the other menu, round the bar.
    void menusLeftRight()
    {
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QStringList opened;
        // Each pass notes the open menu and then sends one key. Edit is noted and Right sent,
        // Tools and Right, Edit and Left, Tools and Escape, which gives the four names expected
        // below. The second Right proves that the round closes from the last menu to the first.
        QList<Qt::Key> keys{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Escape};
        std::function<void()> step = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                QTimer::singleShot(10, step);
                return;
            }
            opened << menu->objectName();
            // Reached only if Escape left a menu open. It is closed so that the test can end, and
            // its name, already noted, makes the list one too long.
            if (keys.isEmpty()) {
                menu->close();
                return;
            }
            QTest::keyClick(menu, keys.takeFirst());
            QTimer::singleShot(10, step);
        };
        // Set up before the menu opens, so the steps run whether PopupMenu waits for the menu to
        // close or returns at once.
        QTimer::singleShot(10, step);
        QVERIFY(frame.GetCommandBar()->PopupMenu(frame.GetEditMenu()));
        QTRY_VERIFY(keys.isEmpty() && QApplication::activePopupWidget() == nullptr);
        QCOMPARE(opened, (QStringList{u"menuEdit"_s, u"menuTools"_s, u"menuEdit"_s, u"menuTools"_s}));
    }

private:
    // Clicks the middle of the row's first cell in viewport coordinates. The row must be scrolled
    // into view beforehand, as a rectangle outside the viewport would put the click beside the
    // list.
    void ClickRow(CGridListCtrl* grid, int row)
    {
        const QRect rect = grid->visualRect(grid->model()->index(row, 0));
        QVERIFY(rect.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    void ClickCode(CDrillDownView* view, const QString& code)
    {
        CGridListCtrl* list = view->GetList();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->GetItemText(row, 0) == code) {
                // Scrolled before the click, since ClickRow() takes the position as it is drawn at
                // that moment.
                list->EnsureVisible(row);
                ClickRow(list, row);
                // Leaves at once, because the click may have opened a group and filled the list
                // anew, and the row numbers would no longer fit.
                return;
            }
        }
        QFAIL(qPrintable(code));
    }
    // With the frame gone, the one stored charge: X1003 with the two diagnoses, by keyboard or mouse.
    void CheckStoredCharge(const QString& first, const QString& second)
    {
        // The frame and the cache go before the database is read, so the check sees what was
        // really stored and not what a view still held in memory.
        m_bench->m_frame.reset();
        FreeDataManagerCache();
        // Eight fields in the order of kChargeColumns: the code, -1 for no modifier, the two
        // ticked diagnoses in list order, -1 for each of the two unused diagnosis places, then the
        // source and the procedure date.
        const QString expected =
            QStringList{
                IdOf("CODE", u"X1003"_s), u"-1"_s, IdOf("CODE", first), IdOf("CODE", second), u"-1"_s, u"-1"_s, u"1"_s,
                u"2026-11-30 14:05:00"_s}
                .join(u'|');
        // The result must be a list of exactly one row, so a charge stored twice fails just like a
        // missing one.
        QCOMPARE(CRawDatabase().Rows(kChargeColumns), QStringList{expected});
    }

    // Built in init() and released in cleanup(). CheckStoredCharge() takes the frame out of it
    // early, so nothing may use a view after that call.
    std::unique_ptr<CViewTestBench> m_bench;
};

QTEST_MAIN(TestUserRoads)
#include "tst_userroads.moc"
