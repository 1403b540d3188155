#pragma once

#include <QString>

class QWidget;

namespace pellix::ui {

// Runs the other vendor's program "\windows\quenby\bin\qdata.exe" with no arguments and no shell,
// and waits for it to end, however long that takes. Meanwhile `window` is disabled, refuses to close
// and shows the wait cursor; the event loop keeps running so it stays painted. True when the program
// ran and ended (whatever its exit code); false, with nothing shown and nothing changed, when it
// could not be started.
bool RunOtherProgram(QWidget* window);

// Runs this file instead; empty restores the device path.
void SetOtherProgramPathForTests(const QString& localPath);

} // namespace pellix::ui
