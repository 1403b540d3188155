#pragma once

#include <QtGlobal>

// Settings of the synchronisation kept in the registry file next to those of platform/Settings.h
// (HKEY_LOCAL_MACHINE "\SOFTWARE\KVN\PPC\Pellix").
namespace pellix::settings {

inline constexpr quint32 kDefaultMaxMessageBytes = 64u * 1024u * 1024u;

// "MaxMessageBytes" (dword): the largest server message the socket accepts, without its closing NUL;
// a longer one abandons the connection. Missing or 0 gives kDefaultMaxMessageBytes.
quint32 MaxMessageBytes();

} // namespace pellix::settings
