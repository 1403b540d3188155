/*
 * Builds the list screens' pop-up menus and runs them through a replaceable factory. LoadPopupMenu
 * stores a command id in each selectable item's action, and TrackPopupMenu reads it back from the
 * chosen one, so the id is the link between building a menu and acting on it.
 */
#include "ui/kit/PopupMenuFactory.h"

#include <QAction>
#include <QMenu>

namespace {

IPopupMenuFactory* g_factory = nullptr;

QAction* AddItem(QMenu* menu, const QString& text, int id, bool enabled = true)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    return action;
}

// "View", then "Beam" and "Email", which this edition does not offer. The summary's view offers
// HTML first, the charge history's its text first.
void AddReportItems(QMenu* report, int viewHtml, int viewText, bool textFirst, int beamText, int beamHtml,
                    int emailText, int emailHtml)
{
    // The ids are plain ints, HTML first for the view pair but text first for beam and email, so a
    // swapped pair would still compile.
    QMenu* view = report->addMenu(QStringLiteral("View"));
    if (textFirst) {
        AddItem(view, QStringLiteral("as text"), viewText);
        AddItem(view, QStringLiteral("as HTML"), viewHtml);
    } else {
        AddItem(view, QStringLiteral("as HTML"), viewHtml);
        AddItem(view, QStringLiteral("as text"), viewText, false);
    }
    QMenu* beam = report->addMenu(QStringLiteral("Beam"));
    AddItem(beam, QStringLiteral("as text"), beamText, false);
    AddItem(beam, QStringLiteral("as HTML"), beamHtml, false);
    QMenu* email = report->addMenu(QStringLiteral("Email"));
    AddItem(email, QStringLiteral("as text"), emailText, false);
    AddItem(email, QStringLiteral("as HTML"), emailHtml, false);
}

} // namespace

int CWidgetPopupMenuFactory::TrackPopupMenu(QMenu& menu, const QPoint& screenPos, QWidget*)
{
    // Blocks until the menu closes; null means nothing was chosen.
    const QAction* chosen = menu.exec(screenPos);
    return chosen != nullptr && chosen->isEnabled() ? chosen->data().toInt() : 0;
}

namespace pellix::ui {

void SetPopupMenuFactory(IPopupMenuFactory* factory)
{
    // Only the pointer is kept, so a factory must be replaced or removed before it is destroyed.
    g_factory = factory;
}

IPopupMenuFactory& PopupMenus()
{
    static CWidgetPopupMenuFactory real;
    // Decided at each call, so a change of factory takes effect with the next menu.
    return g_factory != nullptr ? *g_factory : real;
}

std::unique_ptr<QMenu> LoadPopupMenu(int menuId, QWidget* parent)
{
    switch (menuId) {
    case IDR_GRID_MENU: {
        // With a parent given, Qt also deletes the menu along with it, so the caller must release
        // the returned pointer before the parent goes.
        auto menu = std::make_unique<QMenu>(QStringLiteral("Grid Menu"), parent);
        AddItem(menu.get(), QStringLiteral("Visible Columns"), ID_GRID_VISIBLE_COLUMNS);
        // Checkable but initially unchecked; the mark is the caller's to set.
        AddItem(menu.get(), QStringLiteral("Resize to fit"), ID_GRID_RESIZE_TO_FIT)->setCheckable(true);
        return menu;
    }
    case IDR_REPORT_MENU: {
        auto menu = std::make_unique<QMenu>(QStringLiteral("Reports"), parent);
        // The sub-menus belong to the menu that adds them, so the one returned pointer keeps the
        // whole tree.
        AddReportItems(menu->addMenu(QStringLiteral("Summary Report")), ID_SUMMARY_VIEW_HTML, ID_SUMMARY_VIEW_TEXT,
                       false, ID_SUMMARY_BEAM_TEXT, ID_SUMMARY_BEAM_HTML, ID_SUMMARY_EMAIL_TEXT, ID_SUMMARY_EMAIL_HTML);
        AddReportItems(menu->addMenu(QStringLiteral("Charge History Report")), ID_HISTORY_VIEW_HTML,
                       ID_HISTORY_VIEW_TEXT, true, ID_HISTORY_BEAM_TEXT, ID_HISTORY_BEAM_HTML, ID_HISTORY_EMAIL_TEXT,
                       ID_HISTORY_EMAIL_HTML);
        return menu;
    }
    default:
        return nullptr;
    }
}

} // namespace pellix::ui
