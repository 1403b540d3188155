#include "ui/controls/CommandBar.h"

#include "ui/kit/Resources.h"

#include <QAction>

#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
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
    qDeleteAll(m_mnemonics);
    m_mnemonics.clear();
    clear();
    qDeleteAll(m_toolbarActions);
    m_toolbarActions.clear();
}

bool CCommandBar::InsertToolbar(int toolbarId, const QList<int>& commands, const QStringList& toolTips,
                                const std::function<void(int)>& handler)
{
    const QList<QIcon> pictures = pellix::ui::LoadToolbarResource(toolbarId);
    if (pictures.size() < commands.size()) {
        return false;
    }
    setIconSize(QSize(16, 16));
    for (int i = 0; i < commands.size(); ++i) {
        auto* action = new QAction(pictures.at(i), toolTips.value(i), this);
        action->setToolTip(toolTips.value(i));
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
        }
        // The button shows the title without its '&', so it makes no mnemonic of its own.
        delete m_mnemonics.take(menu);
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
        if (action->menu() != nullptr) {
            menus.append(action->menu());
        }
    }
    return menus;
}
