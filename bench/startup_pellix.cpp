// The program's own start: this file is built together with src/app/main.cpp, with the same
// libraries, and only adds the probe that ends the process at its first shown window (the login
// screen). So the benchmark always times the start the program really makes.
#include "StartupProbe.h"

#include <QCoreApplication>

namespace {

void InstallProbe()
{
    static CStartupProbe probe;
    QCoreApplication::instance()->installEventFilter(&probe);
}

} // namespace

// Runs as soon as main() has made the application object, before anything else of the start.
Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
