/*
 * Passes an XML file and a sheet to a transform function that is looked up in a separately loaded
 * module. The lookup happens on the first call, and the pointer found is kept for the later ones.
 */
#include "ui/reports/XslTransform.h"

#include "ui/kit/ModuleLoader.h"

namespace {

constexpr char kModuleFile[] = "libpellix_transform.so";

QString g_modulePathForTests;
pellix::ui::TransformFunction g_transform = nullptr;

// Opens the module from beside the program, else from where the build put it; the reason in `why`
// when neither loads.
pellix::ui::TransformFunction LoadTransform(QString& why)
{
    // A success is remembered but a failure is not, so the next call tries to load again.
    if (g_transform != nullptr) {
        return g_transform;
    }
#ifdef PELLIX_TRANSFORM_MODULE
    const QString buildPath = QStringLiteral(PELLIX_TRANSFORM_MODULE);
#else
    const QString buildPath;
#endif
    QString errors;
    // The cast is unchecked: the module's function must have exactly the signature of
    // TransformFunction.
    g_transform = reinterpret_cast<pellix::ui::TransformFunction>(pellix::ui::LoadModuleFunction(
        kModuleFile, g_modulePathForTests, buildPath, pellix::ui::kTransformSymbol, errors));
    if (g_transform == nullptr) {
        why = QStringLiteral("the report module %1 could not be loaded:%2").arg(QLatin1String(kModuleFile), errors);
    }
    return g_transform;
}

} // namespace

namespace pellix::ui {

bool TransformXmlFile(const QString& xmlPath, const QString& xslPath, QString& result, QString& why)
{
    result.clear();
    why.clear();
    const TransformFunction transform = LoadTransform(why);
    return transform != nullptr && transform(xmlPath, xslPath, result, why);
}

void SetTransformModulePathForTests(const QString& path)
{
    // Has an effect until the first successful load; after that the kept pointer is used and the
    // path is no longer read.
    g_modulePathForTests = path;
}

} // namespace pellix::ui
