// The text baseline of bench_startup: a bare Qt Widgets window showing one line of text. Any window
// with text pays for the font set-up (fontconfig, the first font file) before it is first shown; the
// empty window does not, the login screen must.
#include "StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CStartupProbe probe;
    application.installEventFilter(&probe);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Password")));
    window.resize(480, 640);
    window.show();
    return QApplication::exec();
}
