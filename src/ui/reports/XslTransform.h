#pragma once

#include <QString>

namespace pellix::ui {

// Applies an XSL sheet to an XML file (both local paths) with libxslt and gives the resulting text.
// Neither file may reach anything else: no DTD or external entity is loaded, no network is used, and
// the sheet may not read other files (document(), imports), write files or create folders. False
// with the reason in `why` when a file does not load or the sheet does not apply.
// The transform lives in the module libpellix_transform.so (libxml2 and libxslt are only mapped
// once a report is shown), opened on the first call from beside the program, else from where the
// build put it; without it every call fails, saying so in `why`.
bool TransformXmlFile(const QString& xmlPath, const QString& xslPath, QString& result, QString& why);

// The module's one entry point, exported under kTransformSymbol; the same contract as above.
using TransformFunction = bool (*)(const QString& xmlPath, const QString& xslPath, QString& result, QString& why);
inline constexpr char kTransformSymbol[] = "pellix_transform_xml_file";

// Tests: the module file to open instead of the usual places (an empty path restores them).
void SetTransformModulePathForTests(const QString& path);

} // namespace pellix::ui
