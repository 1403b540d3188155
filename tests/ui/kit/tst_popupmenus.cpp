/*
 * Checks the grid and report menus that are loaded by resource id: the place, command, state and
 * order of their items. The item test sends each menu through a scripted factory, which records
 * what it was given and answers at once, so nothing waits for a user. The other tests walk the
 * loaded QMenu directly. The scripted factory is set globally, so it has to be taken out again
 * before it goes out of scope.
 */
#include "ui/UiTestSupport.h"
#include "ui/kit/PopupMenuFactory.h"

#include <QtTest>

class TestPopupMenus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each item of the two menus: its place, command and whether it can be chosen.
    void items_data()
    {
        QTest::addColumn<int>("menu");
        // The path is the texts from the top menu down, joined by slashes. It is needed because
        // texts such as "as HTML" occur in several submenus.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("visible columns") << IDR_GRID_MENU << "Visible Columns" << ID_GRID_VISIBLE_COLUMNS << true;
        QTest::newRow("resize to fit") << IDR_GRID_MENU << "Resize to fit" << ID_GRID_RESIZE_TO_FIT << true;
        QTest::newRow("summary as HTML") << IDR_REPORT_MENU << "Summary Report/View/as HTML" << ID_SUMMARY_VIEW_HTML
                                         << true;
        // As loaded, the summary can be viewed as HTML but not as text, while the charge history
        // below offers both.
        QTest::newRow("summary as text") << IDR_REPORT_MENU << "Summary Report/View/as text" << ID_SUMMARY_VIEW_TEXT
                                         << false;
        QTest::newRow("summary beam") << IDR_REPORT_MENU << "Summary Report/Beam/as HTML" << ID_SUMMARY_BEAM_HTML
                                      << false;
        QTest::newRow("summary email") << IDR_REPORT_MENU << "Summary Report/Email/as text" << ID_SUMMARY_EMAIL_TEXT
                                       << false;
        QTest::newRow("history as HTML") << IDR_REPORT_MENU << "Charge History Report/View/as HTML"
                                         << ID_HISTORY_VIEW_HTML << true;
        QTest::newRow("history as text") << IDR_REPORT_MENU << "Charge History Report/View/as text"
                                         << ID_HISTORY_VIEW_TEXT << true;
        QTest::newRow("history email") << IDR_REPORT_MENU << "Charge History Report/Email/as HTML"
                                       << ID_HISTORY_EMAIL_HTML << false;
    }

    void items()
    {
        QFETCH(int, menu);
        QFETCH(QString, path);
        QFETCH(int, id);
        QFETCH(bool, enabled);
        std::unique_ptr<QMenu> popup = pellix::ui::LoadPopupMenu(menu);
        QVERIFY(popup != nullptr);
        CScriptedPopupMenus menus;
        // The answer is fixed beforehand and comes back even for a disabled item, so the check on
        // chosen shows that the answer is passed through, not that the item could be picked. The
        // enabled flag is checked separately.
        menus.m_answer = id;
        pellix::ui::SetPopupMenuFactory(&menus);
        const int chosen = pellix::ui::PopupMenus().TrackPopupMenu(*popup, QPoint(10, 20), nullptr);
        // Taken out before the first check, because a failing check returns at once and would
        // leave the global pointer aimed at a destroyed local.
        pellix::ui::SetPopupMenuFactory(nullptr);
        QCOMPARE(chosen, id);
        QCOMPARE(menus.m_position, QPoint(10, 20));
        const CScriptedPopupMenus::Item* item = menus.Find(id);
        QVERIFY(item != nullptr);
        QCOMPARE(item->path, path);
        QCOMPARE(item->enabled, enabled);
    }

    // The items of each report's "View" menu, top to bottom.
    void viewOrder_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("items");
        // The two reports list the same two items in opposite order, so each has its own expected
        // list.
        QTest::newRow("summary") << "Summary Report" << QStringList{"as HTML", "as text"};
        QTest::newRow("charge history") << "Charge History Report" << QStringList{"as text", "as HTML"};
    }

    void viewOrder()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, items);
        std::unique_ptr<QMenu> popup = pellix::ui::LoadPopupMenu(IDR_REPORT_MENU);
        // Stays null if the report or its "View" submenu is not found, and the check after the
        // loop then stops the test before the pointer is used. It points into popup, which has to
        // outlive it.
        QMenu* view = nullptr;
        for (QAction* reportAction : popup->actions()) {
            if (reportAction->text() == report && reportAction->menu() != nullptr) {
                for (QAction* sub : reportAction->menu()->actions()) {
                    if (sub->text() == QStringLiteral("View")) {
                        view = sub->menu();
                    }
                }
            }
        }
        QVERIFY(view != nullptr);
        QStringList texts;
        for (QAction* action : view->actions()) {
            texts << action->text();
        }
        QCOMPARE(texts, items);
    }

    void gridMenuShape()
    {
        std::unique_ptr<QMenu> popup = pellix::ui::LoadPopupMenu(IDR_GRID_MENU);
        QCOMPARE(popup->title(), QStringLiteral("Grid Menu"));
        QCOMPARE(popup->actions().size(), 2);
        // The count above is checked first, so there is a second entry to look at.
        QVERIFY(popup->actions().at(1)->isCheckable());
        // An unknown id gives a null pointer, not an empty menu, so callers can tell the two
        // apart.
        QVERIFY(pellix::ui::LoadPopupMenu(999) == nullptr);
    }
};

QTEST_MAIN(TestPopupMenus)
#include "tst_popupmenus.moc"
