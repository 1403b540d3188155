#pragma once

#include <QString>

namespace pellix::ui {

// Applies an XSL sheet to an XML file (both local paths) with libxslt and gives the resulting text.
// Neither file may reach anything else: no DTD or external entity is loaded, no network is used, and
// the sheet may not read other files (document(), imports), write files or create folders. False
// with the reason in `why` when a file does not load or the sheet does not apply.
bool TransformXmlFile(const QString& xmlPath, const QString& xslPath, QString& result, QString& why);

} // namespace pellix::ui
