/*
 * Pins down how CIniFile parses, edits and writes INI text, mostly by comparing bytes. The usual
 * path is to write raw bytes to a file, load it, perhaps make one change through the API, save,
 * and compare the saved file with the expected bytes. Smaller tests call the static text helpers
 * directly, and the last ones make loads and saves fail. The tests share one temporary folder and
 * reuse file names in it, so each test writes its input again before loading and relies on nothing
 * left by an earlier one.
 */
#include "support/FileBytes.h"
#include "support/ScopedCommaLocale.h"
#include "support/ScopedFileSizeLimit.h"
#include "ui/controls/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Counts OnLoaded calls, so a test can tell a load that finished from one that failed. The counter
// is not reset between loads: expected values add up over the life of the object.
class CCountingIniFile : public CIniFile
{
public:
    void OnLoaded() override { ++m_loaded; }
    int m_loaded = 0;
};

} // namespace

// Qt Test runs the private slots as tests. The helpers stand under plain "private", which keeps
// the runner from taking them for tests.
class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // The folder and all files in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Writes the bytes to a fresh file and loads it.
    bool LoadBytes(CIniFile& ini, const QByteArray& bytes)
    {
        const QString path = Path(u"input.ini"_s);
        // Load returns an int, with 1 for success, so it is compared with 1. The write comes
        // first, and if it fails nothing is loaded.
        return WriteAll(path, bytes) && ini.Load(path) == 1;
    }

    QByteArray SaveBytes(CIniFile& ini)
    {
        const QString path = Path(u"output.ini"_s);
        // Without the removal, a save that reported success but wrote nothing could pass on bytes
        // left by an earlier call.
        QFile::remove(path);
        // A failed save gives a marker text, because an empty array is a valid result: a file
        // without sections saves as zero bytes.
        return ini.Save(path) == 1 ? ReadAll(path) : QByteArray("<save failed>");
    }

