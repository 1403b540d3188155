// The program's own start as src/app/main.cpp does it, with the same libraries, up to its first
// shown window (the login screen).
#include "StartupProbe.h"
#include "database/DataManagerCreator.h"
#include "platform/MessageSink.h"
#include "ui/frame/LaunchFile.h"
#include "ui/frame/PellixApp.h"
#include "ui/kit/MessageBoxSink.h"
#include "ui/kit/Resources.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CStartupProbe probe;
    application.installEventFilter(&probe);
    pellix::ui::InitResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pellix/128.png")));

    CMessageBoxSink sink;
    CScopedMessageSink installed(&sink);
    RegisterSqlCeDataManagerCreator();

    CPellixApp pellix(CLaunchFile::CommandLineFromArguments(argc, argv));
    if (!pellix.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
