#pragma once

#include <QString>

namespace pellix::ui {

// The device paths derived from the installation folder, set by the application's start-up and read
// by the screens (the report sheets, the grid layouts).
QString InstallDir();
// The installation folder followed by "\GRIDSETUP.INI".
QString GridLayoutPath();
// The installation folder followed by "\Reports\"; "\Program Files\Pellix\Reports\" until then.
QString ReportsPath();
// Derives the three from the installation folder.
void SetInstallDir(const QString& installDir);

} // namespace pellix::ui
