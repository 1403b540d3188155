#include "ui/reports/XslTransform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

constexpr char kModuleFile[] = "libpellix_transform.so";

QString g_modulePathForTests;
QLibrary* g_module = nullptr; // the loaded module, kept for the rest of the run
pellix::ui::TransformFunction g_transform = nullptr;

// Opens the module from beside the program, else from where the build put it; the reason in `why`
// when neither loads.
pellix::ui::TransformFunction LoadTransform(QString& why)
{
    if (g_transform != nullptr) {
        return g_transform;
    }
    QStringList candidates;
    if (!g_modulePathForTests.isEmpty()) {
        candidates << g_modulePathForTests;
    } else {
        if (QCoreApplication::instance() != nullptr) {
            candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleFile);
        }
#ifdef PELLIX_TRANSFORM_MODULE
        candidates << QStringLiteral(PELLIX_TRANSFORM_MODULE);
#endif
    }
    QString errors;
    for (const QString& path : std::as_const(candidates)) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto* library = new QLibrary(path);
        if (library->load()) {
            if (auto transform =
                    reinterpret_cast<pellix::ui::TransformFunction>(library->resolve(pellix::ui::kTransformSymbol))) {
                g_module = library;
                g_transform = transform;
                return transform;
            }
        }
        errors += QStringLiteral(" ") + library->errorString() + QStringLiteral(";");
        library->unload();
        delete library;
    }
    why = QStringLiteral("the report module %1 could not be loaded:%2")
              .arg(QLatin1String(kModuleFile), errors.isEmpty() ? QStringLiteral(" not found") : errors.chopped(1));
    return nullptr;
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
    g_modulePathForTests = path;
}

} // namespace pellix::ui
