/*
 * Makes text ready for an XML file and turns element bytes read from one into wide text. The two
 * escapers that produce UTF-8 take one character at a time, drop what IsXmlChar refuses and
 * replace the four markup characters; malformed input is caught by Utf8SequenceLength for bytes
 * and by ForEachCodePoint for UTF-16. DecodeXmlUtf8 goes the other way and checks less, as its
 * input has been through the parser. No function keeps state between calls.
 */
#include "datamodel/XmlText.h"

#include "platform/CodePage.h"

namespace {

bool IsAllowedControl(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D;
}

void AppendEscapedAscii(QByteArray& out, char c)
{
    switch (c) {
    case '&':
        out.append("&amp;");
        break;
    case '<':
        out.append("&lt;");
        break;
    case '>':
        out.append("&gt;");
        break;
    case '"':
        out.append("&quot;");
        break;
    default:
        out.append(c);
    }
}

// The lead byte carries the top bits and each later byte six more: U+20AC becomes E2 82 AC.
// Surrogates are not tested for, so a caller must pass whole code points, as ForEachCodePoint
// delivers them.
void AppendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)));
        out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Calls sink(code point) for each character of the UTF-16 text; unpaired surrogates are skipped.
template <typename Sink> void ForEachCodePoint(const QString& text, Sink sink)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u)) {
            // A pair gives one call and an extra step over its low half: D83D DE00 arrives as
            // U+1F600. The bound is tested first, so a high half at the very end is skipped
            // without reading past the text.
            if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                sink(QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(u)) {
            continue;
        }
        sink(char32_t(u));
    }
}

// Surrogates would pass this test; both callers have already removed them.
bool IsXmlChar(char32_t c)
{
    if (c < 0x20) {
        return IsAllowedControl(c);
    }
    return c != 0xFFFE && c != 0xFFFF;
}

// Length of the well-formed UTF-8 sequence at p (at most `left` bytes), or 0 when malformed.
int Utf8SequenceLength(const unsigned char* p, qsizetype left, char32_t& cp)
{
    // Reads p[0] at once, so `left` must be at least 1; the loop in XmlEscape sees to that.
    const unsigned char b0 = p[0];
    int len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        // Reached by continuation bytes, by C0 and C1, which could only start overlong forms, and
        // by F5 and above, which would exceed U+10FFFF.
        return 0;
    }
    if (left < len) {
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // `min` refuses overlong forms: E0 80 AF would decode to 0x2F, which is below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

} // namespace

QByteArray XmlEscape(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = Utf8SequenceLength(p + i, n - i, cp);
        // Only one byte is skipped on failure, so good text after a cut sequence survives: of E2
        // 82 41 the first two bytes are dropped in turn and the A is kept.
        if (len == 0) {
            ++i; // a stray byte: dropped, the rest is kept
            continue;
        }
        if (IsXmlChar(cp)) {
            if (len == 1) {
                AppendEscapedAscii(out, static_cast<char>(cp));
            } else {
                out.append(reinterpret_cast<const char*>(p + i), len);
            }
        }
        i += len;
    }
    return out;
}

QByteArray XmlEscapeToUtf8(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&out](char32_t c) {
        if (!IsXmlChar(c)) {
            return;
        }
        if (c < 0x80) {
            AppendEscapedAscii(out, static_cast<char>(c));
        } else {
            AppendUtf8(out, c);
        }
    });
    return out;
}

// Goes by UTF-16 unit, which cannot split a pair since none of the four replaced characters is a
// surrogate. Unlike the UTF-8 escapers it drops nothing: control characters and unpaired
// surrogates stay in the result.
QString XmlEscapeWide(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const std::u16string_view reference = XmlReferenceOf(c.unicode());
        if (reference.empty()) {
            out.append(c);
        } else {
            out.append(QStringView(reference));
        }
    }
    return out;
}

QByteArray WideToUtf8(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&out](char32_t c) { AppendUtf8(out, c); });
    return out;
}

QString DecodeXmlUtf8(QByteArrayView utf8)
{
    QString out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b0 = p[i];
        if (b0 == 0) {
            break;
        }
        if (b0 < 0x80) {
            out.append(QChar(char16_t(b0)));
            ++i;
            continue;
        }
        int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
        if (len == 1) {
            // A continuation byte out of place; the parser never hands one over.
            out.append(QChar(QChar::ReplacementCharacter));
            ++i;
            continue;
        }
        if (n - i < len) {
            break;
        }
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        char32_t cp = b0 & (0x7F >> len);
        bool cut = false;
        for (int k = 1; k < len; ++k) {
            if (p[i + k] == 0) {
                cut = true;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cut) {
            break;
        }
        if (cp > 0x10FFFF) {
            out.append(QChar(QChar::ReplacementCharacter));
        } else if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

HRESULT WideToTaskMemString(const QString* text, QByteArray& result, int codePage)
{
    if (text == nullptr) {
        result = QByteArray();
        return S_OK;
    }
    result = pellix::ToCodePage(*text, codePage);
    return S_OK;
}
