// The baseline of bench_startup: a bare Qt Widgets window, shown.
#include "StartupProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CStartupProbe probe;
    application.installEventFilter(&probe);
    QWidget window;
    window.resize(480, 640);
    window.show();
    return QApplication::exec();
}
