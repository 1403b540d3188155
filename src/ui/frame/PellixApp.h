#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CMainFrame;
class CQtFileChooser;

// The application object: start-up, the paths derived from the installation folder, About.
class CPellixApp : public QObject
{
    Q_OBJECT
public:
    // The raw bytes of the command line after the program name.
    explicit CPellixApp(const QByteArray& commandLine, QObject* parent = nullptr);
    ~CPellixApp() override;

    // True when start-up completed and the event loop may run; false to end the program (the user
    // has been told why).
    bool InitInstance();
    // Destroys the frame (and with it the current view's data sets); returns `code`.
    int ExitInstance(int code = 0);
    void OnAppAbout();

    CMainFrame* GetMainFrame() const { return m_frame.get(); }

    // Device paths, set by a successful start-up.
    static QString GetInstallDir();
    // The installation folder followed by "\GRIDSETUP.INI".
    static QString GetGridLayoutPath();
    // The installation folder followed by "\Reports\"; "\Program Files\Pellix\Reports\" until then.
    static QString GetReportsPath();

    // Bytes offered for the installation folder: its UTF-16 text with the terminator, so at most
    // 129 characters.
    static constexpr quint32 kInstallDirBytes = 260;

private:
    QByteArray m_commandLine;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CQtFileChooser> m_fileChooser;
};
