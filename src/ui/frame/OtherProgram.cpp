#include "ui/frame/OtherProgram.h"

#include "platform/DevicePath.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace {

QString g_testPath;

// While the other program runs the window takes no part: a close request would otherwise end
// Pellix under a program that is about to hand data back to it.
class CCloseBlocker : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace pellix::ui {

void SetOtherProgramPathForTests(const QString& localPath)
{
    g_testPath = localPath;
}

bool RunOtherProgram(QWidget* window)
{
    const QString program =
        g_testPath.isEmpty() ? pellix::DevicePath(QStringLiteral("\\windows\\quenby\\bin\\qdata.exe")) : g_testPath;

    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels); // its output is not ours to buffer

    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });

    process.start();
    if (!process.waitForStarted(-1) || failedToStart) {
        return false;
    }

    const QPointer<QWidget> guard = window;
    const bool wasEnabled = window != nullptr && !window->testAttribute(Qt::WA_Disabled);
    CCloseBlocker blocker;
    if (window != nullptr) {
        window->installEventFilter(&blocker);
        window->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);

    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        // The application is quitting: let the program finish rather than kill it mid-work.
        process.waitForFinished(-1);
    }

    QApplication::restoreOverrideCursor();
    if (guard) {
        guard->removeEventFilter(&blocker);
        guard->setEnabled(wasEnabled);
    }
    return true;
}

} // namespace pellix::ui
