#pragma once

#include "ui/kit/BaseFormView.h"
#include "ui/kit/ViewFrame.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class CCommandBar;
class CDataSetMap;
class CPreferences;
class QAction;
class QMenu;
class QVBoxLayout;

// The one top-level window: the command bar with the "Edit" and "Tools" menus, the preferences and
// the current view. Every change of screen is a WM_SWITCHVIEW to the frame; the frame also checks
// the login password (WM_LOGINATTEMPT).
class CMainFrame : public QMainWindow, public IViewFrame
{
    Q_OBJECT
public:
    using ViewFactory = std::function<CBaseFormView*()>;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the command bar, the menus and accelerators, and loads the preferences file (made with
    // the defaults when missing). False when the frame cannot be used.
    bool Create();

    // The view table: the views the frame can switch to, by dialog-template id.
    void RegisterView(int templateId, ViewFactory factory);
    bool IsViewRegistered(int templateId) const override { return m_views.contains(templateId); }

    // Asks for a switch to the view of the id (0: a new view of the current view's class), handing
    // on `map`, which must be the current view's own, or none. A sent switch runs at once; the
    // outgoing view is deleted later, so the sender may return but must touch nothing more.
    void PostSwitchView(int templateId, CDataSetMap* map = nullptr) override;
    void SendSwitchView(int templateId, CDataSetMap* map = nullptr) override;

    // Routes a command to the current view first, then the frame, then the application; a disabled
    // command is not delivered.
    void ExecuteCommand(int id) override;
    bool IsCommandEnabled(int id);
    // Commands the frame does not handle (the application's About).
    void SetApplicationCommandHandler(std::function<bool(int id)> handler) { m_appCommands = std::move(handler); }

    CBaseFormView* GetCurrentView() const { return m_currentView; }
    CPreferences* GetPreferences() const { return m_preferences.get(); }
    // Writes the preferences file; a failure is shown and keeps the old file.
    bool SavePreferences() override;
    CCommandBar* GetCommandBar() const override { return m_commandBar; }
    int ReadLaunchData() override;
    bool RunOtherProgram() override;
    int GetLoginAttempts() const { return m_loginAttempts; }
    const QStringList& GetTooltipTexts() const { return m_tooltips; }
    // The menu or accelerator action of a command id; null when none.
    QAction* FindMenuAction(int id) const;
    QAction* FindAccelerator(int id) const;
    QMenu* GetEditMenu() const { return m_editMenu; }
    QMenu* GetToolsMenu() const { return m_toolsMenu; }

Q_SIGNALS:
    // The program is to end with the code (too many login attempts).
    void QuitRequested(int code);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int OnSwitchView(int templateId, CDataSetMap* map);
    // Takes the current view off the screen with no successor and hands its map to the caller.
    std::unique_ptr<CDataSetMap> RetireCurrentView();
    int OnLoginAttempt();
    bool OnCommand(int id);
    void OnExit();
    bool ConfirmExit();
    void OnOptions();
    void OnImportXml();
    void OnSynchronize();
    void UpdateMenu(QMenu* menu);
    void FocusCurrentView();
    void LoadPreferences();
    QAction* AddMenuCommand(QMenu* menu, const QString& text, int id);
    int FirstScreen() const;

    CCommandBar* m_commandBar = nullptr;
    QStringList m_tooltips;
    QPointer<CBaseFormView> m_currentView;
    std::unique_ptr<CPreferences> m_preferences;
    int m_loginAttempts = 0;
    bool m_quitting = false;
    bool m_exitConfirmed = false;

    QWidget* m_viewHost = nullptr;
    QVBoxLayout* m_viewLayout = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMap<int, QAction*> m_menuActions;
    QMap<int, QAction*> m_accelerators;
    QMap<int, ViewFactory> m_views;
    std::function<bool(int)> m_appCommands;
};
