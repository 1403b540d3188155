#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string_view>

#include "platform/HResult.h"

// Text conversions of the XML layer. Files are UTF-8 throughout.
//
// What the writers produce is always readable again: characters that XML 1.0 does not allow
// (C0 controls other than tab, line feed and carriage return, U+FFFE, U+FFFF, unpaired
// surrogates, malformed UTF-8) are dropped rather than written raw. Surrogate pairs become
// four-byte sequences.

// Ampersand, less-than, greater-than and double quote replaced by their references; an apostrophe
// and every other character are kept. UTF-8 in, UTF-8 out.
QByteArray XmlEscape(QByteArrayView utf8);

// The same four replacements on wide text, encoded as UTF-8.
QByteArray XmlEscapeToUtf8(const QString& text);

// The same four replacements on wide text; nothing else changes.
QString XmlEscapeWide(const QString& text);
// The reference that replaces `c` among the four, or an empty view.
constexpr std::u16string_view XmlReferenceOf(char16_t c)
{
    switch (c) {
    case u'&':
        return u"&amp;";
    case u'<':
        return u"&lt;";
    case u'>':
        return u"&gt;";
    case u'"':
        return u"&quot;";
    default:
        return {};
    }
}

// Wide text as UTF-8 without escaping (unpaired surrogates are dropped).
QByteArray WideToUtf8(const QString& text);

// UTF-8 element text as wide text. The parser has already resolved references, so none is
// resolved here. A sequence cut short by the end of the text ends the decoding.
QString DecodeXmlUtf8(QByteArrayView utf8);

// Wide text in the device's ANSI code page; a null text gives a null result. Characters the code
// page cannot hold become '?', so the conversion itself cannot fail.
HRESULT WideToTaskMemString(const QString* text, QByteArray& result, int codePage = 1252);
