#pragma once

#include <QString>

namespace pellix::ui {

// Opens a module of the program (a shared library built beside it) and finds one of its functions.
// The module is looked for at `testPath` when that is set, else beside the program, else at
// `buildPath` (where the build put it; may be empty). A module that loads stays loaded for the rest
// of the run, since what it made may live as long. Null, with the reasons in `why`, when none loads.
using ModuleFunction = void (*)();
ModuleFunction LoadModuleFunction(const char* fileName, const QString& testPath, const QString& buildPath,
                                  const char* symbol, QString& why);

} // namespace pellix::ui
