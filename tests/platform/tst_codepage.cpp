/*
 * Converts text to bytes and back in Windows-1252, Latin-1, US-ASCII and UTF-8 and compares the
 * results with fixed tables and independent converters. Qt Test runs a slot once for each row that
 * the slot of the same name ending in _data has added, and QFETCH reads the row's columns by name.
 * Windows-1252 is held against a handwritten table and against iconv, UTF-8 against Qt's own
 * codec. The remaining rows pin down the edges: what becomes of characters a code page lacks, of
 * broken surrogates and of malformed UTF-8.
 */
#include "platform/CodePage.h"

#include <QTest>

#include <iconv.h>

namespace {

// Builds a string from raw UTF-16 code units. That lets a row hold a lone surrogate, which
// QString::fromUtf8 would replace, or a NUL, at which a plain literal would end.
QString Units(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t u : units) {
        text.append(QChar(u));
    }
    return text;
}

// glibc's converter, as a second opinion; -1 when it rejects the byte.
int IconvDecode1252(unsigned char byte)
{
    // Naming the byte order in UTF-16LE fixes the layout of the output and keeps iconv from
    // writing a byte order mark in front. A missing converter gives -2, apart from the -1 for a
    // rejected byte, so the caller can skip the test instead of failing it.
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return -2;
    }
    char in[1] = {static_cast<char>(byte)};
    char out[4] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    // iconv moves both pointers and lowers both counts. One UTF-16 unit takes 2 of the 4 output
    // bytes, so outLeft must end at 2.
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Closed before the result is judged, so that both returns below release the descriptor.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || outLeft != 2) {
        return -1;
    }
    // Low byte first. For 0x80 the output is AC 20, giving 0xAC | 0x20 << 8 = 0x20AC. Without the
    // casts to unsigned char a byte from 0x80 up could be sign-extended and spoil the high half.
    return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8);
}

} // namespace

class TestCodePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windows1252HighBlock_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("unicode");

        // Entry i belongs to byte 0x80 + i. The entries given as numbers (0x81, 0x8D, 0x8F, 0x90,
        // 0x9D) have no character in the code page and map to the control character of the same
        // number.
        const char16_t expected[32] = {
            u'€',   0x0081, u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', 0x008D, u'Ž', 0x008F,
            0x0090, u'‘',   u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', 0x009D, u'ž', u'Ÿ',
        };
        for (int i = 0; i < 32; ++i) {
            // Addition binds tighter than <<, so the first column receives the sum 0x80 + i. The
            // rows are named 0x80 to 0x9F.
            QTest::addRow("0x%X", 0x80 + i) << 0x80 + i << static_cast<int>(expected[i]);
        }
    }

    void windows1252HighBlock()
    {
        QFETCH(int, byte);
        QFETCH(int, unicode);
        const QByteArray bytes(1, static_cast<char>(byte));
        const QString text(QChar(static_cast<char16_t>(unicode)));
        QCOMPARE(pellix::FromCodePage(bytes, pellix::CP_WINDOWS_1252), text);
        QCOMPARE(pellix::ToCodePage(text, pellix::CP_WINDOWS_1252), bytes);
    }

    void windows1252AgreesWithIconv()
    {
        // 'A' exists in the code page, so this probe tells whether the converter can be opened at
        // all.
        if (IconvDecode1252('A') == -2) {
            QSKIP("iconv has no CP1252");
        }
        for (int byte = 0; byte < 256; ++byte) {
            const int reference = IconvDecode1252(static_cast<unsigned char>(byte));
            // No code page is passed here or in the encoding below, so this also checks that the
            // default argument of both functions behaves as Windows-1252.
            const QString ours = pellix::FromCodePage(QByteArray(1, static_cast<char>(byte)));
            // Must come before at(0), which needs a character to be there. A failed QCOMPARE
            // leaves the function.
            QCOMPARE(ours.size(), 1);
            if (reference >= 0) {
                QCOMPARE(int(ours.at(0).unicode()), reference);
            } else {
                QCOMPARE(int(ours.at(0).unicode()), byte); // unassigned: the C1 control of the same number
            }
            // The round trip covers the unassigned bytes too: 0x81 becomes U+0081 and has to come
            // back as 0x81.
            QCOMPARE(pellix::ToCodePage(ours), QByteArray(1, static_cast<char>(byte)));
        }
    }

    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("expected");

        using namespace pellix;
        // A surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. It is one character in two
        // code units, with ASCII on both sides to show that the neighbours survive.
        const QString astral = Units({'a', 0xD83D, 0xDE00, 'b'}); // U+1F600
        const QString nul = Units({'a', 0, 'b'});
        // The length is given because QByteArray would otherwise stop at the NUL and hold just
        // "a".
        const QByteArray nulBytes("a\0b", 3);

        // A run of ASCII, then the rest one by one: nothing lost or doubled where the two meet.
        QTest::newRow("ASCII, accent, ASCII utf8")
            << QString::fromUtf8("NAME=\"Zoë Müller\" ") << CP_UTF8 << QByteArray("NAME=\"Zo\xC3\xAB M\xC3\xBCller\" ");
        QTest::newRow("ASCII, accent, ASCII 1252")
            << QString::fromUtf8("NAME=\"Zoë Müller\" ") << CP_WINDOWS_1252 << QByteArray("NAME=\"Zo\xEB M\xFCller\" ");
        QTest::newRow("empty") << QString() << CP_WINDOWS_1252 << QByteArray();
        QTest::newRow("e acute 1252") << QString::fromUtf8("é") << CP_WINDOWS_1252 << QByteArray("\xE9");
        QTest::newRow("e acute utf8") << QString::fromUtf8("é") << CP_UTF8 << QByteArray("\xC3\xA9");
        QTest::newRow("e acute latin1") << QString::fromUtf8("é") << CP_LATIN1 << QByteArray("\xE9");
        // A character that the code page cannot express turns into a single question mark.
        QTest::newRow("e acute ascii") << QString::fromUtf8("é") << CP_US_ASCII << QByteArray("?");
        QTest::newRow("euro 1252") << QString::fromUtf8("€") << CP_WINDOWS_1252 << QByteArray("\x80");
        QTest::newRow("euro utf8") << QString::fromUtf8("€") << CP_UTF8 << QByteArray("\xE2\x82\xAC");
        QTest::newRow("euro latin1") << QString::fromUtf8("€") << CP_LATIN1 << QByteArray("?");
        // In Windows-1252 byte 0x80 means the euro sign, so U+0080 has no byte of its own there.
        // Latin-1 maps U+0080 straight to 0x80, as the next row shows.
        QTest::newRow("U+0080 1252") << Units({0x80}) << CP_WINDOWS_1252 << QByteArray("?");
        QTest::newRow("U+0080 latin1") << Units({0x80}) << CP_LATIN1 << QByteArray("\x80");
        QTest::newRow("U+0100 1252") << Units({0x100}) << CP_WINDOWS_1252 << QByteArray("?");
        QTest::newRow("U+0100 latin1") << Units({0x100}) << CP_LATIN1 << QByteArray("?");
        QTest::newRow("U+0100 utf8") << Units({0x100}) << CP_UTF8 << QByteArray("\xC4\x80");
        // U+FFFF is a noncharacter but not a surrogate, so it is encoded like other three-byte
        // code points and not replaced.
        QTest::newRow("U+FFFF utf8") << Units({0xFFFF}) << CP_UTF8 << QByteArray("\xEF\xBF\xBF");
        // The pair counts as one character and gives one question mark, not two. Halves that do
        // not form a pair are replaced one by one, as the reversed pairs below show.
        QTest::newRow("astral 1252") << astral << CP_WINDOWS_1252 << QByteArray("a?b");
        QTest::newRow("astral latin1") << astral << CP_LATIN1 << QByteArray("a?b");
        QTest::newRow("astral ascii") << astral << CP_US_ASCII << QByteArray("a?b");
        // The literal is split because a hex escape takes all hex digits that follow: "\x80b"
        // would be read as one escape.
        QTest::newRow("astral utf8") << astral << CP_UTF8
                                     << QByteArray("a\xF0\x9F\x98\x80"
                                                   "b");
        QTest::newRow("highest code point utf8")
            << Units({0xDBFF, 0xDFFF}) << CP_UTF8 << QByteArray("\xF4\x8F\xBF\xBF");
        QTest::newRow("lone high 1252") << Units({'a', 0xD800, 'b'}) << CP_WINDOWS_1252 << QByteArray("a?b");
        QTest::newRow("lone high utf8") << Units({'a', 0xD800, 'b'}) << CP_UTF8 << QByteArray("a?b");
        QTest::newRow("lone high at end utf8") << Units({'a', 0xD800}) << CP_UTF8 << QByteArray("a?");
        QTest::newRow("lone low utf8") << Units({0xDC00, 'b'}) << CP_UTF8 << QByteArray("?b");
        QTest::newRow("reversed pair 1252") << Units({0xDE00, 0xD83D}) << CP_WINDOWS_1252 << QByteArray("??");
        QTest::newRow("reversed pair utf8") << Units({0xDE00, 0xD83D}) << CP_UTF8 << QByteArray("??");
        QTest::newRow("NUL 1252") << nul << CP_WINDOWS_1252 << nulBytes;
        QTest::newRow("NUL utf8") << nul << CP_UTF8 << nulBytes;
        QTest::newRow("NUL ascii") << nul << CP_US_ASCII << nulBytes;
        // 437 is none of the code pages named in this table. The result is that of Windows-1252:
        // 0x80 for the euro sign and 0xE9 for the accented letter.
        QTest::newRow("unsupported acts as 1252") << QString::fromUtf8("€é") << 437 << QByteArray("\x80\xE9");
        QTest::newRow("empty") << QString() << CP_UTF8 << QByteArray();
    }

    void encode()
    {
        QFETCH(QString, text);
        QFETCH(int, codePage);
        QFETCH(QByteArray, expected);
        QCOMPARE(pellix::ToCodePage(text, codePage), expected);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("expected");

        using namespace pellix;
        // U+FFFD, the replacement character. The rows below fix how many of them a malformed
        // stretch of bytes yields.
        const char16_t r = 0xFFFD;
        QTest::newRow("e acute 1252") << QByteArray("\xE9") << CP_WINDOWS_1252 << QString::fromUtf8("é");
        QTest::newRow("e acute latin1") << QByteArray("\xE9") << CP_LATIN1 << QString::fromUtf8("é");
        QTest::newRow("e acute ascii") << QByteArray("a\xE9") << CP_US_ASCII << Units({'a', r});
        QTest::newRow("0x80 latin1") << QByteArray("\x80") << CP_LATIN1 << Units({0x80});
        QTest::newRow("0x80 ascii") << QByteArray("\x80") << CP_US_ASCII << Units({r});
        QTest::newRow("utf8 two bytes") << QByteArray("\xC3\xA9") << CP_UTF8 << QString::fromUtf8("é");
        QTest::newRow("utf8 euro") << QByteArray("\xE2\x82\xAC") << CP_UTF8 << QString::fromUtf8("€");
        QTest::newRow("utf8 astral") << QByteArray("\xF0\x9F\x98\x80") << CP_UTF8 << Units({0xD83D, 0xDE00});
        // 0xE9 announces three bytes, but 'z' cannot continue the sequence. The lead byte alone is
        // replaced and 'z' is read afresh.
        QTest::newRow("utf8 lone lead") << QByteArray("\xE9z") << CP_UTF8 << Units({r, 'z'});
        QTest::newRow("utf8 stray continuation") << QByteArray("\x80\xBF") << CP_UTF8 << Units({r, r});
        // E2 82 is a correct beginning of a three-byte sequence, so the two bytes share one
        // replacement.
        QTest::newRow("utf8 truncated at end") << QByteArray("a\xE2\x82") << CP_UTF8 << Units({'a', r});
        QTest::newRow("utf8 truncated mid") << QByteArray("\xE2\x82"
                                                          "A")
                                            << CP_UTF8 << Units({r, 'A'});
        QTest::newRow("utf8 overlong") << QByteArray("\xC0\x80") << CP_UTF8 << Units({r, r});
        // After E0 the second byte must be at least A0, so 80 already breaks the sequence and each
        // of the three bytes is replaced separately. ED A0 and F4 90 in the rows below fail at
        // their second byte in the same way.
        QTest::newRow("utf8 overlong three") << QByteArray("\xE0\x80\x80") << CP_UTF8 << Units({r, r, r});
        QTest::newRow("utf8 encoded surrogate") << QByteArray("\xED\xA0\x80") << CP_UTF8 << Units({r, r, r});
        QTest::newRow("utf8 above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << CP_UTF8 << Units({r, r, r, r});
        QTest::newRow("utf8 0xFF") << QByteArray("\xFF") << CP_UTF8 << Units({r});
        QTest::newRow("NUL utf8") << QByteArray("a\0b", 3) << CP_UTF8 << Units({'a', 0, 'b'});
        QTest::newRow("NUL 1252") << QByteArray("a\0b", 3) << CP_WINDOWS_1252 << Units({'a', 0, 'b'});
        QTest::newRow("unsupported acts as 1252") << QByteArray("\x80\x9F") << 0 << QString::fromUtf8("€Ÿ");
        QTest::newRow("empty") << QByteArray() << CP_UTF8 << QString();
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(QString, expected);
        QCOMPARE(pellix::FromCodePage(bytes, codePage), expected);
    }

    void utf8AgreesWithQt()
    {
        QString all;
        // Steps of 37 sample the whole Unicode range with about 30,000 characters, reaching UTF-8
        // sequences of one to four bytes.
        for (char32_t cp = 1; cp <= 0x10FFFF; cp += 37) {
            // Surrogates are not characters by themselves. They would be replaced when encoded,
            // and the way back could not return the same string.
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                continue;
            }
            all += QString::fromUcs4(&cp, 1);
        }
        QCOMPARE(pellix::ToCodePage(all, pellix::CP_UTF8), all.toUtf8());
        QCOMPARE(pellix::FromCodePage(all.toUtf8(), pellix::CP_UTF8), all);
    }
};

QTEST_APPLESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
