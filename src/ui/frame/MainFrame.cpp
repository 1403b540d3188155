/*
 * Runs the program's single window: it owns the preferences, shows one view at a time and routes
 * commands to it. Create builds the bars and loads the preferences, and has to come before the
 * first switch. A posted or sent switch arrives in event() and ends in OnSwitchView, which retires
 * the old view, passes its data set map on or destroys it, and sets up the new view. Menu and
 * shortcut actions meet in ExecuteCommand. Login, import and synchronisation open message boxes or
 * dialogs that run their own event loops, so m_currentView can change during them.
 */
#include "ui/frame/MainFrame.h"

#include "datamodel/CodeSet.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/PatientSet.h"
#include "datamodel/Preferences.h"
#include "platform/MessageSink.h"
#include "platform/ModificationClock.h"
#include "sync/SyncClient.h"
#include "ui/charges/CodesView.h"
#include "ui/charges/DrillDownView.h"
#include "ui/controls/CommandBar.h"
#include "ui/dialogs/ImportProgressDialog.h"
#include "ui/frame/LaunchFile.h"
#include "ui/frame/LoginView.h"
#include "ui/frame/OtherProgram.h"
#include "ui/frame/WidgetDialogFactory.h"
#include "ui/kit/BaseFormView.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/InputPanel.h"
#include "ui/kit/Md5Digest.h"
#include "ui/kit/WaitCursor.h"
#include "ui/patients/EditPatientView.h"
#include "ui/patients/PatientListView.h"
#include "ui/patients/VoiceRecorder.h"
#include "ui/summaries/HtmlView.h"
#include "ui/summaries/PatientSummaryTextView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// One text per command of the two menus, in menu order: status prompt, then "\n" and the tooltip.
const char* const kTooltipTexts[] = {
    "Undo the last action\nUndo",
    "Cut the selection and put it on the Clipboard\nCut",
    "Copy the selection and put it on the Clipboard\nCopy",
    "Insert Clipboard contents\nPaste",
    "About",
    "Allows you to import data into the program",
    "Specify settings and parameters for the application",
    "Synchronize your data with the server",
    "Exits the application",
};

struct Accelerator
{
    int id;
    QKeySequence keys;
};

} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    pellix::ui::InstallWidgetDialogs();
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("Pellix"));
    // Portrait, twice the handheld's 240 x 320 screen; the layouts stretch.
    resize(480, 640);

    RegisterView(IDD_LOGIN, [] { return new CLoginView; });
    RegisterView(IDD_PATIENTLIST, [] { return new CPatientListView; });
    RegisterView(IDD_CODES, [] { return new CCodesView; });
    RegisterView(IDD_DRILLDOWN, [] { return new CDrillDownView; });
    RegisterView(IDD_EDITPATIENT, [] { return new CEditPatientView; });
    RegisterView(IDD_HTMLVIEW, [] { return new CHtmlView; });
    RegisterView(IDD_SUMMARYTEXT, [] { return new CPatientSummaryTextView; });
}

CMainFrame::~CMainFrame()
{
    // The current view's map goes first, with each of its data sets, while the view still exists.
    if (m_currentView) {
        // The map was given the raw preferences pointer in OnSwitchView, so it has to end before
        // the preferences do.
        std::unique_ptr<CDataSetMap> map = m_currentView->TakeDataSetMap();
        map.reset();
        m_currentView->SetLeaving();
    }
    // Not written here: the preferences were written whenever they changed.
    m_preferences.reset();
    FreeDataManagerCache();
}

