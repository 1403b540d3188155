#pragma once

#include <QPoint>

#include <memory>

class QMenu;
class QWidget;

// Command ids of the pop-up menus of the list screens.
constexpr int ID_GRID_RESIZE_TO_FIT = 32824, ID_GRID_VISIBLE_COLUMNS = 32825;
constexpr int ID_SUMMARY_VIEW_HTML = 32805, ID_SUMMARY_VIEW_TEXT = 32806, ID_SUMMARY_BEAM_HTML = 32796,
              ID_SUMMARY_BEAM_TEXT = 32797, ID_SUMMARY_EMAIL_HTML = 32799, ID_SUMMARY_EMAIL_TEXT = 32800,
              ID_HISTORY_VIEW_HTML = 32833, ID_HISTORY_VIEW_TEXT = 32834, ID_HISTORY_BEAM_HTML = 32829,
              ID_HISTORY_BEAM_TEXT = 32830, ID_HISTORY_EMAIL_HTML = 32831, ID_HISTORY_EMAIL_TEXT = 32832;
// Menu resources: the grid menu of a header tap and the report menu of a row's context menu.
constexpr int IDR_GRID_MENU = 385, IDR_REPORT_MENU = 340;

// Pop-up menus are shown through this interface, so that tests can choose an item. Each returns the
// command id of the chosen item (the data of its action), or 0 when the menu was closed.
class IPopupMenuFactory
{
public:
    virtual ~IPopupMenuFactory() = default;
    virtual int TrackPopupMenu(QMenu& menu, const QPoint& screenPos, QWidget* owner) = 0;
};

// The real menus.
class CWidgetPopupMenuFactory : public IPopupMenuFactory
{
public:
    int TrackPopupMenu(QMenu& menu, const QPoint& screenPos, QWidget* owner) override;
};

namespace pellix::ui {

// Not owned; null restores the real menus.
void SetPopupMenuFactory(IPopupMenuFactory* factory);
IPopupMenuFactory& PopupMenus();

// The first sub-menu of a menu resource, ready to pop up: IDR_GRID_MENU ("Grid Menu": "Visible
// Columns", "Resize to fit") or IDR_REPORT_MENU (the summary and charge history reports); null for
// any other id. Items without a handler anywhere come greyed, as on the handheld.
std::unique_ptr<QMenu> LoadPopupMenu(int menuId, QWidget* parent = nullptr);

} // namespace pellix::ui
