/*
 * Shows sets of drop-down menus as buttons on a fixed tool bar; sets are registered under an id
 * first and put on the bar by that id later.
 */
#include "ui/frame/CommandBar.h"

#include <QMenu>
#include <QToolButton>

CCommandBar::CCommandBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("commandBar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void CCommandBar::Clear()
{
    clear();
}

void CCommandBar::RegisterMenuBar(int menuId, const QList<QMenu*>& menus)
{
    m_menuBars.insert(menuId, menus);
}

// Appends to what the bar already shows, so switching sets needs Clear first. An unknown id
// returns false and changes nothing.
bool CCommandBar::InsertMenuBar(int menuId)
{
    const auto it = m_menuBars.constFind(menuId);
    if (it == m_menuBars.constEnd()) {
        return false;
    }
    for (QMenu* menu : *it) {
        QAction* action = menu->menuAction();
        addAction(action);
        // The button exists only once the action is added. InstantPopup opens the menu on a plain
        // click.
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
            button->setPopupMode(QToolButton::InstantPopup);
        }
    }
    return true;
}

QList<QMenu*> CCommandBar::Menus() const
{
    QList<QMenu*> menus;
    const auto all = actions();
    for (QAction* action : all) {
        if (action->menu() != nullptr) {
            menus.append(action->menu());
        }
    }
    return menus;
}
