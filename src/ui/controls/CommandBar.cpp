/*
 * Fills a tool bar with buttons and drop-down menus and makes the menus reachable from the
 * keyboard. Menus are first registered under an id, which also makes the bar their event filter;
 * InsertMenuBar later puts a registered set on the bar with its mnemonic shortcuts. F10, the
 * mnemonics and the arrow keys then all open a menu through PopupMenu. Clear empties the bar but
 * keeps the registrations, so a set can be inserted again.
 */
#include "ui/controls/CommandBar.h"

#include "ui/kit/Resources.h"

#include <QAction>

#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

CCommandBar::CCommandBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("commandBar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // The key desktop programs open their menus with.
    auto* firstMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(firstMenu, &QShortcut::activated, this, [this] {
        const QList<QMenu*> menus = Menus();
        if (!menus.isEmpty()) {
            PopupMenu(menus.first());
        }
    });
}

void CCommandBar::Clear()
{
    // clear() only takes actions off the bar. The shortcuts and button actions have the bar as
    // parent and would pile up with each new screen if they were not deleted here; a menu's action
    // belongs to its menu and is left alone.
    qDeleteAll(m_mnemonics);
    m_mnemonics.clear();
    clear();
    qDeleteAll(m_toolbarActions);
    m_toolbarActions.clear();
}

bool CCommandBar::InsertToolbar(int toolbarId, const QList<int>& commands, const QStringList& toolTips,
                                const std::function<void(int)>& handler, const QList<QKeySequence>& keys)
{
    const QList<QIcon> pictures = pellix::ui::LoadToolbarResource(toolbarId);
    // Tested before anything is added, so a false result leaves the bar as it was.
    if (pictures.size() < commands.size()) {
        return false;
    }
    setIconSize(QSize(16, 16));
    for (int i = 0; i < commands.size(); ++i) {
        // value() gives an empty text or key past the end of its list, so the tooltips and keys
        // may be fewer than the commands.
        auto* action = new QAction(pictures.at(i), toolTips.value(i), this);
        action->setToolTip(toolTips.value(i));
        const QKeySequence shortcut = keys.value(i);
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            const QString name = shortcut.toString(QKeySequence::NativeText);
            // A tooltip "Save" with the key Ctrl+S becomes "Save (Ctrl+S)"; without a text the
            // key's name stands alone.
            action->setToolTip(toolTips.value(i).isEmpty() ? name
                                                           : QStringLiteral("%1 (%2)").arg(toolTips.value(i), name));
        }
        action->setData(commands.at(i));
        action->setObjectName(QStringLiteral("cmd%1").arg(commands.at(i)));
        connect(action, &QAction::triggered, this, [handler, id = commands.at(i)] {
            if (handler) {
                handler(id);
            }
        });
        addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setObjectName(QStringLiteral("button%1").arg(commands.at(i)));
            button->setFocusPolicy(Qt::TabFocus);
        }
        m_toolbarActions.append(action);
    }
    return true;
}

QAction* CCommandBar::FindToolbarAction(int command) const
{
    for (QAction* action : m_toolbarActions) {
        if (action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}

void CCommandBar::RegisterMenuBar(int menuId, const QList<QMenu*>& menus)
{
    m_menuBars.insert(menuId, menus);
    for (QMenu* menu : menus) {
        // Taken off first, so a menu registered twice, or under two ids, is still filtered once.
        menu->removeEventFilter(this);
        menu->installEventFilter(this);
    }
}

bool CCommandBar::eventFilter(QObject* watched, QEvent* event)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu != nullptr && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QAction* active = menu->activeAction();
        const bool opensSubmenu = active != nullptr && active->menu() != nullptr;
        // Right on an item with a submenu is left to the menu, which opens the submenu.
        if (key->key() == Qt::Key_Left || (key->key() == Qt::Key_Right && !opensSubmenu)) {
            OpenNeighbour(menu, key->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}

void CCommandBar::OpenNeighbour(QMenu* menu, int step)
{
    const QList<QMenu*> menus = Menus();
    const qsizetype at = menus.indexOf(menu);
    if (at < 0 || menus.size() < 2) {
        return;
    }
    // Adding the size keeps the index from going negative: with three menus, Left from menu 0
    // gives (0 - 1 + 3) % 3 = 2, and Right from menu 2 gives 6 % 3 = 0.
    QPointer<QMenu> next = menus.at((at + step + menus.size()) % menus.size());
    menu->close();
    // Opened once the closed menu's own loop has returned, with its first item ready for Return.
    QMetaObject::invokeMethod(
        this,
        [this, next] {
            if (!next) {
                return;
            }
            // PopupMenu does not return until the menu has closed, so the timer is set before it
            // and fires inside the open menu's event loop.
            QTimer::singleShot(0, next, [next] {
                const auto actions = next->actions();
                for (QAction* action : actions) {
                    if (!action->isSeparator() && action->isEnabled()) {
                        next->setActiveAction(action);
                        break;
                    }
                }
            });
            PopupMenu(next);
        },
        Qt::QueuedConnection);
}

bool CCommandBar::InsertMenuBar(int menuId)
{
    const auto it = m_menuBars.constFind(menuId);
    if (it == m_menuBars.constEnd()) {
        return false;
    }
    for (QMenu* menu : *it) {
        QAction* action = menu->menuAction();
        addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
            button->setPopupMode(QToolButton::InstantPopup);
            button->setFocusPolicy(Qt::TabFocus);
        }
        // The button shows the title without its '&', so it makes no mnemonic of its own.
        delete m_mnemonics.take(menu);
        // A title "&File" gives Alt+F; a title without '&' gives an empty sequence and gets no
        // shortcut. An earlier shortcut of the same menu has to be gone by now, since two
        // shortcuts on one key are ambiguous to Qt and do not activate.
        const QKeySequence mnemonic = QKeySequence::mnemonic(menu->title());
        if (!mnemonic.isEmpty()) {
            auto* shortcut = new QShortcut(mnemonic, this);
            connect(shortcut, &QShortcut::activated, this, [this, target = QPointer<QMenu>(menu)] {
                if (target) {
                    PopupMenu(target);
                }
            });
            m_mnemonics.insert(menu, shortcut);
        }
    }
    return true;
}

bool CCommandBar::PopupMenu(QMenu* menu)
{
    QAction* action = menu != nullptr ? menu->menuAction() : nullptr;
    if (action == nullptr || !actions().contains(action) || !action->isEnabled()) {
        return false;
    }
    if (!isVisible()) {
        return false;
    }
    // A bar filled a moment ago shows its buttons only once it has been laid out.
    if (QLayout* bar = layout()) {
        bar->activate();
    }
    auto* button = qobject_cast<QToolButton*>(widgetForAction(action));
    if (button != nullptr && button->isVisible()) {
        button->showMenu();
    } else {
        // The button does not fit on a narrow bar: the menu opens above the bar's left end.
        menu->exec(mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
    }
    return true;
}

QList<QMenu*> CCommandBar::Menus() const
{
    QList<QMenu*> menus;
    const auto all = actions();
    for (QAction* action : all) {
        // Plain buttons from InsertToolbar carry no menu and are passed over.
        if (action->menu() != nullptr) {
            menus.append(action->menu());
        }
    }
    return menus;
}
