/*
 * Checks number formatting and the reading of a number at the start of a text, with results that
 * must not depend on the process locale. Formatting is compared with snprintf, on chosen edge
 * cases and on random doubles. Reading is checked through the overloads for QString and for bytes,
 * including saturation, overflow, underflow and exact rounding. Doubles read back are compared bit
 * by bit, so neither a neighbouring value nor a zero of the wrong sign passes. The last test
 * repeats a sample under a locale that uses a decimal comma.
 */
#include "platform/Numbers.h"
#include "support/ScopedCommaLocale.h"

#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// glibc's printf in the "C" locale, the reference for FormatFixed.
QByteArray CFixed(double value, int decimals)
{
    // Called with no buffer, snprintf just returns the length. No fixed size would be a good
    // guess: 1e300 with 3 places takes 305 characters. The extra byte in the buffer is for the
    // terminating NUL, which the returned array leaves out.
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return QByteArray(buffer.data(), length);
}

QByteArray Hex(double value)
{
    // Hexadecimal notation shows the stored value exactly, so two doubles that look alike in
    // decimal can be told apart in a failure message.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// Same value and same sign of zero.
bool Same(double a, double b)
{
    // With == the two zeros would be equal, and the rows on negative underflow could not check
    // their sign.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

// Takes 64 random bits as a double, which spreads the values over all exponents instead of one
// numeric range. About one pattern in 2048 is an infinity or a NaN and is drawn again, so the loop
// hardly ever runs twice.
double RandomFiniteDouble(QRandomGenerator& random)
{
    for (;;) {
        const double value = std::bit_cast<double>(random.generate64());
        if (std::isfinite(value)) {
            return value;
        }
    }
}

} // namespace

class TestNumbers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // snprintf follows the process locale, so the reference texts need the "C" locale to be
    // written with a decimal point.
    void initTestCase() { QVERIFY(std::setlocale(LC_ALL, "C")); }

    void formatInt_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0") << qint64(0) << QByteArray("0");
        QTest::newRow("-42") << qint64(-42) << QByteArray("-42");
        // The magnitude of the minimum is one more than the maximum, so it cannot be negated
        // within qint64.
        QTest::newRow("min") << std::numeric_limits<qint64>::min() << QByteArray("-9223372036854775808");
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << QByteArray("9223372036854775807");
    }

    void formatInt()
    {
        QFETCH(qint64, value);
        QFETCH(QByteArray, text);
        QCOMPARE(pellix::FormatInt(value), text);
        // Values from zero up must give the same text through the unsigned function; negative ones
        // have no unsigned counterpart.
        if (value >= 0) {
            QCOMPARE(pellix::FormatUInt(static_cast<quint64>(value)), text);
        }
    }

    // All 64 bits set is 2^64 - 1, beyond the range of qint64.
    void formatUIntMax() { QCOMPARE(pellix::FormatUInt(~quint64(0)), QByteArray("18446744073709551615")); }

    void formatFixedMatchesC_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");

        // These halves are exact in binary and therefore real ties. They go to the even neighbour:
        // 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again.
        QTest::newRow("0.5 to even 0") << 0.5 << 0;
        QTest::newRow("1.5 to even 2") << 1.5 << 0;
        QTest::newRow("2.5 to even 2") << 2.5 << 0;
        QTest::newRow("-2.5") << -2.5 << 0;
        // Also exact ties: 0.125 gives 0.12 and 0.375 gives 0.38.
        QTest::newRow("0.125 tie") << 0.125 << 2;
        QTest::newRow("0.375 tie") << 0.375 << 2;
        // The double nearest to 2.675 lies slightly below it, so this is no tie and the text is
        // 2.67. In the same way 1.005 gives 1.00.
        QTest::newRow("2.675 below the tie") << 2.675 << 2;
        QTest::newRow("1.005 below the tie") << 1.005 << 2;
        QTest::newRow("-0") << -0.0 << 2;
        QTest::newRow("-0, no decimals") << -0.0 << 0;
        // The digits vanish but the sign stays, giving -0.000.
        QTest::newRow("tiny negative rounds to -0") << -1e-9 << 3;
        QTest::newRow("0") << 0.0 << 6;
        // Past the precision of a double, the digits of the stored binary value appear: after the
        // leading 1 come zeros up to the 17th place, then 5551115 and so on.
        QTest::newRow("0.1 to 30 places") << 0.1 << 30;
        QTest::newRow("1e300") << 1e300 << 0;
        QTest::newRow("1e300, 3 places") << 1e300 << 3;
        QTest::newRow("max") << std::numeric_limits<double>::max() << 2;
        QTest::newRow("-max") << -std::numeric_limits<double>::max() << 0;
        // This value is 2^-1074. Its first nonzero digit is in place 324 and its last in place
        // 1074. So 330 places round within the digits, 1074 places show them all, and 1200 places
        // add 126 zeros.
        QTest::newRow("smallest denormal") << std::numeric_limits<double>::denorm_min() << 330;
        QTest::newRow("smallest denormal, all digits") << std::numeric_limits<double>::denorm_min() << 1074;
        QTest::newRow("smallest denormal, past all digits") << std::numeric_limits<double>::denorm_min() << 1200;
        QTest::newRow("largest denormal") << std::nextafter(std::numeric_limits<double>::min(), 0.0) << 320;
        QTest::newRow("denormal, 2 places") << -std::numeric_limits<double>::denorm_min() << 2;
        QTest::newRow("day number, 11 places") << 45000.123456789012 << 11;
        QTest::newRow("negative day number") << -1.25 << 11;
        QTest::newRow("2^53 + 2") << 9007199254740994.0 << 1;
        // C treats a negative precision as if none had been given, which means 6 places: 1.500000.
        QTest::newRow("negative precision means 6") << 1.5 << -1;
        // The stored value lies just above the tie, so the carry runs through all the nines and
        // gives 1000.000. In the next row 9.5 is a tie and goes to the even 10. Both texts gain a
        // digit before the point.
        QTest::newRow("999.9995 carries") << 999.9995 << 3;
        QTest::newRow("9.5 carries a digit") << 9.5 << 0;
    }

    void formatFixedMatchesC()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QCOMPARE(pellix::FormatFixed(value, decimals), CFixed(value, decimals));
    }

    void formatFixedMatchesCOnRandomDoubles()
    {
        // A fixed seed repeats the same values in each run, so a failure can be reproduced.
        QRandomGenerator random(20240611);
        for (int i = 0; i < 4000; ++i) {
            double value = 0;
            int decimals = 0;
            switch (i % 4) {
            case 0: // any bit pattern: huge, tiny and denormal values
                value = RandomFiniteDouble(random);
                decimals = random.bounded(0, 40);
                break;
            case 1: // amounts and ties in the last place
                // Thousandths from -2000.000 to 1999.999 with 0 to 3 places. With 2 places, an
                // amount ending in 5 lies at or very near a tie.
                value = static_cast<double>(random.bounded(-2000000, 2000000)) / 1000.0;
                decimals = random.bounded(0, 4);
                break;
            case 2: // exact halves: ties to even
                // With divisor 2^k the value has exactly k + 1 decimals, the last being 5, so
                // rounding to k places is a true tie. For example (0 + 0.5) / 4 = 0.125 gives 0.12
                // with 2 places. The divisor and the number of places are drawn separately, so
                // other roundings occur too.
                value = (static_cast<double>(random.bounded(-100000, 100000)) + 0.5) / (1 << random.bounded(0, 8));
                decimals = random.bounded(0, 8);
                break;
            default: // day numbers as the XML files write them
                // generateDouble returns at least 0 and less than 1, which spreads the value
                // between the two limits. With 11 places the text can have 18 digits, more than
                // the 17 that identify a double.
                value = -657434.0 + random.generateDouble() * (2958466.0 + 657434.0);
                decimals = 11;
                break;
            }
            const QByteArray expected = CFixed(value, decimals);
            const QByteArray actual = pellix::FormatFixed(value, decimals);
            // Compared by hand so that the message can name the exact input and the number of
            // decimals, which a plain QCOMPARE in a loop would not show.
            if (actual != expected) {
                QFAIL(qPrintable(QStringLiteral("%1 with %2 decimals: got %3, C gives %4")
                                     .arg(QString::fromLatin1(Hex(value)))
                                     .arg(decimals)
                                     .arg(QString::fromLatin1(actual), QString::fromLatin1(expected))));
            }
        }
    }

    void formatFixedNonFinite_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        // These values are kept out of the comparison with C because glibc writes a NaN with the
        // sign bit set as "-nan". Here a NaN has no sign in its text, while an infinity keeps its
        // own.
        QTest::newRow("inf") << kInf << QByteArray("inf");
        QTest::newRow("-inf") << -kInf << QByteArray("-inf");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QByteArray("nan");
        QTest::newRow("negative nan") << -std::numeric_limits<double>::quiet_NaN() << QByteArray("nan");
    }

    void formatFixedNonFinite()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(pellix::FormatFixed(value, 2), text);
    }

    // Each row runs through both overloads: the bytes are the UTF-8 of the text, and characters
    // outside ASCII stop both the same way.
    void leadingInt32_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");

        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("blanks only") << QStringLiteral(" \t\n") << 0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0;
        QTest::newRow("plain") << QStringLiteral("42") << 42;
        // Skips space, tab, newline, vertical tab, form feed and carriage return, accepts one
        // sign, then reads digits up to the first other character.
        QTest::newRow("all six blanks, sign, tail") << QStringLiteral(" \t\n\v\f\r-17xyz") << -17;
        QTest::newRow("plus") << QStringLiteral("+5") << 5;
        // After one sign a digit must follow. Neither a second sign nor a blank will do, and
        // without digits the result is 0.
        QTest::newRow("two signs") << QStringLiteral("+-5") << 0;
        QTest::newRow("blank after sign") << QStringLiteral("- 5") << 0;
        QTest::newRow("leading zeros") << QStringLiteral("0042") << 42;
        QTest::newRow("stops at the point") << QStringLiteral("12.9") << 12;
        QTest::newRow("no exponent") << QStringLiteral("1e5") << 1;
        // Reading stops at the x, so what counts is the 0 before it.
        QTest::newRow("no hex") << QStringLiteral("0x1A") << 0;
        QTest::newRow("max") << QStringLiteral("2147483647") << 2147483647;
        // A result out of range is held at the limit. Wrapping around would turn this value into
        // the smallest int.
        QTest::newRow("max + 1 saturates") << QStringLiteral("2147483648") << 2147483647;
        // The negative limit is one larger in magnitude than the positive one, so this value is
        // still exact and not saturated.
        QTest::newRow("min exact") << QStringLiteral("-2147483648") << std::numeric_limits<int>::min();
        QTest::newRow("min - 1 saturates") << QStringLiteral("-2147483649") << std::numeric_limits<int>::min();
        // The digits exceed a 64-bit integer as well, so a wider accumulator alone would not be
        // enough to notice the overflow.
        QTest::newRow("far past int64") << QStringLiteral("99999999999999999999999999") << 2147483647;
        QTest::newRow("far past int64, negative")
            << QStringLiteral("-99999999999999999999999999") << std::numeric_limits<int>::min();
        // Leading zeros add nothing to the value, so a long text is no sign of overflow. The row
        // below has the same length but does overflow.
        QTest::newRow("very long zeros") << QString(5000, u'0') + QStringLiteral("7") << 7;
        QTest::newRow("very long digits") << QString(5000, u'9') << 2147483647;
        QTest::newRow("NUL ends the text") << QStringLiteral("1") + QChar(0) + QStringLiteral("2") << 1;
        QTest::newRow("NUL before") << QChar(0) + QStringLiteral("5") << 0;
        QTest::newRow("no-break space is no blank") << QStringLiteral("\u00a05") << 0;
        QTest::newRow("ideographic space is no blank") << QStringLiteral("\u30005") << 0;
        // A decimal digit to Unicode, but reading accepts just 0 to 9.
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0665") << 0;
        QTest::newRow("stops at a fullwidth digit") << QStringLiteral("12\uff13") << 12;
        QTest::newRow("minus sign U+2212 is no sign") << QStringLiteral("\u22125") << 0;
    }

    void leadingInt32()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(pellix::LeadingInt32(text), value);
        const QByteArray bytes = text.toUtf8();
        // Wrapping the array in a view selects the overload for bytes. The array is a named
        // variable so that it outlives the view.
        QCOMPARE(pellix::LeadingInt32(QByteArrayView(bytes)), value);
    }

    void leadingDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");

        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("blanks only") << QStringLiteral("  ") << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0.0;
        QTest::newRow("plain") << QStringLiteral("1.5") << 1.5;
        QTest::newRow("all six blanks, sign, tail") << QStringLiteral(" \t\n\v\f\r-2.25x") << -2.25;
        QTest::newRow("plus") << QStringLiteral("+3") << 3.0;
        // The sign is kept on zero, and the bitwise comparison tells it from 0.0.
        QTest::newRow("minus zero") << QStringLiteral("-0") << -0.0;
        QTest::newRow("leading point") << QStringLiteral(".5") << 0.5;
        QTest::newRow("trailing point") << QStringLiteral("5.") << 5.0;
        QTest::newRow("point only") << QStringLiteral(".") << 0.0;
        // A point needs a digit on at least one side. Without one there is no number at all, and
        // the result is plain 0.0 despite the minus.
        QTest::newRow("no digits around the point") << QStringLiteral("-.e1") << 0.0;
        // The e belongs to the number only if digits follow it, directly or after one sign.
        // Otherwise the number ends before the e and is 1.
        QTest::newRow("exponent without digits") << QStringLiteral("1e") << 1.0;
        QTest::newRow("exponent sign without digits") << QStringLiteral("1e+") << 1.0;
        QTest::newRow("exponent minus without digits") << QStringLiteral("1e-x") << 1.0;
        QTest::newRow("blank inside the exponent") << QStringLiteral("1e 5") << 1.0;
        QTest::newRow("exponent") << QStringLiteral("1e5") << 1e5;
        QTest::newRow("capital, negative exponent") << QStringLiteral("1E-2") << 0.01;
        QTest::newRow("fraction and exponent") << QStringLiteral("1.5e+3") << 1500.0;
        QTest::newRow("point then exponent") << QStringLiteral("2.e2") << 200.0;
        QTest::newRow("stops after the exponent") << QStringLiteral("2e0x5") << 2.0;
        QTest::newRow("comma ends it") << QStringLiteral("1,5") << 1.0;
        QTest::newRow("two signs") << QStringLiteral("+-1") << 0.0;
        QTest::newRow("double minus") << QStringLiteral("--1") << 0.0;
        // strtod would accept this word, and likewise "nan" and the hexadecimal form below. Here
        // they are treated as text without a leading decimal number.
        QTest::newRow("no inf") << QStringLiteral("inf") << 0.0;
        QTest::newRow("no signed infinity") << QStringLiteral("-infinity") << 0.0;
        QTest::newRow("no nan") << QStringLiteral("nan") << 0.0;
        QTest::newRow("no hex") << QStringLiteral("0x1p3") << 0.0;
        QTest::newRow("0.1 correctly rounded") << QStringLiteral("0.1") << 0.1;
        QTest::newRow("max") << QStringLiteral("1.7976931348623157e308") << std::numeric_limits<double>::max();
        // The largest double is about 1.79769313486231571e308 and the rounding limit above it
        // about 1.79769313486231581e308. This text lies beyond that limit and becomes infinity,
        // while the row above rounds to the maximum.
        QTest::newRow("overflow just past max") << QStringLiteral("1.7976931348623159e308") << kInf;
        QTest::newRow("overflow") << QStringLiteral("1e400") << kInf;
        QTest::newRow("overflow, negative") << QStringLiteral("-1e400") << -kInf;
        QTest::newRow("overflow, long integer") << QString(400, u'9') << kInf;
        // The exponent itself does not fit an integer type, so collecting its digits must not wrap
        // around to some small or negative number.
        QTest::newRow("overflow, huge exponent") << QStringLiteral("1e99999999999999999999999") << kInf;
        // 0.0001e313 is 1e309. The zeros after the point have to be set off against the exponent
        // before overflow can be judged.
        QTest::newRow("overflow, leading fraction zeros") << QStringLiteral("0.0001e313") << kInf;
        QTest::newRow("underflow") << QStringLiteral("1e-400") << 0.0;
        QTest::newRow("underflow, negative") << QStringLiteral("-1e-400") << -0.0;
        // Underflow gives a zero that keeps the sign of the text.
        QTest::newRow("underflow, huge exponent") << QStringLiteral("-123e-99999999999999999999999") << -0.0;
        // 300 ones are about 1.1e299, which leaves about 1.1e-401, far below the smallest
        // denormal.
        QTest::newRow("underflow, long integer") << QString(300, u'1') + QStringLiteral("e-700") << 0.0;
        // With no nonzero digit the value is zero whatever the exponent, so a huge exponent must
        // not lead to infinity or NaN.
        QTest::newRow("zero with huge exponent") << QStringLiteral("0e99999999999") << 0.0;
        QTest::newRow("smallest denormal")
            << QStringLiteral("4.9406564584124654e-324") << std::numeric_limits<double>::denorm_min();
        // Half the smallest denormal is about 2.47032822920623272e-324. The text ending in 28 is
        // above that and rounds up to the denormal; the one ending in 27 is below and rounds to
        // zero.
        QTest::newRow("half the smallest denormal and a bit")
            << QStringLiteral("2.4703282292062328e-324") << std::numeric_limits<double>::denorm_min();
        QTest::newRow("below half the smallest denormal") << QStringLiteral("2.4703282292062327e-324") << 0.0;
        QTest::newRow("largest denormal")
            << QStringLiteral("2.2250738585072011e-308") << std::nextafter(std::numeric_limits<double>::min(), 0.0);
        // The 1 stands in place 401 after the point, so the value is 1e-401 times 1e400, which is
        // 0.1. Neither the length of the text nor the exponent alone says anything about its size.
        QTest::newRow("long fraction of zeros")
            << QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1e400") << 0.1;
        QTest::newRow("long integer of zeros")
            << QStringLiteral("1") + QString(400, u'0') + QStringLiteral("e-400") << 1.0;
        // Above 2^53 doubles are 2 apart, so this integer lies exactly between two of them and
        // goes to the even one, 2^53.
        QTest::newRow("2^53 + 1 ties to even") << QStringLiteral("9007199254740993") << 9007199254740992.0;
        // The 1 a thousand places after the point breaks the tie upwards. A reader that drops far
        // digits has to remember that one of them was not zero.
        QTest::newRow("2^53 + 1 and a far digit rounds up")
            << QStringLiteral("9007199254740993.") + QString(1000, u'0') + QStringLiteral("1") << 9007199254740994.0;
        QTest::newRow("1 and a far digit") << QStringLiteral("1.") + QString(800, u'0') + QStringLiteral("1") << 1.0;
        QTest::newRow("NUL ends the text") << QStringLiteral("1.5") + QChar(0) + QStringLiteral("5") << 1.5;
        QTest::newRow("no-break space is no blank") << QStringLiteral("\u00a01") << 0.0;
        QTest::newRow("stops at an Arabic-Indic digit") << QStringLiteral("1.\u0665") << 1.0;
        QTest::newRow("stops at a middle dot") << QStringLiteral("1\u00b75") << 1.0;
    }

    void leadingDouble()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const double fromText = pellix::LeadingDouble(text);
        // QCOMPARE on doubles allows a small relative difference and would let a wrongly rounded
        // last bit pass, hence the comparison by bits.
        QVERIFY2(Same(fromText, value), Hex(fromText).constData());
        const QByteArray bytes = text.toUtf8();
        const double fromBytes = pellix::LeadingDouble(QByteArrayView(bytes));
        QVERIFY2(Same(fromBytes, value), Hex(fromBytes).constData());
    }

    // 17 significant digits give every double back exactly; random decimal texts agree with Qt's
    // own correctly rounded parser.
    void leadingDoubleOnRandomTexts()
    {
        QRandomGenerator random(77);
        for (int i = 0; i < 3000; ++i) {
            const double value = RandomFiniteDouble(random);
            // The longest text has a sign, 17 digits, a point and an exponent such as e-308: 24
            // characters and the NUL.
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", value);
            // The view ends at the terminating NUL, not at the end of the buffer.
            const double parsed = pellix::LeadingDouble(QByteArrayView(text));
            if (!Same(parsed, value)) {
                QFAIL(qPrintable(
                    QStringLiteral("%1 read as %2").arg(QString::fromLatin1(text), QString::fromLatin1(Hex(parsed)))));
            }
        }
        for (int i = 0; i < 3000; ++i) {
            // The first digit is 1 to 9, so the value is never zero. Up to 29 more digits follow,
            // well beyond what a double can hold.
            QByteArray text = QByteArray::number(random.bounded(1, 10));
            const int digits = random.bounded(0, 30);
            for (int d = 0; d < digits; ++d) {
                text.append(static_cast<char>('0' + random.bounded(0, 10)));
            }
            // The position starts at 1 and may be the end of the text, so there is always a digit
            // before the point but not always one after it, as in "7.".
            text.insert(random.bounded(1, int(text.size()) + 1), '.');
            // With at least one nonzero digit before the point, the smallest possible value is
            // 1e-300, which keeps these texts clear of the denormal range.
            text.append('e').append(QByteArray::number(random.bounded(-300, 280)));
            bool ok = false;
            const double expected = text.toDouble(&ok);
            // Makes sure the reference itself is a valid result before anything is compared with
            // it.
            QVERIFY(ok);
            const double parsed = pellix::LeadingDouble(QByteArrayView(text));
            if (!Same(parsed, expected)) {
                QFAIL(qPrintable(QStringLiteral("%1 read as %2, expected %3")
                                     .arg(QString::fromLatin1(text), QString::fromLatin1(Hex(parsed)),
                                          QString::fromLatin1(Hex(expected)))));
            }
        }
    }

    // A comma-decimal process locale changes printf but none of our texts or readings.
    void ignoresTheProcessLocale()
    {
        const QList<double> values{1.5, -1234.5678, 0.125, 1e300, 45000.123456789};
        const QList<QByteArray> texts{"1.5", "-1234.5678", "  .5e3", "1,5", "12abc", "2147483648"};
        // The reference results are collected before the locale is switched, while the "C" locale
        // from initTestCase is in effect.
        QList<QByteArray> formatted;
        for (const double v : values) {
            formatted.append(pellix::FormatFixed(v, 3));
        }
        QList<double> read;
        QList<int> readInts;
        for (const QByteArray& t : texts) {
            read.append(pellix::LeadingDouble(QByteArrayView(t)));
            readInts.append(pellix::LeadingInt32(QByteArrayView(t)));
        }

        const ScopedCommaLocale locale;
        if (!locale.IsActive()) {
            QSKIP("no de_DE.UTF-8 locale, neither built nor installed");
        }

        char proof[16];
        // Proves that the switch has taken effect: printf now writes a comma. Without this, the
        // comparisons below could pass in the "C" locale and show nothing.
        std::snprintf(proof, sizeof proof, "%.1f", 1.5);
        QCOMPARE(QByteArray(proof), QByteArray("1,5"));

        for (qsizetype i = 0; i < values.size(); ++i) {
            QCOMPARE(pellix::FormatFixed(values[i], 3), formatted[i]);
        }
        // A literal expectation, so that the test does not rest solely on comparing the functions
        // with their own earlier results. The two checks at the end do the same for reading.
        QCOMPARE(pellix::FormatFixed(1.5, 1), QByteArray("1.5"));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QVERIFY(Same(pellix::LeadingDouble(QByteArrayView(texts[i])), read[i]));
            QVERIFY(Same(pellix::LeadingDouble(QString::fromLatin1(texts[i])), read[i]));
            QCOMPARE(pellix::LeadingInt32(QByteArrayView(texts[i])), readInts[i]);
        }
        // The comma is now the locale's decimal separator, yet it still ends the number, so 1 is
        // read and not 1.5.
        QVERIFY(Same(pellix::LeadingDouble(QByteArrayView("1,5")), 1.0));
        QVERIFY(Same(pellix::LeadingDouble(QByteArrayView("1.5")), 1.5));
    }
};

QTEST_APPLESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
