/*
 * Keeps the installation folder and two paths built from it as file-wide strings that
 * SetInstallDir replaces together.
 */
#include "ui/kit/AppPaths.h"

namespace {

QString g_installDir;
QString g_gridLayoutPath;
QString g_reportsPath = QStringLiteral("\\Program Files\\Pellix\\Reports\\");

} // namespace

namespace pellix::ui {

QString InstallDir()
{
    return g_installDir;
}

QString GridLayoutPath()
{
    return g_gridLayoutPath;
}

QString ReportsPath()
{
    return g_reportsPath;
}

void SetInstallDir(const QString& installDir)
{
    g_installDir = installDir;
    // Plain joining: "\Apps\Pellix" gives "\Apps\Pellix\GRIDSETUP.INI", so the folder must come
    // without a trailing backslash.
    g_gridLayoutPath = installDir + QStringLiteral("\\GRIDSETUP.INI");
    g_reportsPath = installDir + QStringLiteral("\\Reports\\");
}

} // namespace pellix::ui