bool CMainFrame::Create()
{
    // The command bar marks a finished set-up; a second call would otherwise double the menus and
    // shortcuts.
    if (m_commandBar != nullptr) {
        return true;
    }
    m_tooltips.clear();
    for (const char* text : kTooltipTexts) {
        m_tooltips.append(QString::fromLatin1(text));
    }

    m_viewHost = new QWidget(this);
    m_viewHost->setObjectName(QStringLiteral("viewHost"));
    m_viewLayout = new QVBoxLayout(m_viewHost);
    m_viewLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_viewHost);

    m_commandBar = new CCommandBar(this);
    addToolBar(Qt::BottomToolBarArea, m_commandBar);

    m_editMenu = new QMenu(QStringLiteral("&Edit"), this);
    m_editMenu->setObjectName(QStringLiteral("menuEdit"));
    AddMenuCommand(m_editMenu, QStringLiteral("Undo"), ID_EDIT_UNDO);
    m_editMenu->addSeparator();
    AddMenuCommand(m_editMenu, QStringLiteral("Cut"), ID_EDIT_CUT);
    AddMenuCommand(m_editMenu, QStringLiteral("Copy"), ID_EDIT_COPY);
    AddMenuCommand(m_editMenu, QStringLiteral("Paste"), ID_EDIT_PASTE);
    m_toolsMenu = new QMenu(QStringLiteral("&Tools"), this);
    m_toolsMenu->setObjectName(QStringLiteral("menuTools"));
    AddMenuCommand(m_toolsMenu, QStringLiteral("About Pellix..."), ID_APP_ABOUT);
    AddMenuCommand(m_toolsMenu, QStringLiteral("&Import XML..."), ID_IMPORT_XML);
    AddMenuCommand(m_toolsMenu, QStringLiteral("&Options..."), ID_OPTIONS);
    AddMenuCommand(m_toolsMenu, QStringLiteral("&Synchronize"), ID_SYNCHRONIZE);
    AddMenuCommand(m_toolsMenu, QStringLiteral("Exit"), ID_EXIT);

    // The tooltip texts go to the commands in menu order.
    int next = 0;
    for (QMenu* menu : {m_editMenu, m_toolsMenu}) {
        menu->setToolTipsVisible(true);
        const auto actions = menu->actions();
        for (QAction* action : actions) {
            // Separators use up no text, so `next` counts commands only: Undo takes text 0, Paste
            // 3, About 4 and Exit 8.
            if (action->isSeparator() || next >= m_tooltips.size()) {
                continue;
            }
            const QString& text = m_tooltips.at(next++);
            const qsizetype newline = text.indexOf(u'\n');
            // "Undo the last action\nUndo" gives the status tip "Undo the last action" and the
            // tooltip "Undo"; a text without a newline, such as "About", serves as both.
            action->setStatusTip(newline < 0 ? text : text.left(newline));
            action->setToolTip(newline < 0 ? text : text.mid(newline + 1));
        }
        // The enabled states are worked out each time a menu opens, because they depend on the
        // view shown at that moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    }
    m_commandBar->RegisterMenuBar(IDR_MAINFRAME, {m_editMenu, m_toolsMenu});
    m_commandBar->InsertMenuBar(IDR_MAINFRAME);
    m_commandBar->SetToolTips(m_tooltips);

    // The shortcuts are actions of their own, apart from the menu's. UpdateMenu does not grey
    // them, so ExecuteCommand has to check the enabled state again when one fires.
    const Accelerator accelerators[] = {
        {ID_EDIT_COPY, QKeySequence(Qt::CTRL | Qt::Key_C)},  {ID_FILE_NEW, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {ID_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O)},  {ID_APP_EXIT, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {ID_FILE_SAVE, QKeySequence(Qt::CTRL | Qt::Key_S)},  {ID_OPTIONS, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {ID_EDIT_PASTE, QKeySequence(Qt::CTRL | Qt::Key_V)}, {ID_EDIT_CUT, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {ID_EDIT_UNDO, QKeySequence(Qt::CTRL | Qt::Key_Z)},
    };
    for (const Accelerator& accelerator : accelerators) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("acc%1").arg(accelerator.id));
        action->setData(accelerator.id);
        action->setShortcut(accelerator.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = accelerator.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        addAction(action);
        m_accelerators.insert(id, action);
    }

    LoadPreferences();
    return true;
}

QAction* CMainFrame::AddMenuCommand(QMenu* menu, const QString& text, int id)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QStringLiteral("cmd%1").arg(id));
    // UpdateMenu reads the id back from the action's data to ask whether the command is enabled.
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    m_menuActions.insert(id, action);
    return action;
}

