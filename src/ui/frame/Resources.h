#pragma once

namespace pellix::ui {

// Registers the program's built-in pictures (the static library's resources need it once).
void InitResources();

} // namespace pellix::ui
