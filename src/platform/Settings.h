#pragma once

#include <QByteArray>
#include <QString>

// Settings that the handheld program had built in, kept in the registry file under
// HKEY_LOCAL_MACHINE "\SOFTWARE\KVN\PPC\Pellix" so that no secret lives in the code. A missing value
// gives the default; nothing here creates the key.
namespace pellix::settings {

inline constexpr char16_t kKey[] = u"\\SOFTWARE\\KVN\\PPC\\Pellix";

// "DatabasePassword": the password of the database file; default "qorvel" when the value is missing.
// Empty when the value is there but does not read (or the file cannot be read): guessing the default
// then would open, or create, the file with a password nobody chose.
QString DatabasePassword();
// "SyncKey": the 16-byte AES key of the synchronisation as 32 hex digits; empty when missing or
// not exactly 32 hex digits (there is no built-in key).
QByteArray SyncKey();
// "SyncUser" and "SyncPassword": the synchronisation login; default "ANONUSR" each.
QString SyncUser();
QString SyncPassword();
// "WireCodePage": the code page of the synchronisation protocol's text; default 1252.
int WireCodePage();

// Writes one string value (creating the key); false when the file cannot be written.
bool SetString(const QString& name, const QString& value);

} // namespace pellix::settings
