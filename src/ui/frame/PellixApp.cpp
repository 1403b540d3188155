#include "ui/frame/PellixApp.h"

#include "datamodel/Preferences.h"
#include "platform/MessageSink.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/frame/FileChooser.h"
#include "ui/frame/InstallDir.h"
#include "ui/frame/LaunchFile.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WidgetDialogFactory.h"
#include "ui/kit/AppPaths.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DialogFactory.h"
#include "ui/reports/ReportFile.h"

#include <QCoreApplication>

CPellixApp::CPellixApp(const QByteArray& commandLine, QObject* parent) : QObject(parent), m_commandLine(commandLine)
{
    pellix::ui::InstallWidgetDialogs();
}

CPellixApp::~CPellixApp()
{
    ExitInstance();
}

QString CPellixApp::GetInstallDir()
{
    return pellix::ui::InstallDir();
}

QString CPellixApp::GetGridLayoutPath()
{
    return pellix::ui::GridLayoutPath();
}

QString CPellixApp::GetReportsPath()
{
    return pellix::ui::ReportsPath();
}

bool CPellixApp::InitInstance()
{
    // Sockets and OLE need no set-up here; the profile settings go under the maker's name.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pellix"));

    QString installDir;
    CInstallDir reader;
    if (FAILED(reader.Read(installDir, kInstallDirBytes))) {
        pellix::ShowMessage(QStringLiteral("Invalid startup configuration.\nPlease re-install."),
                            QStringLiteral("Pellix"), MB_OK | MB_ICONWARNING);
        return false;
    }
    pellix::ui::SetInstallDir(installDir);
    // Every grid of the views keeps its layout in this one file.
    CGridListCtrl::SetLayoutFilePath(pellix::ui::GridLayoutPath());
    // Report files hold full patient names: none outlives the program that wrote it.
    pellix::ui::RemoveLeftoverReportFiles();
    pellix::ui::RemoveReportFilesOnSignals();

    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->Create()) {
        m_frame.reset();
        return false;
    }
    // The code import asks for its file through the desktop's open-file dialog.
    m_fileChooser = std::make_unique<CQtFileChooser>(m_frame.get());
    CCodeSet::SetFileChooser(m_fileChooser.get());
    m_frame->SetApplicationCommandHandler([this](int id) {
        if (id == ID_APP_ABOUT) {
            OnAppAbout();
            return true;
        }
        return false;
    });
    connect(
        m_frame.get(), &CMainFrame::QuitRequested, this, [](int code) { QCoreApplication::exit(code); },
        Qt::QueuedConnection);

    pellix::launch::LaunchDataPresent = 0;
    pellix::launch::LaunchPending = 1;
    CLaunchFile::SetCommandLine(m_commandLine);
    CLaunchFile::SetMainWindow(m_frame.get());
    const int launch = CLaunchFile::Read();
    const bool passwordSet = !m_frame->GetPreferences()->GetUserPassword().isEmpty();
    // The charges view straight away only when nobody has to log in first.
    m_frame->PostSwitchView(launch == CLaunchFile::Read_Ok && !passwordSet ? IDD_CODES : IDD_LOGIN);
    m_frame->show();
    m_frame->update();
    return true;
}

int CPellixApp::ExitInstance(int code)
{
    if (m_fileChooser) {
        CCodeSet::SetFileChooser(nullptr);
        m_fileChooser.reset();
    }
    m_frame.reset();
    return code;
}

void CPellixApp::OnAppAbout()
{
    pellix::ui::Dialogs().DoModalAbout(m_frame.get());
}