QAction* CMainFrame::FindMenuAction(int id) const
{
    return m_menuActions.value(id, nullptr);
}

QAction* CMainFrame::FindAccelerator(int id) const
{
    return m_accelerators.value(id, nullptr);
}

void CMainFrame::LoadPreferences()
{
    // Made before the file is looked for, so the defaults are in place whether or not a file
    // exists, and SavePreferences has something to write.
    m_preferences = std::make_unique<CPreferences>();
    const QString path = CPreferences::DefaultFilePath();
    if (!QFileInfo::exists(path)) {
        // Start-up goes on with the defaults even when they cannot be written.
        SavePreferences();
    } else {
        m_preferences->LoadFile(path);
    }
    // Changes made from now on are stamped after the last synchronisation, even if the clock was put
    // back since.
    pellix::KeepModificationsAfter(m_preferences->GetLastSyncTime());
}

void CMainFrame::RegisterView(int templateId, ViewFactory factory)
{
    // 0 is refused because OnSwitchView takes it to mean the class of the current view.
    // Registering an id a second time replaces its factory.
    if (templateId != 0 && factory) {
        m_views.insert(templateId, std::move(factory));
    }
}

void CMainFrame::PostSwitchView(int templateId, CDataSetMap* map)
{
    // The event queue owns the event, and the switch runs only after the caller has returned to
    // the event loop. The map pointer is checked on delivery, not here, so a map that has ended by
    // then makes the request void.
    QCoreApplication::postEvent(this, new CSwitchViewEvent(templateId, map));
}

