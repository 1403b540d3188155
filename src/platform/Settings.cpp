/*
 * Reads and writes the program's settings as values of one registry key. Each call opens the key
 * anew, so a change in the file is seen by the next read. Most readers turn any failure into a
 * default through ReadString, while DatabasePassword tells a missing value from an unreadable one.
 */
#include "platform/Settings.h"

#include "platform/CodePage.h"
#include "platform/HResult.h"
#include "platform/RegKey.h"

#include <cctype>

namespace pellix::settings {

namespace {

// Settings are short; the capacity only keeps a damaged file from handing out megabytes.
constexpr quint32 kCapacityBytes = 4096;

// A missing key, a wrong type and a text that is too long all give the fallback. The capacity of
// 4096 bytes admits 2047 UTF-16 units, as (2047 + 1) * 2 = 4096.
QString ReadString(const QString& name, const QString& fallback)
{
    CRegKey key;
    if (key.Open(RegHive::LocalMachine, QString::fromUtf16(kKey)) != ERROR_SUCCESS) {
        return fallback;
    }
    QString value;
    if (key.QueryStringValue(name, value, kCapacityBytes) != ERROR_SUCCESS) {
        return fallback;
    }
    return value;
}

} // namespace

QString DatabasePassword()
{
    const QString fallback = QStringLiteral("qorvel");
    CRegKey key;
    if (const std::int32_t result = key.Open(RegHive::LocalMachine, QString::fromUtf16(kKey));
        result != ERROR_SUCCESS) {
        // A missing key counts as a missing value; any other failure to open gives the empty
        // string.
        return result == ERROR_FILE_NOT_FOUND ? fallback : QString();
    }
    QString value;
    const std::int32_t result = key.QueryStringValue(QStringLiteral("DatabasePassword"), value, kCapacityBytes);
    if (result == ERROR_FILE_NOT_FOUND) {
        return fallback;
    }
    return result == ERROR_SUCCESS ? value : QString();
}

QByteArray SyncKey()
{
    const QByteArray hex = ReadString(QStringLiteral("SyncKey"), QString()).trimmed().toLatin1();
    if (hex.size() != 32) {
        return {};
    }
    // fromHex skips characters that are not hex digits, so without this test a mistyped text would
    // give a shorter key instead of none.
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
    }
    return QByteArray::fromHex(hex);
}

QString SyncUser()
{
    return ReadString(QStringLiteral("SyncUser"), QStringLiteral("ANONUSR"));
}

QString SyncPassword()
{
    return ReadString(QStringLiteral("SyncPassword"), QStringLiteral("ANONUSR"));
}

int WireCodePage()
{
    CRegKey key;
    quint32 value = 0;
    // A number that reads well but names an unsupported code page is treated like a missing one.
    if (key.Open(RegHive::LocalMachine, QString::fromUtf16(kKey)) == ERROR_SUCCESS &&
        key.QueryDWORDValue(QStringLiteral("WireCodePage"), value) == ERROR_SUCCESS &&
        IsSupportedCodePage(static_cast<int>(value))) {
        return static_cast<int>(value);
    }
    return CP_WINDOWS_1252;
}

bool SetString(const QString& name, const QString& value)
{
    CRegKey key;
    return key.Create(RegHive::LocalMachine, QString::fromUtf16(kKey)) == ERROR_SUCCESS &&
           key.SetStringValue(name, value) == ERROR_SUCCESS;
}

} // namespace pellix::settings
