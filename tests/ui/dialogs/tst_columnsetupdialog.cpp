/*
 * Drives the column setup dialog with simulated clicks and keys and checks what it leaves in the
 * column records of the grid it was opened for. MakeGrid builds that grid, the dialog gets it
 * through SetTargetGrid before it is shown, and Records turns the result into text that a table
 * row can state. The main test plays a comma-separated script against the open dialog. The others
 * read the filled list without showing a window, go through the dialog factory, or save a picture.
 */
#include "ui/UiTestSupport.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/dialogs/ColumnSetupDialog.h"
#include "ui/frame/WidgetDialogFactory.h"
#include "ui/kit/Resources.h"

#include <QToolButton>
#include <QtTest>

namespace {

// "name:order:visible" of each record, in list order.
QStringList Records(const CGridListCtrl& grid)
{
    // The position in the result matters as much as the number in it: a record can stand first in
    // the list and still carry a different m_order, and the tests check both.
    QStringList records;
    const CGridColumnList& list = grid.GetColumns();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CGridColumn* record = list.GetAt(i);
        records << QStringLiteral("%1:%2:%3").arg(record->m_name).arg(record->m_order).arg(record->m_visible ? 1 : 0);
    }
    return records;
}

// A grid of four shown columns A-D; "hide B" and "lost E" set up the odd cases.
void MakeGrid(CGridListCtrl& grid, const QString& setup)
{
    // The loop index becomes the column's order, so an untouched grid reads A:0:1, B:1:1, C:2:1,
    // D:3:1.
    const char* const names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        grid.GetColumns().Add(i, QString::fromLatin1(names[i]), QString(), 0, 101 + i, true, 0, 0, 0, 0, 50);
    }
    // B is hidden before the rebuild, so the columns are built with it already out of sight.
    if (setup.contains(QStringLiteral("hide B"))) {
        grid.GetColumns().FindByName(QStringLiteral("B"))->m_visible = false;
    }
    // This has to come before E is added: E stands for a record that no build has placed, which
    // its index of -1 also says.
    grid.RebuildColumns();
    if (setup.contains(QStringLiteral("lost E"))) {
        // A record that no column build ever placed: the dialog cannot list it.
        grid.GetColumns().Add(4, QStringLiteral("E"), QString(), 0, 105, false, 0, 0, 0, 0, 50)->m_columnIndex = -1;
    }
}

} // namespace

