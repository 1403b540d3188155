#include "ui/kit/ModuleLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <memory>
#include <vector>

namespace {

// The loaded modules, never destroyed: a QLibrary must not be torn down after Qt's own library
// registry at exit. Held here so that the leak checker sees them kept.
std::vector<QLibrary*>* const g_modules = new std::vector<QLibrary*>;

} // namespace

namespace pellix::ui {

ModuleFunction LoadModuleFunction(const char* fileName, const QString& testPath, const QString& buildPath,
                                  const char* symbol, QString& why)
{
    QStringList candidates;
    if (!testPath.isEmpty()) {
        candidates << testPath;
    } else {
        if (QCoreApplication::instance() != nullptr) {
            candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(fileName);
        }
        if (!buildPath.isEmpty()) {
            candidates << buildPath;
        }
    }
    QString errors;
    for (const QString& path : std::as_const(candidates)) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto library = std::make_unique<QLibrary>(path);
        if (library->load()) {
            if (const QFunctionPointer function = library->resolve(symbol)) {
                g_modules->push_back(library.release());
                return function;
            }
        }
        errors += QLatin1Char(' ') + library->errorString() + QLatin1Char(';');
        library->unload();
    }
    why = errors.isEmpty() ? QStringLiteral(" not found") : errors.chopped(1);
    return nullptr;
}

} // namespace pellix::ui
