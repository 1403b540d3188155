#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace pellix {

namespace {

// The fraction of a double has at most 1074 significant decimal places; past them printf writes zeros.
constexpr int kMaxExactDecimals = 1100;
constexpr int kDefaultDecimals = 6; // printf's precision when the one given is negative

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Leading characters that can take part in a number, as bytes; the first other character ends the
// copy, and the byte parsers stop there too.
QByteArray NumberPrefix(const QString& text)
{
    QByteArray bytes;
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (unit >= 0x80) {
            break;
        }
        const char c = static_cast<char>(unit);
        if (!IsBlank(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
            break;
        }
        bytes.append(c);
    }
    return bytes;
}

// Which way a number that does not fit a double went: true when too large, false when too small.
// Only needed far from 1 (beyond 1e308 or below 1e-324), so the position of the first non-zero
// digit and the exponent decide it.
bool IsOverflow(const char* first, const char* last)
{
    const char* p = first;
    qint64 integerDigits = 0;
    for (; p != last && IsDigit(*p); ++p) {
        if (integerDigits > 0 || *p != '0') {
            ++integerDigits;
        }
    }
    qint64 leadingFractionZeros = 0;
    bool seenNonZero = integerDigits > 0;
    if (p != last && *p == '.') {
        for (++p; p != last && IsDigit(*p); ++p) {
            if (!seenNonZero) {
                if (*p == '0') {
                    ++leadingFractionZeros;
                } else {
                    seenNonZero = true;
                }
            }
        }
    }
    qint64 exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        for (; p != last && IsDigit(*p); ++p) {
            exponent = std::min<qint64>(exponent * 10 + (*p - '0'), 1'000'000'000);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    const qint64 magnitude = integerDigits > 0 ? integerDigits - 1 + exponent : -(leadingFractionZeros + 1) + exponent;
    return magnitude >= 0;
}

} // namespace

QByteArray FormatInt(std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray FormatUInt(std::uint64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray FormatFixed(double value, int decimals)
{
    if (std::isnan(value)) {
        return QByteArrayLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QByteArrayLiteral("-inf") : QByteArrayLiteral("inf");
    }
    if (decimals < 0) {
        decimals = kDefaultDecimals;
    }
    const int exact = std::min(decimals, kMaxExactDecimals);
    // Sign, up to 309 integer digits, the point and the decimals.
    QByteArray text(qsizetype(exact) + 320, Qt::Uninitialized);
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, exact);
    if (result.ec != std::errc()) {
        return {}; // cannot happen: the buffer holds the longest form
    }
    text.truncate(result.ptr - text.data());
    if (decimals > exact) {
        text.append(qsizetype(decimals) - exact, '0');
    }
    return text;
}

std::int32_t LeadingInt32(QByteArrayView text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && IsBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const qint64 limit =
        negative ? -qint64(std::numeric_limits<std::int32_t>::min()) : qint64(std::numeric_limits<std::int32_t>::max());
    qint64 magnitude = 0;
    for (; p != end && IsDigit(*p); ++p) {
        magnitude = std::min(magnitude * 10 + (*p - '0'), limit);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t LeadingInt32(const QString& text)
{
    return LeadingInt32(QByteArrayView(NumberPrefix(text)));
}

double LeadingDouble(QByteArrayView text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && IsBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars would also take a second sign, "inf" and "nan".
    if (p == end || !(IsDigit(*p) || *p == '.')) {
        return 0.0;
    }
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) {
        return 0.0;
    }
    if (result.ec == std::errc::result_out_of_range) {
        value = IsOverflow(p, result.ptr) ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

double LeadingDouble(const QString& text)
{
    return LeadingDouble(QByteArrayView(NumberPrefix(text)));
}

} // namespace pellix