void CMainFrame::SendSwitchView(int templateId, CDataSetMap* map)
{
    // The event can live on the stack because sendEvent returns only after OnSwitchView has run.
    CSwitchViewEvent event(templateId, map);
    QCoreApplication::sendEvent(this, &event);
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == WM_SWITCHVIEW) {
        const auto* request = static_cast<CSwitchViewEvent*>(event);
        OnSwitchView(request->TemplateId(), request->Map());
        return true;
    }
    if (event->type() == WM_LOGINATTEMPT) {
        OnLoginAttempt();
        return true;
    }
    // A changed system setting, such as the input panel's, alters the room for the view, so the
    // view lays itself out again.
    if (event->type() == pellix::ui::SettingChangeEvent()) {
        if (m_currentView) {
            m_currentView->AdjustLayout();
        }
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::focusInEvent(QFocusEvent* event)
{
    QMainWindow::focusInEvent(event);
    // The frame has no use for the keys itself and hands the focus on to the view.
    FocusCurrentView();
}

void CMainFrame::FocusCurrentView()
{
    if (!m_currentView) {
        return;
    }
    QWidget* control = m_currentView->GetFocusControl();
    // A view that names no control keeps the focus where the user left it, as long as that is
    // inside the view.
    if (control == nullptr && m_currentView->isAncestorOf(focusWidget())) {
        return;
    }
    if (control == nullptr) {
        // The first control that Tab would reach.
        const auto children = m_currentView->findChildren<QWidget*>();
        for (QWidget* child : children) {
            // The policy is tested by bit: StrongFocus contains TabFocus and counts, ClickFocus
            // does not. If no child qualifies, the view itself takes the focus.
            if ((child->focusPolicy() & Qt::TabFocus) != 0 && child->isEnabled() && !child->isHidden()) {
                control = child;
                break;
            }
        }
    }
    if (control != nullptr && control->isEnabled()) {
        control->setFocus(Qt::OtherFocusReason);
    } else {
        m_currentView->setFocus();
    }
}

// Replaces the current view. Each check that can refuse the request comes before
// RetireCurrentView, so a refused switch leaves the old view and its map untouched. The result is
// 0 in every case and tells nothing about success.
int CMainFrame::OnSwitchView(int templateId, CDataSetMap* map)
{
    QPointer<CBaseFormView> outgoing = m_currentView;
    // Id 0 asks for a fresh view of the class on screen; with no view on screen it stays 0 and the
    // request is refused below.
    const int classId = templateId == 0 ? (outgoing ? outgoing->GetTemplateId() : 0) : templateId;
    const auto factory = m_views.constFind(classId);
    if (classId == 0 || factory == m_views.constEnd()) {
        return 0;
    }
    // Only the outgoing view's own map can travel; anything else is a stale or foreign pointer.
    if (map != nullptr && (!outgoing || outgoing->PeekDataSetMap() != map)) {
        qWarning("WM_SWITCHVIEW %d ignored: the map handed on is not the current view's", templateId);
        return 0;
    }
    // Built while the old view is still in place, so a factory that returns null costs nothing.
    CBaseFormView* view = (*factory)();
    if (view == nullptr) {
        return 0;
    }
    CWaitCursor wait;

    // From here the map belongs to `noted`. If one was requested, `map` points to this same
    // object, as the check above made sure.
    std::unique_ptr<CDataSetMap> noted = RetireCurrentView();
    if (map == nullptr) {
        noted.reset(); // the map ends here, with every data set in it
    }

    view->setParent(m_viewHost);
    m_viewLayout->addWidget(view);
    m_currentView = view;
    if (noted) {
        view->SetDataSetMap(std::move(noted));
    }
    // Given before OnInitialUpdate, so the view can already use the preferences while it fills
    // itself. Without a map handed on, this is the new view's own map.
    view->GetDataSetMap()->SetPreferences(m_preferences.get());
    view->show();

    // OnInitialUpdate may send a switch itself. Then m_currentView is already another view, and
    // carrying on would put this view's buttons on the bar and move the focus wrongly.
    const QPointer<CBaseFormView> guard = view;
    view->OnInitialUpdate();
    if (!guard || m_currentView != view) {
        return 0; // the view switched away during its own set-up
    }
    if (m_commandBar != nullptr) {
        view->SetupCommandBar(*m_commandBar);
    }
    if (m_viewLayout != nullptr) {
        m_viewLayout->activate();
    }
    view->AdjustLayout();
    // The screen's list takes the keys at once, so the road from screen to screen needs no mouse.
    FocusCurrentView();
    return 0;
}

std::unique_ptr<CDataSetMap> CMainFrame::RetireCurrentView()
{
    QPointer<CBaseFormView> outgoing = m_currentView;
    if (!outgoing) {
        return nullptr;
    }
    // The map is taken out first, so that the deferred deletion of the view does not take the data
    // sets along; the caller decides how long they live.
    std::unique_ptr<CDataSetMap> map = outgoing->TakeDataSetMap();
    m_currentView = nullptr;
    outgoing->SetLeaving();
    // Hidden and disabled, it takes no focus and no input until it is deleted: it may still point
    // into the data sets of its map.
    outgoing->hide();
    outgoing->setEnabled(false);
    m_viewLayout->removeWidget(outgoing);
    // Deleted later, not at once: a sent switch may have come from a method of this very view,
    // which still has to return.
    outgoing->deleteLater();
    return map;
}

int CMainFrame::FirstScreen() const
{
    // With a launch file read, the program opens on the codes instead of the patient list.
    // ReadLaunchData therefore has to run before the login succeeds.
    return pellix::launch::LaunchDataPresent == 1 ? IDD_CODES : IDD_PATIENTLIST;
}

int CMainFrame::OnLoginAttempt()
{
    auto* login = qobject_cast<CLoginView*>(m_currentView.data());
    if (m_quitting || login == nullptr) {
        return 0; // only the login screen logs in, and not once the program is ending
    }
    ++m_loginAttempts;
    const QString stored = m_preferences ? m_preferences->GetUserPassword() : QString();
    // With no password stored, the typed text is not compared; the user gets a reminder and goes
    // on to the first screen.
    if (stored.isEmpty()) {
        pellix::ShowMessage(QStringLiteral("For added security, please set a login password via the options menu."),
                            QStringLiteral("Reminder"), MB_OK);
        PostSwitchView(FirstScreen());
        return 0;
    }
    // The preferences hold a digest, so the typed text is digested before the two are compared.
    // This comes ahead of the count below, so a correct third try still gets in.
    if (pellix::ui::PasswordDigest(login->GetPassword()) == stored) {
        PostSwitchView(FirstScreen());
        return 0;
    }
    // Wrong tries 1 and 2 leave the count at 1 and 2 and may be repeated; the third makes it 3 and
    // ends the program.
    if (m_loginAttempts > 2) {
        pellix::ShowMessage(QStringLiteral("Too many login attempts."), QStringLiteral("Security"),
                            MB_OK | MB_ICONEXCLAMATION);
        // Set before the signal, so that closing the window in answer to it brings no exit
        // question and further commands are refused.
        m_quitting = true;
        login->SetLeaving();
        Q_EMIT QuitRequested(0);
        return 0;
    }
    const QPointer<CLoginView> guard = login; // the message box runs an event loop
    pellix::ShowMessage(QStringLiteral("Incorrect login. Please try again."), QStringLiteral("Security"),
                        MB_OK | MB_ICONEXCLAMATION);
    // The login view may have been deleted or replaced while the message was open.
    if (guard && guard.data() == m_currentView.data()) {
        guard->ResetPassword();
    }
    return 0;
}

bool CMainFrame::IsCommandEnabled(int id)
{
    bool enabled = true;
    // The view decides first: when OnUpdateCommand returns true, its `enabled` counts. A view on
    // its way out is not asked, and the frame's own answer is yes until the program is quitting.
    if (m_currentView && !m_currentView->IsLeaving() && m_currentView->OnUpdateCommand(id, enabled)) {
        return enabled;
    }
    switch (id) {
    default:
        return !m_quitting;
    }
}

void CMainFrame::UpdateMenu(QMenu* menu)
{
    const auto actions = menu->actions();
    for (QAction* action : actions) {
        if (!action->isSeparator()) {
            action->setEnabled(IsCommandEnabled(action->data().toInt()));
        }
    }
}

void CMainFrame::ExecuteCommand(int id)
{
    // Menus, shortcuts and direct callers all pass here, so this check holds even for a command
    // whose menu was never opened.
    if (m_quitting || !IsCommandEnabled(id)) {
        return;
    }
    // The first taker ends the search: a command the view handles never reaches the frame, and one
    // the frame handles never reaches the application.
    if (m_currentView && m_currentView->ExecuteCommand(id)) {
        return;
    }
    if (OnCommand(id)) {
        return;
    }
    if (m_appCommands) {
        m_appCommands(id);
    }
}

bool CMainFrame::OnCommand(int id)
{
    switch (id) {
    case ID_FILE_NEW:  // no view handles it
    case ID_APP_EXIT:  // Ctrl+Q does nothing
    case ID_FILE_OPEN: // no handler anywhere
    case ID_FILE_SAVE:
        // Returning true marks these as handled, so they end here and are not offered to the
        // application's handler.
        return true;
    case ID_EXIT:
        OnExit();
        return true;
    case ID_OPTIONS:
        OnOptions();
        return true;
    case ID_IMPORT_XML:
        OnImportXml();
        return true;
    case ID_SYNCHRONIZE:
        OnSynchronize();
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnExit()
{
    if (ConfirmExit()) {
        // Set before close(), because closeEvent would otherwise ask the same question a second
        // time.
        m_exitConfirmed = true;
        close();
    }
}

bool CMainFrame::ConfirmExit()
{
    return pellix::ShowMessage(QStringLiteral("Are you sure you want to exit?"), QStringLiteral("Please confirm."),
                               MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The window's close button asks what Tools > Exit asks; No keeps everything as it was.
    if (!m_exitConfirmed && !m_quitting && !ConfirmExit()) {
        event->ignore();
        return;
    }
    m_exitConfirmed = true;
    QMainWindow::closeEvent(event);
}

bool CMainFrame::SavePreferences()
{
    const QString path = CPreferences::DefaultFilePath();
    QString reason;
    // The preferences in memory are not rolled back when writing fails; they stay in force for
    // this run.
    if (m_preferences->SaveFile(path, &reason)) {
        return true;
    }
    QString text = QStringLiteral("The settings could not be written to %1.\nThe file is left as it was; the "
                                  "changed settings apply until Pellix is closed.")
                       .arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty()) {
        text += QLatin1Char('\n') + reason;
    }
    pellix::ShowMessage(text, QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CMainFrame::OnOptions()
{
    // The options are reachable only after the login.
    if (qobject_cast<CLoginView*>(m_currentView.data()) != nullptr) {
        return;
    }
    // The dialog works on the frame's own preferences object; the file is written only after OK.
    if (pellix::ui::Dialogs().DoModalOptions(this, *m_preferences) == IDOK) {
        SavePreferences();
    }
}

void CMainFrame::OnImportXml()
{
    CDataSetMap* map = m_currentView ? m_currentView->GetDataSetMap() : nullptr;
    if (map == nullptr) {
        return;
    }
    // The codes go into the current view's map, so the view and the import share one set. A
    // missing set is created and handed to the map, which owns it from then on; `codes` is only
    // borrowed.
    auto* codes = dynamic_cast<CCodeSet*>(map->Lookup(DATASET_CODES));
    if (codes == nullptr) {
        auto created = std::make_unique<CCodeSet>();
        codes = created.get();
        map->Insert(DATASET_CODES, std::move(created));
    }
    int kind = 0;
    // The dialog fills in `kind`, which goes on to the import. Cancelling here or at the file
    // chooser ends the command before the import starts.
    if (pellix::ui::Dialogs().DoModalImport(this, kind) != IDOK) {
        return;
    }
    QString path;
    if (!CCodeSet::ChooseImportFile(path)) {
        return;
    }
    const QString shown = QDir::toNativeSeparators(path);
    const CImportOutcome outcome = CImportProgressDialog::Run(this, *codes, kind, path);
    switch (outcome.result) {
    case CImportOutcome::Result::Imported:
        // Both values go into one arg() call: a "%1" inside a file name is then left alone, where
        // chained calls would replace it.
        pellix::ShowMessage(QStringLiteral("Import successful!\n\n%1 codes were imported from %2.")
                                .arg(QString::number(outcome.codes), shown),
                            QStringLiteral("Success"), MB_OK);
        break;
    case CImportOutcome::Result::Failed:
        pellix::ShowMessage(QStringLiteral("Code import failed.\n\n%1\n%2\n\nThe stored codes are unchanged.")
                                .arg(shown, outcome.error),
                            QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
        break;
    case CImportOutcome::Result::Cancelled:
        pellix::ShowMessage(QStringLiteral("The import was cancelled. The stored codes are unchanged."),
                            QStringLiteral("Info"), MB_OK);
        break;
    // This outcome ends without a message.
    case CImportOutcome::Result::Declined:
        break;
    }
}

void CMainFrame::OnSynchronize()
{
    // A dictation still being written must be finished before anything could upload it.
    CVoiceRecorder::Close();
    // Every patient is read again afterwards: what the screen holds unsaved is stored first, or
    // left on purpose.
    if (m_currentView && !m_currentView->SaveBeforeSynchronize()) {
        return;
    }
    CSyncClient client(m_preferences.get());
    // The client works with copies of server, port and last time; only the new time is taken back
    // after the run.
    client.SetServer(m_preferences->GetSyncServer());
    client.SetPort(m_preferences->GetSyncPort());
    client.SetLastSyncTime(m_preferences->GetLastSyncTime());
    // The patients are read from the database again afterwards. The view that shows one leaves
    // first, so that none keeps a patient across the reload; its map goes with every data set in it.
    RetireCurrentView().reset();
    // No view is on screen while the dialog runs, so m_currentView is null for anything that
    // happens meanwhile.
    pellix::ui::Dialogs().DoModalSync(this, client);
    // A failed run kept the previous time, so storing it always is right.
    m_preferences->SetLastSyncTime(client.GetLastSyncTime());
    SavePreferences();
    // The old view is gone whatever the outcome, so a screen has to be requested by its id; 0
    // would find no current view to repeat.
    PostSwitchView(132);
}

int CMainFrame::ReadLaunchData()
{
    // On success this fills the shared launch data and sets the flag that FirstScreen tests.
    return CLaunchFile::Read();
}

bool CMainFrame::RunOtherProgram()
{
    return pellix::ui::RunOtherProgram(this);
}
