#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Byte texts of the wire and of other programs' files in a chosen code page.
namespace pellix {

constexpr int CP_WINDOWS_1252 = 1252, CP_UTF8 = 65001, CP_LATIN1 = 28591, CP_US_ASCII = 20127;

bool IsSupportedCodePage(int codePage);

// Characters the code page cannot hold become '?', one per character (a surrogate pair gives one
// '?'); lone surrogates become '?' in every code page, UTF-8 included. Unsupported code pages act as
// Windows-1252.
QByteArray ToCodePage(const QString& text, int codePage = CP_WINDOWS_1252);

// Bytes the code page does not define (invalid UTF-8, US-ASCII above 0x7F) become U+FFFD.
QString FromCodePage(QByteArrayView bytes, int codePage = CP_WINDOWS_1252);

} // namespace pellix