private Q_SLOTS:
    // If this check fails, Qt Test runs none of the tests, which would all fail for want of a
    // folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A file loaded and saved again, byte for byte.
    void roundTrip_data()
    {
        // "saved" is the normal form of "input": comments and blank lines are gone, each line ends
        // in a single line feed, and each entry is written as key=value, even where the key is
        // empty.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("saved");

        // These lengths are chosen around the longest piece read at once, 1999 characters: "k="
        // and 1997 letters fill one piece exactly, and 501 more make a line of 2500.
        const QByteArray v1997(1997, 'v');
        const QByteArray v501(501, 'v');
        const QByteArray long1999 = "k=" + QByteArray(1997, 'w');
        const QByteArray n150(150, 'N');
        const QByteArray k150(150, 'k');
        const QByteArray x150(150, 'x');

        QTest::newRow("two sections (the Part)") << "[A]\nx=1\n[B]\ny=2\n"_ba
                                                 << "[A]\nx=1\n[B]\ny=2\n"_ba;
        QTest::newRow("comment before the header is not written") << ";note\n[A]\nx=1\n"_ba
                                                                  << "[A]\nx=1\n"_ba;
        QTest::newRow("blanks before and after the header (the Part)") << "   [S]   \nk=v\n"_ba
                                                                       << "[S]\nk=v\n"_ba;
        QTest::newRow("text around the brackets ignored") << "junk [S] more\nk=v\n"_ba
                                                          << "[S]\nk=v\n"_ba;
        // Without a closing bracket the name runs to the end of the line, and the save adds the
        // bracket.
        QTest::newRow("header without ]") << "[Open\nk=v\n"_ba
                                          << "[Open]\nk=v\n"_ba;
        // The bracket decides before anything else: "x[B]y" does not become an entry of A but
        // opens section B, leaving A empty. An empty section is still written.
        QTest::newRow("any line with [ is a header") << "[A]\nx[B]y\nk=v\n"_ba
                                                     << "[A]\n[B]\nk=v\n"_ba;
        QTest::newRow("empty name") << "[]\nk=v\n"_ba
                                    << "[]\nk=v\n"_ba;
        QTest::newRow("comments and blank lines") << "\n;top\n\n[A]\n\n;c1\nx=1\n\n\n;c2\n;c3\ny=2\n\n;end\n"_ba
                                                  << "[A]\nx=1\ny=2\n"_ba;
        // A semicolon starts a comment only in the first column. With blanks before it, the whole
        // line, blanks included, becomes the value of an entry with an empty key.
        QTest::newRow("comment line indented is an entry") << "[A]\n  ;c\n"_ba
                                                           << "[A]\n=  ;c\n"_ba;
        // A line without "=" is kept as a value with an empty key, which is why the save puts "="
        // in front of it.
        QTest::newRow("line without =") << "[A]\nhello world\n"_ba
                                        << "[A]\n=hello world\n"_ba;
        QTest::newRow("value holding =") << "[A]\na=b=c\n"_ba
                                         << "[A]\na=b=c\n"_ba;
        QTest::newRow("empty key and value") << "[A]\n=\nk=\n"_ba
                                             << "[A]\n=\nk=\n"_ba;
        QTest::newRow("blanks around = kept") << "[A]\n a = 1\n"_ba
                                              << "[A]\n a = 1\n"_ba;
        // Entries met before any header are held back, then placed ahead of the first section's
        // own entries: a and b come before c.
        QTest::newRow("entries before the first header go to the first section") << "a=1\nb=2\n[S]\nc=3\n[T]\nd=4\n"_ba
                                                                                 << "[S]\na=1\nb=2\nc=3\n[T]\nd=4\n"_ba;
        // Loading does not merge sections of the same name: both stay, in file order, each with
        // its own entries.
        QTest::newRow("duplicate sections both kept") << "[A]\nx=1\n[B]\n[A]\nx=2\n"_ba
                                                      << "[A]\nx=1\n[B]\n[A]\nx=2\n"_ba;
        QTest::newRow("CRLF line ends") << "[A]\r\nx=1\r\n\r\n;c\r\n[B]\r\ny=2\r\n"_ba
                                        << "[A]\nx=1\n[B]\ny=2\n"_ba;
        QTest::newRow("mixed line ends") << "[A]\r\nx=1\ny=2\r\n"_ba
                                         << "[A]\nx=1\ny=2\n"_ba;
        // A carriage return is dropped at the end of a line only; between other characters it is
        // part of the value.
        QTest::newRow("CR inside a line kept") << "[A]\nx=a\rb\n"_ba
                                               << "[A]\nx=a\rb\n"_ba;
        QTest::newRow("last line without line end") << "[A]\nx=1"_ba
                                                    << "[A]\nx=1\n"_ba;
        QTest::newRow("last line without line end, CR") << "[A]\nx=1\r"_ba
                                                        << "[A]\nx=1\n"_ba;
        // Entries held back for the first header have no section to go to when none follows, so
        // nothing is written.
        QTest::newRow("no header: no sections") << "x=1\ny=2\n"_ba
                                                << ""_ba;
        QTest::newRow("comments only") << ";a\n;b\n\n"_ba
                                       << ""_ba;
        QTest::newRow("empty file") << ""_ba
                                    << ""_ba;
        // Only the spaces at the end go: "y = 2 " keeps the blanks around its "=".
        QTest::newRow("trailing spaces trimmed") << "[A]   \nx=1   \ny = 2 \n"_ba
                                                 << "[A]\nx=1\ny = 2\n"_ba;
        // Trimming takes spaces, not tabs, so the tab stays part of the value.
        QTest::newRow("trailing tab kept") << "[A]\nx=1\t\n"_ba
                                           << "[A]\nx=1\t\n"_ba;
        QTest::newRow("blank-only line is a blank line") << "[A]\n   \nx=1\n"_ba
                                                         << "[A]\nx=1\n"_ba;
        QTest::newRow("UTF-8 text") << "[Größe]\nBreite €=1\n"_ba
                                    << "[Größe]\nBreite €=1\n"_ba;
        QTest::newRow("UTF-8 byte-order mark dropped") << "\xEF\xBB\xBF[A]\nx=1\n"_ba
                                                       << "[A]\nx=1\n"_ba;
        QTest::newRow("names, keys and values beyond 99 characters kept whole")
            << "[" + n150 + "]\n" + k150 + "=" + x150 + "\n"
            << "[" + n150 + "]\n" + k150 + "=" + x150 + "\n";
        // The first piece is "k=" and 1997 letters, 1999 characters in all. The other 501 are then
        // read as a line of their own, which has no "=" and so becomes an entry with an empty key.
        QTest::newRow("line of 2500 characters read in two pieces") << "[A]\nk=" + v1997 + v501 + "\n"
                                                                    << "[A]\nk=" + v1997 + "\n=" + v501 + "\n";
        // The text fills the piece exactly, so its line feed is read alone. That counts as a blank
        // line and must not add an entry between k and z.
        QTest::newRow("line of 1999 characters, then its line feed alone") << "[A]\n" + long1999 + "\nz=1\n"
                                                                           << "[A]\n" + long1999 + "\nz=1\n";
        // A piece of 1999 characters would end inside the pair of U+1F600: the piece ends before it.
        QTest::newRow("long line not cut inside a surrogate pair")
            << "[A]\nk=" + QByteArray(1996, 'a') + "\xF0\x9F\x98\x80" + "b\n"
            << "[A]\nk=" + QByteArray(1996, 'a') + "\n=\xF0\x9F\x98\x80" + "b\n";
        // The same keys stand in a different order in the Order and Visible sections, so the row
        // also shows that entries are not sorted.
        QTest::newRow("the grid layout file")
            << "[PATIENT_GRID]\nStretch=0\n[PATIENT_GRIDWidths]\nFirst Name=75\nPatient Name=115\n"
               "[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n[PATIENT_GRIDVisible]\nPatient Name=1\n"
               "First Name=1\n"_ba
            << "[PATIENT_GRID]\nStretch=0\n[PATIENT_GRIDWidths]\nFirst Name=75\nPatient Name=115\n"
               "[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n[PATIENT_GRIDVisible]\nPatient Name=1\n"
               "First Name=1\n"_ba;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, saved);
        // Saved over the file it was read from: the old content is replaced, not added to.
        const QString path = Path(u"roundtrip.ini"_s);
        QVERIFY(WriteAll(path, input));
        CIniFile ini;
        QCOMPARE(ini.Load(path), 1);
        for (int s = 0; s < ini.GetSectionCount(); ++s) {
            // Whatever comes from a file has state StateRead; the other states come from later
            // changes through the API.
            QCOMPARE(ini.GetSectionState(s), CIniFile::StateRead);
            for (int e = 0; e < ini.GetKeyCount(s); ++e) {
                QCOMPARE(ini.GetKeyState(s, e), CIniFile::StateRead);
            }
        }
        QCOMPARE(ini.Save(path), 1);
        QCOMPARE(ReadAll(path), saved);
        // A successful load and save leave no error text behind.
        QVERIFY(ini.LastError().isEmpty());
        // What was saved reads back to itself.
        CIniFile again;
        QCOMPARE(again.Load(path), 1);
        // The normal form has to be stable. For example "hello world" is saved as "=hello world",
        // and reading that must give the same entry again, not one that gains a second "=".
        QCOMPARE(SaveBytes(again), saved);
    }

    void structure()
    {
        CIniFile ini;
        // The input mixes an entry before the first header, an empty section, a repeated name and
        // a line without "=", so that each index below has one special case to show.
        QVERIFY(LoadBytes(ini, "a=0\n[A]\nx=1\n[B]\n[A]\nx=2\nline\n"_ba));
        QCOMPARE(ini.GetSectionCount(), 3);
        QCOMPARE(ini.GetSectionName(0), u"A"_s);
        QCOMPARE(ini.GetSectionName(1), u"B"_s);
        QCOMPARE(ini.GetSectionName(2), u"A"_s);
        // A lookup by name gives the first match, so the second A, at index 2, can be reached only
        // by its index. Case matters, and -1 means not found.
        QCOMPARE(ini.FindSection(u"A"_s), 0);
        QCOMPARE(ini.FindSection(u"B"_s), 1);
        QCOMPARE(ini.FindSection(u"a"_s), -1);
        // The early entry a=0 counts as the first of section 0, which moves x to index 1.
        QCOMPARE(ini.GetKeyCount(0), 2);
        QCOMPARE(ini.GetKeyName(0, 0), u"a"_s);
        QCOMPARE(ini.GetKeyValue(0, 1), u"1"_s);
        QCOMPARE(ini.GetKeyCount(1), 0);
        QCOMPARE(ini.GetKeyName(2, 1), QString());
        QCOMPARE(ini.GetKeyValue(2, 1), u"line"_s);
        // An empty name finds the entry made from a line without "=".
        QCOMPARE(ini.FindKey(2, QString()), 1);
        QCOMPARE(ini.FindKey(0, u"x"_s), 1);
        QCOMPARE(ini.FindKey(1, u"x"_s), -1);
        // A section index that does not exist gives "not found", just like a missing key.
        QCOMPARE(ini.FindKey(7, u"x"_s), -1);
        QCOMPARE(ini.ReadInt(u"A"_s, u"x"_s, -1), 1); // the first section of the name
        QCOMPARE(ini.GetSectionName(3), QString());
        // A wrong section index gives -1, which keeps it apart from an empty section, whose count
        // is 0. Names and values asked for with a wrong index come back empty.
        QCOMPARE(ini.GetKeyCount(-1), -1);
        QCOMPARE(ini.GetKeyValue(0, 9), QString());
        // A file may hold two sections of one name, but AddSection refuses to make a second.
        QVERIFY(!ini.AddSection(u"A"_s, QString()));

        ini.Clear();
        QCOMPARE(ini.GetSectionCount(), 0);
        // An object without sections still saves successfully, as an empty file.
        QCOMPARE(SaveBytes(ini), QByteArray());
    }

    // The comment a section (entry -1) or an entry has after a load.
    void comments_data()
    {
        // The expected texts hold a backslash and the letter n as two characters, not a line feed;
        // the source doubles the backslash for that.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("comment");

        QTest::newRow("one line before a header is kept as it is") << ";note\n[A]\n"_ba << 0 << -1 << u";note"_s;
        // With several lines, the first semicolon is dropped and each later line gets \n in front
        // of its own semicolon.
        QTest::newRow("two lines before a header") << ";a\n;b\n[A]\n"_ba << 0 << -1 << u"a\\n;b"_s;
        // A blank line adds nothing to a section's comment, whereas in an entry's comment it is
        // kept as \n.
        QTest::newRow("blank line does not end a section comment") << ";a\n\n[A]\n"_ba << 0 << -1 << u";a"_s;
        // The comment was meant for whatever came next, and the entry k used it up, so A gets
        // none.
        QTest::newRow("an entry line ends a section comment") << ";a\nk=v\n[A]\n"_ba << 0 << -1 << QString();
        QTest::newRow("entry before the first header keeps its comment") << ";a\nk=v\n[A]\n"_ba << 0 << 0 << u";a"_s;
        // Until the next line is known, a comment could belong to an entry or a section. The
        // header settles it: B takes the comment, and the next row shows that B's first entry does
        // not get it as well.
        QTest::newRow("comment after an entry goes to the next section")
            << "[A]\nx=1\n;c\n[B]\ny=2\n"_ba << 1 << -1 << u";c"_s;
        QTest::newRow("a header ends an entry comment") << "[A]\nx=1\n;c\n[B]\ny=2\n"_ba << 1 << 0 << QString();
        QTest::newRow("second section without comment") << ";a\n[A]\n[B]\n"_ba << 1 << -1 << QString();
        QTest::newRow("entry comment") << "[A]\n;c\nx=1\n"_ba << 0 << 0 << u";c"_s;
        QTest::newRow("entry comment of two lines") << "[A]\n;c1\n;c2\nx=1\n"_ba << 0 << 0 << u"c1\\n;c2"_s;
        // The comment and the blank line together make ";c" plus a line feed, which is no longer a
        // single line, so the first semicolon goes.
        QTest::newRow("entry comment and a blank line") << "[A]\n;c\n\nx=1\n"_ba << 0 << 0 << u"c\\n"_s;
        QTest::newRow("blank line before a comment") << "[A]\n\n;c\nx=1\n"_ba << 0 << 0 << u"\\n;c"_s;
        // A single line feed flattens to empty text, so one blank line looks the same as no
        // comment; a second blank line leaves one \n.
        QTest::newRow("one blank line flattens to nothing") << "[A]\n\nx=1\n"_ba << 0 << 0 << QString();
        QTest::newRow("two blank lines") << "[A]\n\n\nx=1\n"_ba << 0 << 0 << u"\\n"_s;
        // A comment is used up by the first entry after it, so y starts with none.
        QTest::newRow("entry comment used once") << "[A]\n;c\nx=1\ny=2\n"_ba << 0 << 1 << QString();
        // Comment lines are trimmed like other lines: the blank and the carriage return after "c"
        // are gone.
        QTest::newRow("CRLF comment") << "[A]\r\n;c \r\nx=1\r\n"_ba << 0 << 0 << u";c"_s;
    }

    void comments()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, section);
        QFETCH(int, entry);
        QFETCH(QString, comment);
        CIniFile ini;
        QVERIFY(LoadBytes(ini, input));
        // A negative entry number selects the section's own comment.
        QCOMPARE(entry < 0 ? ini.GetSectionComment(section) : ini.GetKeyComment(section, entry), comment);
    }

    void trimLine_data()
    {
        // The results fit three steps in a fixed order: remove one line feed at the end, then one
        // carriage return, then all spaces. "a=1  \r\n" loses \n, then \r, then both spaces and
        // leaves "a=1".
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("LF") << u"a=1\n"_s << u"a=1"_s;
        QTest::newRow("CRLF") << u"a=1\r\n"_s << u"a=1"_s;
        QTest::newRow("spaces then CRLF") << u"a=1  \r\n"_s << u"a=1"_s;
        QTest::newRow("two LF: one removed") << u"a\n\n"_s << u"a\n"_s;
        // The text ends in \r, so there is no line feed to remove first. Once \r is gone the order
        // does not go back, and the line feed stays.
        QTest::newRow("LF CR: not a line end") << u"a\n\r"_s << u"a\n"_s;
        // The last character is a space, so neither line-end step applies. The space is removed,
        // and the \r that is now last is not looked at again.
        QTest::newRow("CR after spaces, spaces before the CR kept") << u"a \r "_s << u"a \r"_s;
        QTest::newRow("leading spaces kept") << u"  a"_s << u"  a"_s;
        QTest::newRow("tab kept") << u"a\t"_s << u"a\t"_s;
        QTest::newRow("spaces only") << u"   \n"_s << QString();
    }

    void trimLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, trimmed);
        QCOMPARE(CIniFile::TrimLine(line), trimmed);
    }

    void parseSectionName_data()
    {
        // The name runs from the first "[" to the next "]" after it, or to the end of the line
        // when there is none. Text outside the brackets is ignored.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"[A]"_s << true << u"A"_s;
        QTest::newRow("spaces before") << u"   [A]"_s << true << u"A"_s;
        QTest::newRow("text around") << u"x [A B] y"_s << true << u"A B"_s;
        // The blank at the end is kept, because this function does not trim: a caller wanting it
        // gone has to trim the line first.
        QTest::newRow("no ]") << u"[A B "_s << true << u"A B "_s;
        // The second "[" is inside the name already, and the first "]" ends it, so "c]" is
        // ignored.
        QTest::newRow("first [ and next ]") << u"[a[b]c]"_s << true << u"a[b"_s;
        // A "]" counts only after the "[", so the name is what follows the "[", up to the end.
        QTest::newRow("] before [") << u"]x[y"_s << true << u"y"_s;
        QTest::newRow("empty") << u"[]"_s << true << QString();
        // Without "[" the line is no header, whatever other brackets it has.
        QTest::newRow("no [") << u"a=1]"_s << false << QString();
    }

    void parseSectionName()
    {
        QFETCH(QString, line);
        QFETCH(bool, header);
        QFETCH(QString, name);
        QString parsed;
        QCOMPARE(CIniFile::ParseSectionName(line, &parsed), header);
        // The name is compared for headers only, so what the output holds after a false result is
        // left open.
        if (header) {
            QCOMPARE(parsed, name);
        }
    }

    void flattenComment_data()
    {
        // The input is the comment as collected from the file, with its lines run together: two
        // comment lines arrive as ";a;b", and a blank line as a line feed.
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("flat");
        // A single comment line is the exception that keeps its semicolon, while ";a;b" loses the
        // first one.
        QTest::newRow("one line kept as it is") << u";note"_s << u";note"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("two lines") << u";a;b"_s << u"a\\n;b"_s;
        QTest::newRow("three lines") << u";a;b;c"_s << u"a\\n;b\\n;c"_s;
        QTest::newRow("line feed") << u";a\n"_s << u"a\\n"_s;
        // With a line feed in front, the first semicolon is not the first character and is kept.
        QTest::newRow("line feed first") << u"\n;a"_s << u"\\n;a"_s;
        QTest::newRow("only a line feed") << u"\n"_s << QString();
    }

    void flattenComment()
    {
        QFETCH(QString, comment);
        QFETCH(QString, flat);
        QCOMPARE(CIniFile::FlattenComment(comment), flat);
    }

    void typeNames()
    {
        // The position in this list is the type number used by AddTypedKey and ModifyTypedKey: 2
        // is INTEGER and 6 is COLOR. A changed order would give other names to the numbers used in
        // keyOperations_data.
        const QStringList names{u"CHARACTER"_s, u"BOOLEAN"_s, u"INTEGER"_s, u"FILENAME"_s, u"DIRECTORY"_s,
                                u"LIST"_s,      u"COLOR"_s,   u"FONT"_s,    u"LINK"_s};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(CIniFile::GetTypeName(i), names.at(i));
        }
        // A number outside the list gives an empty name. Those are the same numbers, 9 and -1,
        // that the typed key calls refuse.
        QVERIFY(CIniFile::GetTypeName(9).isEmpty());
        QVERIFY(CIniFile::GetTypeName(-1).isEmpty());
    }

    void readInt_data()
    {
        // The rules these rows fix: at most ten characters are used, the longest leading part that
        // is a decimal number is read, the fraction is cut off toward zero, and a result beyond
        // the int range becomes INT_MAX or INT_MIN.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("number");
        QTest::newRow("trailing letters (the Part)") << u"12abc"_s << 12;
        QTest::newRow("letters (the Part)") << u"abc"_s << 0;
        // Cut toward zero, not rounded: rounding would give -8, and so would rounding down.
        QTest::newRow("fraction truncated (the Part)") << u"-7.9"_s << -7;
        QTest::newRow("small fraction toward zero") << u"-0.9"_s << 0;
        QTest::newRow("fraction") << u"0.99"_s << 0;
        QTest::newRow("leading blanks") << u"  42"_s << 42;
        QTest::newRow("leading tab") << u"\t42"_s << 42;
        QTest::newRow("plus sign") << u"+5"_s << 5;
        QTest::newRow("exponent") << u"1e3"_s << 1000;
        QTest::newRow("fraction and exponent") << u"1.5e2"_s << 150;
        // An "e" with no digits after it is not an exponent, so reading stops before it.
        QTest::newRow("exponent without digits") << u"7e"_s << 7;
        // Reading stops at the comma and gives 2, whatever the locale.
        QTest::newRow("comma is not a decimal point") << u"2,5"_s << 2;
        // The leading 0 is a complete number, and reading stops at the "x".
        QTest::newRow("hexadecimal is not read") << u"0x1A"_s << 0;
        QTest::newRow("inf is not read") << u"inf"_s << 0;
        QTest::newRow("nan is not read") << u"nan"_s << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("blanks") << u"   "_s << 0;
        QTest::newRow("non-ASCII digits are not digits") << u"\u0661\u0662"_s << 0;
        QTest::newRow("INT_MAX") << u"2147483647"_s << INT_MAX;
        QTest::newRow("INT_MAX + 1 saturates") << u"2147483648"_s << INT_MAX;
        QTest::newRow("10 nines saturate") << u"9999999999"_s << INT_MAX;
        // The first ten nines are 9999999999, which is still above INT_MAX, so cutting the text
        // does not change the outcome here.
        QTest::newRow("11 nines: 10 read, saturate") << u"99999999999"_s << INT_MAX;
        // The eleventh digit is dropped, leaving 1234567890, which fits in an int.
        QTest::newRow("11 digits: the first 10 read") << u"12345678901"_s << 1234567890;
        // The sign counts as one of the ten characters, so nine nines are left and the value fits
        // without saturating.
        QTest::newRow("minus and 10 nines: 9 read") << u"-9999999999"_s << -999999999;
        QTest::newRow("INT_MIN: 10 characters read") << u"-2147483648"_s << -214748364;
        // The exponent form is short enough to be read whole, so -3000000000 does reach the lower
        // limit.
        QTest::newRow("below INT_MIN saturates") << u"-3e9"_s << INT_MIN;
        QTest::newRow("-1e10 saturates") << u"-1e10"_s << INT_MIN;
        QTest::newRow("huge exponent") << u"1e999"_s << INT_MAX;
        QTest::newRow("huge negative exponent") << u"-1e999"_s << INT_MIN;
        // "1.00000000" is ten characters already, so "e5" is not read and the value is 1, not
        // 100000.
        QTest::newRow("exponent cut at 10 characters") << u"1.00000000e5"_s << 1;
        QTest::newRow("tiny") << u"1e-999"_s << 0;
    }

    void readInt()
    {
        QFETCH(QString, value);
        QFETCH(int, number);
        CIniFile ini;
        QVERIFY(ini.AddSection(u"G"_s, QString()));
        // The value goes in through AddKey, not through a file, so it reaches ReadInt untrimmed;
        // in a file the row of blanks would have lost its spaces on loading.
        QVERIFY(ini.AddKey(u"G"_s, u"k"_s, value, QString(), QString()));
        // No row expects -12345, so a default returned by mistake would show. Text that is no
        // number has to give 0, because the key exists.
        QCOMPARE(ini.ReadInt(u"G"_s, u"k"_s, -12345), number);
    }

    void readIntDefault()
    {
        CIniFile ini;
        // The default is for a missing section or key only. H exists but has no entries, which
        // counts as a missing key.
        QVERIFY(LoadBytes(ini, "[G]\nStretch=1\nempty=\n[H]\n"_ba));
        QCOMPARE(ini.ReadInt(u"G"_s, u"Stretch"_s, 5), 1);
        QCOMPARE(ini.ReadInt(u"G"_s, u"stretch"_s, 5), 5); // keys are case-sensitive
        QCOMPARE(ini.ReadInt(u"G"_s, u"Width"_s, 77), 77);
        QCOMPARE(ini.ReadInt(u"g"_s, u"Stretch"_s, 77), 77);
        QCOMPARE(ini.ReadInt(u"H"_s, u"Stretch"_s, -3), -3);
        QCOMPARE(ini.ReadInt(u"X"_s, u"Stretch"_s, INT_MIN), INT_MIN);
        QCOMPARE(ini.ReadInt(u"G"_s, u"empty"_s, 9), 0); // present but empty
    }

    // A comma as the process's decimal point changes nothing.
    void readIntIgnoresLocale()
    {
        // This stays alive to the end of the test, so the load, the reads, the write and the save
        // all run under the comma locale.
        const ScopedCommaLocale locale;
        if (!locale.IsActive()) {
            // A machine without the locale skips the test, because passing there would prove
            // nothing.
            QSKIP("no de_DE.UTF-8 locale, neither built nor installed");
        }
        char proof[16];
        std::snprintf(proof, sizeof proof, "%.1f", 1.5);
        // Shows that the C library really writes a decimal comma now; otherwise the checks below
        // could pass without testing the locale.
        QCOMPARE(QByteArray(proof), QByteArray("1,5"));

        CIniFile ini;
        QVERIFY(LoadBytes(ini, "[G]\na=-7.9\nb=2,5\nc=1.5e2\n"_ba));
        QCOMPARE(ini.ReadInt(u"G"_s, u"a"_s, 0), -7);
        QCOMPARE(ini.ReadInt(u"G"_s, u"b"_s, 0), 2);
        // This is the telling value. A reader that followed the locale would stop at the point and
        // give 1, whereas a and b would come out as -7 and 2 either way.
        QCOMPARE(ini.ReadInt(u"G"_s, u"c"_s, 0), 150);
        QVERIFY(ini.WriteInt(u"G"_s, u"d"_s, -1234567));
        // The number is written as plain digits, with no grouping between thousands.
        QCOMPARE(SaveBytes(ini), "[G]\na=-7.9\nb=2,5\nc=1.5e2\nd=-1234567\n"_ba);
    }

    // One key operation on a loaded file: its result and the file saved afterwards.
    void keyOperations_data()
    {
        // Each row names one operation and fills the columns it needs, leaving the others empty or
        // 0. For a refused operation "saved" equals "input", which shows that it changed nothing.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("newKey");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typeName"); // AddKey, ModifyKey
        QTest::addColumn<int>("type");         // AddTypedKey, ModifyTypedKey, WriteInt (the number)
        QTest::addColumn<bool>("result");
        QTest::addColumn<QByteArray>("saved");

        const QByteArray abc = "[G]\na=1\nb=2\nc=3\n"_ba;
        // AddKey does not overwrite: b keeps 2, although the call brings 9.
        QTest::newRow("AddKey of an existing key refused")
            << abc << u"AddKey"_s << u"G"_s << u"b"_s << QString() << u"9"_s << u"INTEGER"_s << 0 << false << abc;
        QTest::newRow("AddKey appends") << abc << u"AddKey"_s << u"G"_s << u"d"_s << QString() << u"x y"_s
                                        << u"INTEGER"_s << 0 << true << "[G]\na=1\nb=2\nc=3\nd=x y\n"_ba;
        QTest::newRow("AddKey to a missing section refused")
            << abc << u"AddKey"_s << u"H"_s << u"d"_s << QString() << u"1"_s << QString() << 0 << false << abc;
        // WriteInt changes the key if it is there and adds it if not, and a changed key keeps its
        // place between a and c.
        QTest::newRow("WriteInt changes an existing key in place")
            << abc << u"WriteInt"_s << u"G"_s << u"b"_s << QString() << QString() << QString() << 42 << true
            << "[G]\na=1\nb=42\nc=3\n"_ba;
        QTest::newRow("WriteInt appends a new key")
            << abc << u"WriteInt"_s << u"G"_s << u"d"_s << QString() << QString() << QString() << 7 << true
            << "[G]\na=1\nb=2\nc=3\nd=7\n"_ba;
        QTest::newRow("WriteInt INT_MIN") << abc << u"WriteInt"_s << u"G"_s << u"a"_s << QString() << QString()
                                          << QString() << INT_MIN << true << "[G]\na=-2147483648\nb=2\nc=3\n"_ba;
        // WriteInt adds keys but not sections, so a caller has to add the section first.
        QTest::newRow("WriteInt to a missing section writes nothing")
            << abc << u"WriteInt"_s << u"H"_s << u"a"_s << QString() << QString() << QString() << 5 << false << abc;
        QTest::newRow("section names are case-sensitive")
            << abc << u"WriteInt"_s << u"g"_s << u"a"_s << QString() << QString() << QString() << 5 << false << abc;
        QTest::newRow("keys are case-sensitive")
            << "[G]\nStretch=1\n"_ba << u"WriteInt"_s << u"G"_s << u"stretch"_s << QString() << QString() << QString()
            << 0 << true << "[G]\nStretch=1\nstretch=0\n"_ba;
        QTest::newRow("WriteInt changes the first of two sections")
            << "[A]\nx=1\n[A]\nx=2\n"_ba << u"WriteInt"_s << u"A"_s << u"x"_s << QString() << QString() << QString()
            << 5 << true << "[A]\nx=5\n[A]\nx=2\n"_ba;
        // The new key goes to the end of the first A, not to the end of the file.
        QTest::newRow("WriteInt adds to the first of two sections")
            << "[A]\nx=1\n[A]\nx=2\n"_ba << u"WriteInt"_s << u"A"_s << u"y"_s << QString() << QString() << QString()
            << 5 << true << "[A]\nx=1\ny=5\n[A]\nx=2\n"_ba;
        // The line without "=" is the entry with the empty key, so it is replaced, not joined by a
        // second one.
        QTest::newRow("WriteInt of an empty key") << "[A]\nline\n"_ba << u"WriteInt"_s << u"A"_s << QString()
                                                  << QString() << QString() << QString() << 3 << true << "[A]\n=3\n"_ba;
        // The new name takes over the place of the old one, so the order of the file does not
        // change.
        QTest::newRow("ModifyKey renames in place") << abc << u"ModifyKey"_s << u"G"_s << u"b"_s << u"B"_s << u"20"_s
                                                    << u"INTEGER"_s << 0 << true << "[G]\na=1\nB=20\nc=3\n"_ba;
        QTest::newRow("ModifyKey of a missing key")
            << abc << u"ModifyKey"_s << u"G"_s << u"z"_s << u"y"_s << u"1"_s << u"INTEGER"_s << 0 << false << abc;
        QTest::newRow("ModifyKey in a missing section")
            << abc << u"ModifyKey"_s << u"H"_s << u"a"_s << u"a"_s << u"1"_s << u"INTEGER"_s << 0 << false << abc;

        // Types: recorded only when a "KeyType" section exists.
        QTest::newRow("AddTypedKey without KeyType records no type")
            << "[G]\n"_ba << u"AddTypedKey"_s << u"G"_s << u"Stretch"_s << QString() << u"1"_s << QString() << 2 << true
            << "[G]\nStretch=1\n"_ba;
        // The type is an entry of its own in KeyType: its key is the section name with the key in
        // braces, and its value is the type name, here INTEGER for number 2.
        QTest::newRow("AddTypedKey records the type")
            << "[KeyType]\n[G]\n"_ba << u"AddTypedKey"_s << u"G"_s << u"Stretch"_s << QString() << u"1"_s << QString()
            << 2 << true << "[KeyType]\nG{Stretch}=INTEGER\n[G]\nStretch=1\n"_ba;
        // The type is checked before the key is added: the call fails and G stays empty, so no key
        // is left without its type.
        QTest::newRow("AddTypedKey of a type without a name")
            << "[KeyType]\n[G]\n"_ba << u"AddTypedKey"_s << u"G"_s << u"a"_s << QString() << u"1"_s << QString() << 9
            << false << "[KeyType]\n[G]\n"_ba;
        QTest::newRow("AddTypedKey of a negative type")
            << "[G]\n"_ba << u"AddTypedKey"_s << u"G"_s << u"a"_s << QString() << u"1"_s << QString() << -1 << false
            << "[G]\n"_ba;
        QTest::newRow("AddKey with an empty type records none")
            << "[KeyType]\n[G]\n"_ba << u"AddKey"_s << u"G"_s << u"a"_s << QString() << u"1"_s << QString() << 0 << true
            << "[KeyType]\n[G]\na=1\n"_ba;
        // KeyType is treated like any other section: foo is added first, and its type entry then
        // follows in the same section.
        QTest::newRow("AddKey into KeyType itself")
            << "[KeyType]\n"_ba << u"AddKey"_s << u"KeyType"_s << u"foo"_s << QString() << u"bar"_s << u"LINK"_s << 0
            << true << "[KeyType]\nfoo=bar\nKeyType{foo}=LINK\n"_ba;
        // WriteInt records type 0, whose name is CHARACTER, although the value is a number.
        QTest::newRow("WriteInt records type 0")
            << "[G]\n[KeyType]\n"_ba << u"WriteInt"_s << u"G"_s << u"w"_s << QString() << QString() << QString() << 75
            << true << "[G]\nw=75\n[KeyType]\nG{w}=CHARACTER\n"_ba;
        // The recorded INTEGER is replaced by CHARACTER, because WriteInt sets its type on
        // existing keys too. The entry for x is left alone.
        QTest::newRow("WriteInt of an existing key sets its type in place")
            << "[KeyType]\nG{w}=INTEGER\nG{x}=LIST\n[G]\nw=1\n"_ba << u"WriteInt"_s << u"G"_s << u"w"_s << QString()
            << QString() << QString() << 2 << true << "[KeyType]\nG{w}=CHARACTER\nG{x}=LIST\n[G]\nw=2\n"_ba;
        // A type entry can be there before its key. It is reused, so KeyType does not get two
        // entries for G{a}.
        QTest::newRow("AddTypedKey sets an existing type entry")
            << "[KeyType]\nG{a}=LIST\n[G]\n"_ba << u"AddTypedKey"_s << u"G"_s << u"a"_s << QString() << u"1"_s
            << QString() << 6 << true << "[KeyType]\nG{a}=COLOR\n[G]\na=1\n"_ba;
        // The type entry is renamed along with the key, from G{a} to G{z}, so none is left for a
        // key that is gone. Number 1 gives BOOLEAN.
        QTest::newRow("ModifyTypedKey renames the type entry")
            << "[KeyType]\nG{a}=INTEGER\n[G]\na=1\nb=2\n"_ba << u"ModifyTypedKey"_s << u"G"_s << u"a"_s << u"z"_s
            << u"5"_s << QString() << 1 << true << "[KeyType]\nG{z}=BOOLEAN\n[G]\nz=5\nb=2\n"_ba;
        // An existing key without a type entry gets one when it is modified.
        QTest::newRow("ModifyTypedKey records a missing type entry")
            << "[KeyType]\n[G]\na=1\n"_ba << u"ModifyTypedKey"_s << u"G"_s << u"a"_s << u"a"_s << u"2"_s << QString()
            << 2 << true << "[KeyType]\nG{a}=INTEGER\n[G]\na=2\n"_ba;
        QTest::newRow("ModifyKey without KeyType records no type")
            << "[G]\na=1\n"_ba << u"ModifyKey"_s << u"G"_s << u"a"_s << u"z"_s << u"5"_s << u"LIST"_s << 0 << true
            << "[G]\nz=5\n"_ba;
        // As with adding, the type is checked first, so the key, its value and its type entry all
        // keep their old content.
        QTest::newRow("ModifyTypedKey of a type without a name changes nothing")
            << "[KeyType]\nG{a}=INTEGER\n[G]\na=1\n"_ba << u"ModifyTypedKey"_s << u"G"_s << u"a"_s << u"z"_s << u"5"_s
            << QString() << 9 << false << "[KeyType]\nG{a}=INTEGER\n[G]\na=1\n"_ba;
        QTest::newRow("the KeyType name is case-sensitive")
            << "[keytype]\n[G]\n"_ba << u"AddTypedKey"_s << u"G"_s << u"a"_s << QString() << u"1"_s << QString() << 2
            << true << "[keytype]\n[G]\na=1\n"_ba;
    }

    void keyOperations()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, operation);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, newKey);
        QFETCH(QString, value);
        QFETCH(QString, typeName);
        QFETCH(int, type);
        QFETCH(bool, result);
        QFETCH(QByteArray, saved);

        CIniFile ini;
        QVERIFY(LoadBytes(ini, input));
        bool done = false;
        if (operation == u"AddKey"_s) {
            done = ini.AddKey(section, key, value, QString(), typeName);
        } else if (operation == u"AddTypedKey"_s) {
            done = ini.AddTypedKey(section, key, value, QString(), type);
        } else if (operation == u"ModifyKey"_s) {
            done = ini.ModifyKey(section, key, newKey, value, QString(), typeName);
        } else if (operation == u"ModifyTypedKey"_s) {
            done = ini.ModifyTypedKey(section, key, newKey, value, QString(), type);
        } else if (operation == u"WriteInt"_s) {
            // For WriteInt the "type" column holds the number to write, not a type.
            done = ini.WriteInt(section, key, type);
        } else {
            // A misspelled operation name fails here, because otherwise a row that expects false
            // could pass without calling anything.
            QFAIL("unknown operation");
        }
        QCOMPARE(done, result);
        // The file is compared after refused operations too, which would reveal a change made
        // before the refusal.
        QCOMPARE(SaveBytes(ini), saved);
    }

    void addSectionAndKeyState()
    {
        CIniFile ini;
        QVERIFY(LoadBytes(ini, ";c\n[A]\n;e\nx=1\n"_ba));
        // 99 is neither a valid index nor -1, so the next check proves that a refused AddSection
        // writes to the index as well.
        int index = 99;
        QVERIFY(!ini.AddSection(u"A"_s, u"again"_s, &index));
        QCOMPARE(index, -1);
        // A comment of just ";" means no comment and is stored as empty text, by AddSection here
        // and by AddKey below.
        QVERIFY(ini.AddSection(u"B"_s, u";"_s, &index));
        QCOMPARE(index, 1);
        QVERIFY(ini.AddSection(u"C"_s, u"about C"_s, &index));
        QCOMPARE(index, 2);
        QCOMPARE(ini.GetSectionComment(0), u";c"_s);
        QCOMPARE(ini.GetSectionComment(1), QString());
        QCOMPARE(ini.GetSectionComment(2), u"about C"_s);
        QCOMPARE(ini.GetSectionState(0), CIniFile::StateRead);
        // Added sections and entries have StateModified, and so do entries that were changed,
        // while those from the file keep StateRead.
        QCOMPARE(ini.GetSectionState(2), CIniFile::StateModified);
        QCOMPARE(ini.GetKeyCount(1), 0);

        QVERIFY(ini.AddKey(u"B"_s, u"k1"_s, u"v1"_s, u";"_s, QString()));
        QVERIFY(ini.AddKey(u"B"_s, u"k2"_s, u"v2"_s, u"why"_s, QString()));
        QString value;
        // The text set beforehand shows that an empty comment is really written to the output, not
        // skipped.
        QString comment = u"unchanged"_s;
        QVERIFY(ini.ReadKey(u"B"_s, u"k1"_s, &value, &comment));
        QCOMPARE(value, u"v1"_s);
        QCOMPARE(comment, QString());
        QVERIFY(ini.ReadKey(u"B"_s, u"k2"_s, &value, &comment));
        QCOMPARE(comment, u"why"_s);
        QCOMPARE(ini.GetKeyState(1, 1), CIniFile::StateModified);
        QVERIFY(ini.ReadKey(u"A"_s, u"x"_s, &value, &comment));
        QCOMPARE(comment, u";e"_s);
        QCOMPARE(ini.GetKeyState(0, 0), CIniFile::StateRead);
        // A failed ReadKey leaves the value as it was, so a caller can put a default in before the
        // call.
        value = u"untouched"_s;
        QVERIFY(!ini.ReadKey(u"A"_s, u"y"_s, &value, &comment));
        QCOMPARE(value, u"untouched"_s);
        // Both outputs may be null, which makes ReadKey usable as a plain test for whether a key
        // exists.
        QVERIFY(ini.ReadKey(u"A"_s, u"x"_s, nullptr, nullptr));

        // WriteInt replaces the entry: state 1, empty comment, same place.
        QVERIFY(ini.WriteInt(u"A"_s, u"x"_s, 3));
        QCOMPARE(ini.GetKeyState(0, 0), CIniFile::StateModified);
        QCOMPARE(ini.GetKeyComment(0, 0), QString());
        // ModifyKey takes the comment as given (";" too).
        QVERIFY(ini.ModifyKey(u"B"_s, u"k2"_s, u"k2"_s, u"v"_s, u";"_s, QString()));
        QCOMPARE(ini.GetKeyComment(1, 1), u";"_s);
        // No comment reaches the file, neither loaded ones nor those given to the API, and section
        // C is written although it is empty.
        QCOMPARE(SaveBytes(ini), "[A]\nx=3\n[B]\nk1=v1\nk2=v\n[C]\n"_ba);
    }

    // Sections and entries in state 2 are skipped by lookups and by Save.
    void deleted()
    {
        CIniFile ini;
        QVERIFY(LoadBytes(ini, "[A]\nx=1\ny=2\n[B]\nz=3\n[A]\nx=4\n"_ba));
        // Deleting marks the entry and keeps it in place, so the indexes of later entries and
        // sections do not move. GetKeyState still reaches it by index.
        ini.DeleteKey(0, 0);
        ini.DeleteSection(1);
        QCOMPARE(ini.GetKeyState(0, 0), CIniFile::StateDeleted);
        QCOMPARE(ini.FindKey(0, u"x"_s), -1);
        QCOMPARE(ini.ReadInt(u"A"_s, u"x"_s, -1), -1);
        QCOMPARE(ini.FindSection(u"B"_s), -1);
        // A deleted section counts as missing, so WriteInt is refused here as well and does not
        // bring B back.
        QVERIFY(!ini.WriteInt(u"B"_s, u"z"_s, 1));
        QCOMPARE(SaveBytes(ini), "[A]\ny=2\n[A]\nx=4\n"_ba);

        ini.DeleteSection(0);
        // With the first A deleted, the lookup goes on to the second, which is still at index 2
        // because deleted sections keep their places.
        QCOMPARE(ini.FindSection(u"A"_s), 2);
        QCOMPARE(ini.ReadInt(u"A"_s, u"x"_s, -1), 4);
        // The name B is free again. The new section goes to the end, at index 3, and the deleted B
        // stays at index 1.
        QVERIFY(ini.AddSection(u"B"_s, QString()));
        QVERIFY(ini.AddKey(u"A"_s, u"y"_s, u"5"_s, QString(), QString()));
        QCOMPARE(SaveBytes(ini), "[A]\nx=4\ny=5\n[B]\n"_ba);
        ini.DeleteSection(-1); // out of range: nothing
        ini.DeleteKey(2, 9);
        // The count takes in deleted sections: three from the file, two of them deleted, plus the
        // new B.
        QCOMPARE(ini.GetSectionCount(), 4);
    }

    // The grid layout save, through the calls a grid makes, then its load.
    void gridLayoutFile()
    {
        CIniFile ini;
        const QString g = u"PATIENT_GRID"_s;
        // The section has to be added before its first WriteInt, which does not create sections.
        QVERIFY(ini.AddSection(g, QString()));
        QVERIFY(ini.WriteInt(g, u"Stretch"_s, 0));
        for (const QString& suffix : {u"Widths"_s, u"Order"_s, u"Visible"_s}) {
            QVERIFY(ini.AddSection(g + suffix, QString()));
        }
        // The calls switch between sections, yet each key goes to the end of its own section. The
        // order within a section is the order of the calls, which is why Visible starts with
        // Patient Name.
        QVERIFY(ini.WriteInt(g + u"Widths"_s, u"First Name"_s, 75));
        QVERIFY(ini.WriteInt(g + u"Order"_s, u"First Name"_s, 1));
        QVERIFY(ini.WriteInt(g + u"Widths"_s, u"Patient Name"_s, 115));
        QVERIFY(ini.WriteInt(g + u"Order"_s, u"Patient Name"_s, 0));
        QVERIFY(ini.WriteInt(g + u"Visible"_s, u"Patient Name"_s, 1));
        QVERIFY(ini.WriteInt(g + u"Visible"_s, u"First Name"_s, 1));
        const QByteArray first = "[PATIENT_GRID]\nStretch=0\n[PATIENT_GRIDWidths]\nFirst Name=75\nPatient Name=115\n"
                                 "[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n[PATIENT_GRIDVisible]\n"
                                 "Patient Name=1\nFirst Name=1\n"_ba;
        const QString path = Path(u"GRIDSETUP.INI"_s);
        QCOMPARE(ini.Save(path), 1);
        QCOMPARE(ReadAll(path), first);

        // A later save: existing keys change in place, new keys go to the end of their section.
        CIniFile later;
        QCOMPARE(later.Load(path), 1);
        QCOMPARE(later.ReadInt(g + u"Widths"_s, u"Patient Name"_s, 10), 115);
        // Visit is not in the file, so the default comes back. Reading adds nothing: the save
        // below has no Visit under Visible.
        QCOMPARE(later.ReadInt(g + u"Visible"_s, u"Visit"_s, 1), 1);
        // The refusal is harmless when a layout is saved again: the section and its keys stay as
        // loaded.
        QVERIFY(!later.AddSection(g, QString()));
        QVERIFY(later.WriteInt(g, u"Stretch"_s, 1));
        QVERIFY(later.WriteInt(g + u"Widths"_s, u"Patient Name"_s, 90));
        QVERIFY(later.WriteInt(g + u"Widths"_s, u"Visit"_s, 40));
        QCOMPARE(later.Save(path), 1);
        QCOMPARE(ReadAll(path), "[PATIENT_GRID]\nStretch=1\n[PATIENT_GRIDWidths]\nFirst Name=75\nPatient Name=90\n"
                                "Visit=40\n[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n[PATIENT_GRIDVisible]\n"
                                "Patient Name=1\nFirst Name=1\n"_ba);
    }

    void loadFailures()
    {
        CCountingIniFile ini;
        QVERIFY(LoadBytes(ini, "[A]\nx=1\n"_ba));
        QCOMPARE(ini.m_loaded, 1);
        QVERIFY(ini.LastError().isEmpty());

        // A missing file: 0, the object empty, no OnLoaded, a reason kept.
        QCOMPARE(ini.Load(Path(u"missing.ini"_s)), 0);
        QCOMPARE(ini.GetSectionCount(), 0);
        QCOMPARE(ini.m_loaded, 1);
        QVERIFY(!ini.LastError().isEmpty());

        QVERIFY(LoadBytes(ini, "[A]\nx=1\n"_ba));
        // The second successful load makes 2; the failed one in between was not counted.
        QCOMPARE(ini.m_loaded, 2);
        // A folder is not a file.
        QCOMPARE(ini.Load(m_dir.path()), 0);
        QCOMPARE(ini.GetSectionCount(), 0);
        // An empty file name is a failure like a missing file, with the result 0.
        QCOMPARE(ini.Load(QString()), 0);

        // A load replaces what was there.
        QVERIFY(LoadBytes(ini, "[A]\nx=1\n"_ba));
        QVERIFY(LoadBytes(ini, "[B]\ny=2\n"_ba));
        QCOMPARE(ini.GetSectionCount(), 1);
        QCOMPARE(ini.GetSectionName(0), u"B"_s);
    }

    void saveIntoMissingFolder()
    {
        CIniFile ini;
        QVERIFY(ini.AddSection(u"A"_s, QString()));
        const QString path = Path(u"no such folder/GRIDSETUP.INI"_s);
        QCOMPARE(ini.Save(path), 0);
        QVERIFY(!ini.LastError().isEmpty());
        // Save does not create missing folders, so neither the file nor the folder may exist
        // afterwards.
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QDir(Path(u"no such folder"_s)).exists());
        QCOMPARE(ini.Save(QString()), 0);
        // A failed save leaves the object usable: the same content can be saved elsewhere, and
        // that success clears the error text.
        QCOMPARE(ini.Save(Path(u"saved.ini"_s)), 1);
        QVERIFY(ini.LastError().isEmpty());
    }

    // A disk that fills up during the save keeps the old file whole and leaves no temporary file.
    void saveOnFullDisk()
    {
        // A folder of its own lets the listing below expect one file only; the shared folder holds
        // files of other tests.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"GRIDSETUP.INI"_s);
        const QByteArray old = "[PATIENT_GRID]\nStretch=0\n"_ba;
        QVERIFY(WriteAll(path, old));

        CIniFile ini;
        QCOMPARE(ini.Load(path), 1);
        QVERIFY(ini.AddSection(u"PATIENT_GRIDWidths"_s, QString()));
        // Each line has at least 14 bytes, as in "Column 0=1000" with its line feed, so 200 of
        // them make over 2800 bytes, far above the limit of 300.
        for (int i = 0; i < 200; ++i) {
            QVERIFY(ini.WriteInt(u"PATIENT_GRIDWidths"_s, u"Column %1"_s.arg(i), 1000 + i));
        }
        {
            // The limit is held in a block of its own so that it covers only the failing save, not
            // the later steps that need room.
            const ScopedFileSizeLimit limit(300);
            if (!limit.IsOk()) {
                QSKIP("cannot set a file size limit");
            }
            QCOMPARE(ini.Save(path), 0);
        }
        QVERIFY(!ini.LastError().isEmpty());
        QCOMPARE(ReadAll(path), old);
        // Hidden and system files are listed too, so a temporary file left under a dotted name
        // would be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"GRIDSETUP.INI"_s});

        // With room again the same save goes through.
        QCOMPARE(ini.Save(path), 1);
        // This confirms that the full content is larger than the limit, so the earlier save could
        // not have fitted.
        QVERIFY(ReadAll(path).size() > 300);
        CIniFile again;
        QCOMPARE(again.Load(path), 1);
        // Column 199 is the last entry written, with 1000 + 199 = 1199, so reading it back shows
        // that the file is complete to its end.
        QCOMPARE(again.ReadInt(u"PATIENT_GRIDWidths"_s, u"Column 199"_s, 0), 1199);
    }
};

// These tests use no widgets, so a QCoreApplication is enough and they run without a display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
