#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Number texts without the process locale: what C's printf and atol/atof do in the "C" locale,
// without their undefined behaviour.
namespace pellix {

// "%d" / "%u".
QByteArray FormatInt(std::int64_t value);
QByteArray FormatUInt(std::uint64_t value);

// "%.<decimals>f": correctly rounded, '.' as the decimal point whatever the locale.
QByteArray FormatFixed(double value, int decimals);

// C atol on a 32-bit long: leading white space, an optional sign, the longest run of decimal
// digits; 0 when nothing reads; saturates at the 32-bit limits instead of overflowing.
std::int32_t LeadingInt32(QByteArrayView text);
std::int32_t LeadingInt32(const QString& text);

// C atof: leading white space, an optional sign, digits with an optional fraction and an optional
// exponent (taken only when digits follow it); 0 when nothing reads; +-HUGE_VAL on overflow,
// +-0 or a denormal on underflow. No "inf", "nan" or hexadecimal forms.
double LeadingDouble(QByteArrayView text);
double LeadingDouble(const QString& text);

} // namespace pellix
