/*
 * Reads the size limit for a server message from the registry and falls back to the built-in 64
 * MiB when the value cannot be read or is 0.
 */
#include "sync/SyncSettings.h"

#include "platform/HResult.h"
#include "platform/RegKey.h"
#include "platform/Settings.h"

namespace pellix::settings {

quint32 MaxMessageBytes()
{
    CRegKey key;
    quint32 value = 0;
    if (key.Open(RegHive::LocalMachine, QString::fromUtf16(kKey)) == ERROR_SUCCESS &&
        key.QueryDWORDValue(QStringLiteral("MaxMessageBytes"), value) == ERROR_SUCCESS && value != 0) {
        return value;
    }
    return kDefaultMaxMessageBytes;
}

} // namespace pellix::settings
