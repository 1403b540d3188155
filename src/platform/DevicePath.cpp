#include "platform/DevicePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace pellix {

namespace {

// The components of a device path with "." and ".." resolved, never climbing above the root.
QStringList NormalisedComponents(const QString& windowsPath)
{
    QStringList components;
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (!components.isEmpty()) {
                components.removeLast();
            }
            continue;
        }
        components.append(part);
    }
    return components;
}

// The name of the entry of `folder` that stands for `component`, or an empty string when none does.
QString MatchingEntry(const QString& folder, const QString& component)
{
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QString best;
    for (const QString& entry : entries) {
        if (entry == component) {
            return entry;
        }
        // Plain code-unit order, so the choice does not depend on the user's locale.
        if (entry.compare(component, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best)) {
            best = entry;
        }
    }
    return best;
}

} // namespace

QString DeviceRoot()
{
    QString root = qEnvironmentVariable("PELLIX_DEVICE_ROOT");
    if (root.isEmpty()) {
        root = QDir::homePath() + QLatin1String("/.local/share/pellix");
    }
    return QDir::cleanPath(root);
}

QString DevicePath(const QString& windowsPath)
{
    QString result = DeviceRoot();
    bool folderExists = QFileInfo(result).isDir();
    for (const QString& component : NormalisedComponents(windowsPath)) {
        QString name = component;
        if (folderExists) {
            const QString match = MatchingEntry(result, component);
            if (match.isEmpty()) {
                folderExists = false; // nothing below a missing entry exists either
            } else {
                name = match;
            }
        }
        if (!result.endsWith(QLatin1Char('/'))) {
            result += QLatin1Char('/');
        }
        result += name;
        if (folderExists) {
            folderExists = QFileInfo(result).isDir();
        }
    }
    return result;
}

bool EnsureDeviceFolder(const QString& windowsFolderPath)
{
    const QString folder = DevicePath(windowsFolderPath);
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

} // namespace pellix
