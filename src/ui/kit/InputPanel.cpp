/*
 * Keeps the installed panel and the last asked state in globals, and turns a request into a panel
 * call followed by a synchronous notice to the top-level windows.
 */
#include "ui/kit/InputPanel.h"

#include <QApplication>
#include <QWidget>

namespace {

IInputPanel* g_panel = nullptr;
int g_state = 0;

} // namespace

namespace pellix::ui {

void SetInputPanel(IInputPanel* panel)
{
    g_panel = panel;
}

IInputPanel* GetInputPanel()
{
    return g_panel;
}

int InputPanelState()
{
    return g_state;
}

QEvent::Type SettingChangeEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void ShowInputPanel(bool show)
{
    if (g_panel == nullptr) {
        return;
    }
    // Set before the notices go out, so a window handling one already reads the new state.
    g_state = show ? 1 : 0;
    g_panel->SetVisible(show);
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QEvent notice(SettingChangeEvent());
        QCoreApplication::sendEvent(window, &notice);
    }
}

} // namespace pellix::ui
