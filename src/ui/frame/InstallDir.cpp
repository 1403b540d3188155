/*
 * Fetches the "InstallDir" text from the registry: Read opens the key through OpenKey, queries the
 * value and closes the key again, turning each error into E_FAIL.
 */
#include "ui/frame/InstallDir.h"

#include "platform/RegKey.h"

HRESULT CInstallDir::OpenKey(CRegKey& key)
{
    return key.Create(RegHive::LocalMachine, QStringLiteral("\\SOFTWARE\\KVN\\PPC")) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CInstallDir::Read(QString& folder, std::uint32_t byteCount)
{
    CRegKey key;
    if (FAILED(OpenKey(key))) {
        return E_FAIL;
    }
    const std::int32_t error = key.QueryStringValue(QStringLiteral("InstallDir"), folder, byteCount);
    key.Close();
    return error == ERROR_SUCCESS ? S_OK : E_FAIL;
}
