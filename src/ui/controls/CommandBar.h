#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QToolBar>

#include <functional>

class QMenu;
class QShortcut;

// The bar at the bottom of the frame that each view fills with its own buttons and menus. The menus
// open from the keyboard too: F10 opens the first one, Alt with a title's mnemonic letter its own,
// Left and Right move between them; Tab reaches every button of the bar.
class CCommandBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CCommandBar(QWidget* parent = nullptr);

    // Removes every button and menu of the previous screen (the menus themselves stay with the frame).
    void Clear();
    // Puts the menus registered under the id on the bar, in order; false for an unknown id.
    bool InsertMenuBar(int menuId);
    // Puts the buttons of a tool-bar strip on the bar: one per command, with the strip's pictures in
    // order, the tooltips and the keys (each named in its tooltip); a tap or the key calls `handler`
    // with the command. False when the strip has fewer pictures than commands.
    bool InsertToolbar(int toolbarId, const QList<int>& commands, const QStringList& toolTips,
                       const std::function<void(int)>& handler, const QList<QKeySequence>& keys = {});
    // The button of a command put on the bar by InsertToolbar, or null.
    QAction* FindToolbarAction(int command) const;
    void RegisterMenuBar(int menuId, const QList<QMenu*>& menus);
    // The menus now on the bar, in order.
    QList<QMenu*> Menus() const;
    // Drops the menu down from its button as a tap does, and returns when it has closed; false when
    // the menu is not on the bar, is disabled, or the bar is hidden.
    bool PopupMenu(QMenu* menu);
    // Tooltip texts for the bar's commands, kept as given.
    void SetToolTips(const QStringList& texts) { m_toolTips = texts; }
    const QStringList& ToolTips() const { return m_toolTips; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Left and Right in an open menu go on to the menu beside it, as in a menu bar.
    void OpenNeighbour(QMenu* menu, int step);

    QMap<int, QList<QMenu*>> m_menuBars;
    QHash<QMenu*, QShortcut*> m_mnemonics;
    QList<QAction*> m_toolbarActions;
    QStringList m_toolTips;
};
