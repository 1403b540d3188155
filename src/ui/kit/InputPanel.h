#pragma once

#include <QEvent>

// The handheld's soft input panel. A desktop has none, so by default nothing is installed and
// ShowInputPanel does nothing; a platform with an on-screen keyboard installs one.
class IInputPanel
{
public:
    virtual ~IInputPanel() = default;
    virtual void SetVisible(bool show) = 0;
};

namespace pellix::ui {

// Not owned; null removes it.
void SetInputPanel(IInputPanel* panel);
IInputPanel* GetInputPanel();

// Raises or lowers the panel and has the frame lay the current view out again; without a panel it
// does nothing.
void ShowInputPanel(bool show);
// 1 after the panel was last asked up, 0 after it was asked down.
int InputPanelState();

// The settings-change notice sent to every top-level window after the panel moved.
QEvent::Type SettingChangeEvent();

} // namespace pellix::ui