// QTest runs each private slot as a test and calls the slot with the _data suffix first to get the
// table rows. Every test builds its own grid and dialog, so none depends on another.
class TestColumnSetupDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this once before the first test, so the resources are set up before a dialog is
    // built.
    void initTestCase() { pellix::ui::InitResources(); }

    // Steps in the dialog ("select N", "up", "down", "uncheck N", "check N", then "ok", "accept",
    // "cancel" or "close") and the grid's records afterwards.
    void steps_data()
    {
        // The column names and types here must match the QFETCH lines in steps().
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("records");
        // The untouched grid, also the expected result wherever a script must have no effect.
        const QStringList same = {QStringLiteral("A:0:1"), QStringLiteral("B:1:1"), QStringLiteral("C:2:1"),
                                  QStringLiteral("D:3:1")};

        QTest::newRow("OK, nothing changed") << QString() << QStringLiteral("ok") << true << same;
        // B goes from row 1 to row 0, and OK leaves the list in that order with B at 0 and A at 1.
        QTest::newRow("second moved up") << QString() << QStringLiteral("select 1,up,ok") << true
                                         << QStringList{QStringLiteral("B:0:1"), QStringLiteral("A:1:1"),
                                                        QStringLiteral("C:2:1"), QStringLiteral("D:3:1")};
        // The moved row stays selected, so the second click moves A again: A B C D, then B A C D,
        // then B C A D.
        QTest::newRow("first moved down twice") << QString() << QStringLiteral("select 0,down,down,ok") << true
                                                << QStringList{QStringLiteral("B:0:1"), QStringLiteral("C:1:1"),
                                                               QStringLiteral("A:2:1"), QStringLiteral("D:3:1")};
        QTest::newRow("first item up changes nothing") << QString() << QStringLiteral("select 0,up,ok") << true << same;
        QTest::newRow("last item down changes nothing")
            << QString() << QStringLiteral("select 3,down,ok") << true << same;
        // B, C and D take the orders 0, 1 and 2. A goes to the end of the list but still reads
        // order 0, so a hidden record may share its order with a shown one.
        QTest::newRow("first unchecked: the first checked leads, the unchecked go last")
            << QString() << QStringLiteral("uncheck 0,ok") << true
            << QStringList{QStringLiteral("B:0:1"), QStringLiteral("C:1:1"), QStringLiteral("D:2:1"),
                           QStringLiteral("A:0:0")};
        // With no checked column to lead, the list order and the orders 0 to 3 stay, and only the
        // visible flags change.
        QTest::newRow("every column unchecked: all hidden")
            << QString() << QStringLiteral("uncheck 0,uncheck 1,uncheck 2,uncheck 3,ok") << true
            << QStringList{QStringLiteral("A:0:0"), QStringLiteral("B:1:0"), QStringLiteral("C:2:0"),
                           QStringLiteral("D:3:0")};
        QTest::newRow("hidden column shown again")
            << QStringLiteral("hide B") << QStringLiteral("check 1,ok") << true << same;
        QTest::newRow("Enter is OK") << QString() << QStringLiteral("uncheck 0,accept") << true
                                     << QStringList{QStringLiteral("B:0:1"), QStringLiteral("C:1:1"),
                                                    QStringLiteral("D:2:1"), QStringLiteral("A:0:0")};
        // A move writes the orders at once: B and C swap 1 and 2, and Cancel does not take that
        // back. The unchecked A stays visible and the list stays A B C D, because checks and list
        // order are written only on OK.
        QTest::newRow("cancel keeps checks and list, moves keep their orders")
            << QString() << QStringLiteral("select 1,down,uncheck 0,cancel") << false
            << QStringList{QStringLiteral("A:0:1"), QStringLiteral("B:2:1"), QStringLiteral("C:1:1"),
                           QStringLiteral("D:3:1")};
        QTest::newRow("closing the window is Cancel")
            << QString() << QStringLiteral("uncheck 2,close") << false << same;
        // E is not among the dialog's rows, so OK must carry it over behind the listed records,
        // with its order 4 and its hidden state unchanged.
        QTest::newRow("a record the dialog cannot list is kept")
            << QStringLiteral("lost E") << QStringLiteral("select 1,up,ok") << true
            << QStringList{QStringLiteral("B:0:1"), QStringLiteral("A:1:1"), QStringLiteral("C:2:1"),
                           QStringLiteral("D:3:1"), QStringLiteral("E:4:0")};
    }

    void steps()
    {
        QFETCH(QString, setup);
        QFETCH(QString, steps);
        QFETCH(bool, accepted);
        QFETCH(QStringList, records);
        CGridListCtrl grid;
        MakeGrid(grid, setup);
        CColumnSetupDialog dialog;
        // The grid is set before the dialog is shown, because the list is filled from it when the
        // dialog opens.
        dialog.SetTargetGrid(&grid);
        dialog.show();
        // The clicks below are aimed at row and box rectangles, which need a window that is laid
        // out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CGridListCtrl* list = dialog.GetList();
        // Empty parts are not skipped, so an empty script or a doubled comma ends in the QFAIL
        // below.
        for (const QString& step : steps.split(u',')) {
            const QStringList words = step.split(u' ');
            const QString& verb = words.first();
            if (verb == QStringLiteral("select")) {
                // An item view takes mouse input on its viewport, and visualRect is in viewport
                // coordinates too.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualRect(list->model()->index(words.at(1).toInt(), 0)).center());
            } else if (verb == QStringLiteral("up")) {
                QTest::mouseClick(dialog.GetUpButton(), Qt::LeftButton);
            } else if (verb == QStringLiteral("down")) {
                QTest::mouseClick(dialog.GetDownButton(), Qt::LeftButton);
            } else if (verb == QStringLiteral("uncheck") || verb == QStringLiteral("check")) {
                const int row = words.at(1).toInt();
                // A click toggles the box, so the state is checked before and after: "uncheck 0"
                // needs row 0 checked first, or the click would do the opposite.
                QCOMPARE(list->GetCheck(row), verb == QStringLiteral("uncheck"));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->CheckBoxRect(row).center());
                QCOMPARE(list->GetCheck(row), verb == QStringLiteral("check"));
            } else if (verb == QStringLiteral("ok")) {
                QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
            } else if (verb == QStringLiteral("cancel")) {
                QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
            } else if (verb == QStringLiteral("accept")) {
                // The key goes to the list and not to a button, so this shows that Enter ends the
                // dialog from there.
                QTest::keyClick(list, Qt::Key_Return);
            } else if (verb == QStringLiteral("close")) {
                dialog.close();
            } else {
                // An unknown word fails the test, so a misspelt step cannot pass as one that did
                // nothing.
                QFAIL(qPrintable(step));
            }
        }
        // Each script ends with a step that closes the dialog, whether by OK, Cancel, Enter or the
        // window itself.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(Records(grid), records);
    }

    // The list shows the columns in their displayed order with their checks, and the buttons their icons.
    void listing()
    {
        CGridListCtrl grid;
        MakeGrid(grid, QStringLiteral("hide B"));
        // The orders become A 1, B 1, C 2 and D 0. The second rebuild is needed to bring the
        // displayed columns in line with them.
        grid.GetColumns().FindByName(QStringLiteral("D"))->m_order = 0;
        grid.GetColumns().FindByName(QStringLiteral("A"))->m_order = 1;
        grid.RebuildColumns();
        CColumnSetupDialog dialog;
        dialog.SetTargetGrid(&grid);
        // Called directly, this fills the list without showing a window, which is enough for
        // reading texts and checks.
        dialog.OnInitDialog();
        CGridListCtrl* list = dialog.GetList();
        QStringList shown;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            shown << list->GetItemText(row, 0) + (list->GetCheck(row) ? QStringLiteral("+") : QStringLiteral("-"));
        }
        // D leads the grid now; B, hidden, is listed where it last stood.
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("D+"), QStringLiteral("A+"), QStringLiteral("B-"), QStringLiteral("C+")}));
        QVERIFY(dialog.GetOkButton()->HasIcon());
        QVERIFY(dialog.GetCancelButton()->HasIcon());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Column setup"));
    }

    // The real dialog reached through the dialog factory, as the list screens will open it.
    void throughFactory()
    {
        pellix::ui::InstallWidgetDialogs(); // the real dialogs, as the frame installs them
        CGridListCtrl grid;
        MakeGrid(grid, QString());
        // The modal call below does not return until the dialog ends, so the answer is queued
        // first and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CColumnSetupDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            // Row 3 is D, the last of the four columns, so after OK D must be the hidden one.
            dialog->GetList()->SetCheck(3, false);
            QTest::mouseClick(dialog->GetOkButton(), Qt::LeftButton);
        });
        QCOMPARE(pellix::ui::Dialogs().DoModalColumnSetup(nullptr, &grid), IDOK);
        QVERIFY(!grid.GetColumns().FindByName(QStringLiteral("D"))->m_visible);
    }

    void screenshot()
    {
        CGridListCtrl grid;
        const char* const names[] = {"Patient Name", "First Name", "Last Name", "Account",   "DOB",       "Gender",
                                     "Phone",        "Allergies",  "Location",  "Room",      "Date",      "Complaint",
                                     "Type",         "Medication", "Notes",     "Referring", "Discharge", "Assisting"};
        // Eighteen columns give the list plenty of rows. The fifth argument runs from 101 to 108
        // for the first eight and from 201 (193 + 8) to 210 for the rest; "Last Name", at index 2,
        // is hidden and so shows unchecked.
        for (int i = 0; i < 18; ++i) {
            grid.GetColumns().Add(i, QString::fromLatin1(names[i]), QString(), 0, i < 8 ? 101 + i : 193 + i, i != 2, 0,
                                  0, 0, 0, 75);
        }
        grid.RebuildColumns();
        CColumnSetupDialog dialog;
        dialog.SetTargetGrid(&grid);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Selects the second row so that the picture shows a selection.
        QTest::mouseClick(dialog.GetList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          dialog.GetList()->visualRect(dialog.GetList()->model()->index(1, 0)).center());
        SaveScreenshot(&dialog, QStringLiteral("columnsetup"));
    }
};

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestColumnSetupDialog)
#include "tst_columnsetupdialog.moc"
