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
    pellix::ui::InitResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pellix/128.png")));

    CMessageBoxSink sink;
    CScopedMessageSink installed(&sink);
    RegisterSqlCeDataManagerCreator();

    // The launch tag and path come as bytes; what Qt took for itself is no longer in argv.
    CPellixApp pellix(CLaunchFile::CommandLineFromArguments(argc, argv));
    if (!pellix.InitInstance()) {
        return 1;
    }
    const int code = QApplication::exec();
    return pellix.ExitInstance(code);
}
