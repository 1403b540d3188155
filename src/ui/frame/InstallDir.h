#pragma once

#include "platform/HResult.h"

#include <QString>

#include <cstdint>

class CRegKey;

// Reads the installation folder, a device path, from the registry file.
class CInstallDir
{
public:
    CInstallDir() = default;
    virtual ~CInstallDir() = default;

    // S_OK when "InstallDir" fitted `byteCount` bytes as UTF-16 with its terminator (so 260 bytes
    // hold 129 characters); E_FAIL when the key cannot be opened or the value is missing, not a
    // text or too long. `folder` is left as it was on failure.
    HRESULT Read(QString& folder, std::uint32_t byteCount);
    // Create-or-open of HKEY_LOCAL_MACHINE "\SOFTWARE\KVN\PPC": a missing key is created empty.
    HRESULT OpenKey(CRegKey& key);
};
