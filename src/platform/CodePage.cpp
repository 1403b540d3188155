/*
 * Converts between QString and bytes in Windows-1252, UTF-8, Latin-1 or US-ASCII. Both directions
 * first replace an unsupported code page number by Windows-1252, so neither reports an error.
 * Encoding copies the leading ASCII, then takes one character at a time through AppendUtf8 or
 * EncodeUnit; decoding hands UTF-8 to DecodeUtf8 and maps the other pages one byte to one
 * character. What has no counterpart becomes '?' when encoding and U+FFFD when decoding.
 */
#include "platform/CodePage.h"

#include <array>
#include <cstdint>

namespace pellix {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 for the bytes 0x80-0x9F. The five bytes Windows leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control of the same number, both ways, as Windows does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for one BMP character, or -1 when the code page has none.
int EncodeUnit(char16_t c, int codePage)
{
    // Only Windows-1252 goes past this switch: ToCodePage has replaced unsupported numbers and
    // handles UTF-8 itself.
    switch (codePage) {
    case CP_US_ASCII:
        return c < 0x80 ? c : -1;
    case CP_LATIN1:
        return c < 0x100 ? c : -1;
    default:
        break;
    }
    // Outside 0x80-0x9F the byte equals the code point. Characters U+0080 to U+009F must go
    // through the table: U+0081 is found there, but U+0085 is not and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
        return c;
    }
    // The position in the table gives the byte: U+2122 stands at index 25, so it becomes 0x99.
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// Expects no surrogates; ToCodePage joins pairs and filters out single halves before calling.
void AppendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes UTF-8; every maximal ill-formed subsequence becomes one U+FFFD (the Unicode recommendation),
// so overlong forms, encoded surrogates and values above U+10FFFF never get through.
QString DecodeUtf8(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out.append(QChar(lead));
            ++i;
            continue;
        }
        int length = 0;
        // Bounds for the second byte only; later bytes take the full 80-BF. Four lead bytes narrow
        // them, which makes a range check on the finished code point unnecessary.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            // E0 followed by less than A0 would be an overlong form, and ED followed by more than
            // 9F a surrogate: ED A0 80 would give U+D800.
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            // In the same way F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would give
            // U+110000, past the last code point.
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            out.append(QChar(kReplacement));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool valid = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) {
                valid = false;
                break;
            }
            const auto b = static_cast<std::uint8_t>(bytes[j]);
            const std::uint8_t min = k == 1 ? low : 0x80;
            const std::uint8_t max = k == 1 ? high : 0xBF;
            if (b < min || b > max) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // j is at least i + 1 here, so the loop moves on even after a failure. E2 82 41 stops with
        // j at 41 and gives one U+FFFD, then A.
        if (!valid) {
            out.append(QChar(kReplacement));
            i = j; // the bytes read so far form the ill-formed part; the offending byte starts anew
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
        i = j;
    }
    return out;
}

} // namespace

bool IsSupportedCodePage(int codePage)
{
    return codePage == CP_WINDOWS_1252 || codePage == CP_UTF8 || codePage == CP_LATIN1 || codePage == CP_US_ASCII;
}

QByteArray ToCodePage(const QString& text, int codePage)
{
    if (!IsSupportedCodePage(codePage)) {
        codePage = CP_WINDOWS_1252;
    }
    const qsizetype n = text.size();
    const QChar* chars = text.constData();
    // ASCII is the same byte in every supported code page: the leading run of it is copied at once.
    QByteArray out(n, Qt::Uninitialized);
    qsizetype i = 0;
    for (char* bytes = out.data(); i < n && chars[i].unicode() < 0x80; ++i) {
        bytes[i] = static_cast<char>(chars[i].unicode());
    }
    // The buffer was made n bytes long without being filled. Cutting it to the copied run lets the
    // appends below follow directly, with no uninitialized bytes between.
    out.truncate(i);
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // A pair is one character, so it yields a single '?' where the code page cannot hold it.
        // The second half is stepped over here.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            const char16_t next = text.at(i + 1).unicode();
            ++i;
            if (codePage == CP_UTF8) {
                AppendUtf8(out, QChar::surrogateToUcs4(c, next));
            } else {
                out.append('?');
            }
            continue;
        }
        // An unpaired half becomes '?' even in UTF-8, whereas WideToUtf8 in the XML layer drops
        // it.
        if (QChar::isSurrogate(c)) {
            out.append('?');
            continue;
        }
        if (codePage == CP_UTF8) {
            AppendUtf8(out, c);
            continue;
        }
        const int byte = EncodeUnit(c, codePage);
        out.append(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

QString FromCodePage(QByteArrayView bytes, int codePage)
{
    if (!IsSupportedCodePage(codePage)) {
        codePage = CP_WINDOWS_1252;
    }
    if (codePage == CP_UTF8) {
        return DecodeUtf8(bytes);
    }
    QString out;
    out.resize(bytes.size());
    QChar* data = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Made unsigned first: where char is signed, a byte such as 0x80 would be negative and
        // fail the range tests below.
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        char16_t c = b;
        if (codePage == CP_US_ASCII && b >= 0x80) {
            c = kReplacement;
        } else if (codePage == CP_WINDOWS_1252 && b >= 0x80 && b < 0xA0) {
            // Byte 0x80 takes entry 0, U+20AC. Bytes that reach neither branch keep their number
            // as the code point.
            c = kWindows1252High[b - 0x80];
        }
        data[i] = QChar(c);
    }
    return out;
}

} // namespace pellix
