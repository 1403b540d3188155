/*
 * Checks CRegKey, which keeps registry keys and values in a text file, registry.ini, below the
 * directory named by the PELLIX_DEVICE_ROOT environment variable. init() gives each test and each
 * table row a new temporary directory and points the variable at it; cleanup() deletes it, and the
 * value from before the run is put back at the end. The tests work from both sides: they write
 * through CRegKey and compare the raw bytes with ReadFile, or place bytes with WriteFile and query
 * them through CRegKey. Failing calls are also checked for what they leave alone: the caller's
 * variables and the file.
 */
#include "platform/HResult.h"
#include "platform/RegKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Builds the text from single UTF-16 units without any decoding, so NULs and unpaired surrogates
// get in as they are. {'a', 0xD83D, 0xDE00, 'b'} gives a length of 4, with the middle two units
// forming one character.
QString Units(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t u : units) {
        text.append(QChar(u));
    }
    return text;
}

// Selects the query that a row of readsTheFile makes, and with it the result columns that are
// looked at.
enum class Query
{
    String,
    Dword,
    Raw,
};

} // namespace

// Lets QFETCH and addColumn carry these enums in a QVariant. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(Query)
Q_DECLARE_METATYPE(RegHive)

class TestRegKey : public QObject
{
    Q_OBJECT

private:
    // Set from init() to cleanup(); FileName() must not be called outside that span. Destroying
    // the object deletes the directory with its content.
    std::unique_ptr<QTemporaryDir> m_root;
    QByteArray m_savedRoot;
    // Kept beside the bytes so that a variable that was set but empty is restored as empty and not
    // removed.
    bool m_hadRoot = false;

    QString FileName() const { return m_root->path() + "/registry.ini"; }

    // Returns the bytes without any line end conversion, so CRLF stays visible. A file that is
    // missing or cannot be opened gives an empty array, the same as an empty file; the row without
    // a file in openOfAMissingKeyFails relies on this.
    QByteArray ReadFile() const
    {
        QFile file(FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces the whole content. The file is closed, and so flushed, on return, before the next
    // CRegKey call reads it. The check macros return from the function they stand in, which is why
    // this helper returns void.
    void WriteFile(const QByteArray& content)
    {
        QFile file(FileName());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_hadRoot = qEnvironmentVariableIsSet("PELLIX_DEVICE_ROOT");
        m_savedRoot = qgetenv("PELLIX_DEVICE_ROOT");
    }

    void cleanupTestCase()
    {
        if (m_hadRoot) {
            qputenv("PELLIX_DEVICE_ROOT", m_savedRoot);
        } else {
            qunsetenv("PELLIX_DEVICE_ROOT");
        }
    }

    // Runs before each test function and again before each row of a table, so no row sees the file
    // of another. It relies on CRegKey following the variable when it changes within the process.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        qputenv("PELLIX_DEVICE_ROOT", QFile::encodeName(m_root->path()));
    }

    void cleanup() { m_root.reset(); }

    void createMakesAMissingKeyAtOnce()
    {
        {
            CRegKey key;
            QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
            QVERIFY(key.IsOpen());
            // The word is there to be left alone: a failed query must not clear or change the
            // output. The same device is used in the later tests.
            QString value = "untouched";
            QCOMPARE(key.QueryStringValue("InstallDir", value, 260), ERROR_FILE_NOT_FOUND);
            QCOMPARE(value, QString("untouched"));
        }
        QCOMPARE(ReadFile(), QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n"));
        // It holds secrets later on: a new file is for its owner only.
        struct stat info = {};
        QCOMPARE(stat(QFile::encodeName(FileName()).constData(), &info), 0);
        // The mask drops the file type bits that st_mode also holds. With the common umask of 022
        // a file created without special care would have 0644.
        QCOMPARE(info.st_mode & 0777, 0600u);

        CRegKey again;
        QCOMPARE(again.Open(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        QCOMPARE(again.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        QCOMPARE(ReadFile(), QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n")); // not added twice
    }

    void openOfAMissingKeyFails_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<RegHive>("hive");
        QTest::addColumn<QString>("subKey");

        QTest::newRow("no file") << QByteArray() << RegHive::CurrentUser << "\\ControlPanel\\Owner";
        QTest::newRow("other hive") << QByteArray("[HKEY_LOCAL_MACHINE\\ControlPanel\\Owner]\n") << RegHive::CurrentUser
                                    << "\\ControlPanel\\Owner";
        // OwnerX begins with the name that is looked for, so a plain prefix comparison of section
        // headers would wrongly find it. The match must end at a backslash or at the end of the
        // path.
        QTest::newRow("only a sibling") << QByteArray("[HKEY_CURRENT_USER\\ControlPanel\\OwnerX]\n")
                                        << RegHive::CurrentUser << "\\ControlPanel\\Owner";
        // A parent does not imply its child, though a child does imply its parent, as
        // namesKeepTheCaseFirstWritten shows.
        QTest::newRow("only the parent") << QByteArray("[HKEY_CURRENT_USER\\ControlPanel]\n") << RegHive::CurrentUser
                                         << "\\ControlPanel\\Owner";
    }

    void openOfAMissingKeyFails()
    {
        QFETCH(QByteArray, file);
        QFETCH(RegHive, hive);
        QFETCH(QString, subKey);
        // An empty array stands for no file at all, so nothing is written; the comparison at the
        // end then also shows that a failed Open creates no file.
        if (!file.isEmpty()) {
            WriteFile(file);
        }
        CRegKey key;
        QCOMPARE(key.Open(hive, subKey), ERROR_FILE_NOT_FOUND);
        QVERIFY(!key.IsOpen());
        QCOMPARE(ReadFile(), file); // nothing written
    }

    void stringCapacity_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<quint32>("capacity");
        QTest::addColumn<int>("result");

        // The capacity counts bytes of UTF-16 text with its closing NUL: 129 characters need (129
        // + 1) * 2 = 260 bytes and just fit, 130 need 262. Even an empty text needs the 2 bytes of
        // the NUL.
        QTest::newRow("129 characters in 260 bytes") << 129 << 260u << ERROR_SUCCESS;
        QTest::newRow("130 characters in 260 bytes") << 130 << 260u << ERROR_MORE_DATA;
        QTest::newRow("129 characters in 259 bytes") << 129 << 259u << ERROR_MORE_DATA;
        QTest::newRow("empty in 2 bytes") << 0 << 2u << ERROR_SUCCESS;
        QTest::newRow("empty in 1 byte") << 0 << 1u << ERROR_MORE_DATA;
        QTest::newRow("empty in 0 bytes") << 0 << 0u << ERROR_MORE_DATA;
    }

    void stringCapacity()
    {
        QFETCH(int, length);
        QFETCH(quint32, capacity);
        QFETCH(int, result);
        const QString text(length, QLatin1Char('x'));
        {
            CRegKey writer;
            QCOMPARE(writer.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
            QCOMPARE(writer.SetStringValue("InstallDir", text), ERROR_SUCCESS);
        }
        CRegKey key;
        QCOMPARE(key.Open(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        QString value = "untouched";
        QCOMPARE(key.QueryStringValue("InstallDir", value, capacity), result);
        QCOMPARE(value, result == ERROR_SUCCESS ? text : QString("untouched"));
    }

    // Reading a file as a user may have written it.
    void readsTheFile_data()
    {
        // Each row fills all the columns, but the query decides which count: text for String,
        // dword for Dword, type and bytes for Raw. The others hold fillers, and so do the result
        // columns of rows that expect an error.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("subKey");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Query>("query");
        QTest::addColumn<quint32>("capacity");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("dword");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray ppc("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n");
        const QString key("\\SOFTWARE\\KVN\\PPC");
        QTest::newRow("quoted string") << ppc + "\"InstallDir\"=sz:\"/opt/pellix\"\n"
                                       << key << "InstallDir" << Query::String << 260u << ERROR_SUCCESS << "/opt/pellix"
                                       << 0u << 0 << QByteArray();
        // Without quotes the value ends at the last character that is not blank: the two spaces
        // and the carriage return go, the space inside the path stays.
        QTest::newRow("unquoted string") << ppc + "InstallDir=sz:/opt/my pellix  \r\n"
                                         << key << "InstallDir" << Query::String << 260u << ERROR_SUCCESS
                                         << "/opt/my pellix" << 0u << 0 << QByteArray();
        QTest::newRow("reg style string") << ppc + "\"InstallDir\"=\"/opt/pellix\"\n"
                                          << key << "InstallDir" << Query::String << 260u << ERROR_SUCCESS
                                          << "/opt/pellix" << 0u << 0 << QByteArray();
        // After the C++ escapes are resolved the file holds \", \\, \n, \t, \x00e9 and \0. Each
        // becomes one unit, so the result has 11, and the NUL at the end is part of the text and
        // not a terminator.
        QTest::newRow("escapes") << ppc + "\"T\"=sz:\"a\\\"b\\\\c\\nd\\te\\x00e9\\0\"\n"
                                 << key << "T" << Query::String << 260u << ERROR_SUCCESS
                                 << Units({'a', '"', 'b', '\\', 'c', '\n', 'd', '\t', 'e', 0xE9, 0}) << 0u << 0
                                 << QByteArray();
        // The mark comes right before the first header. If it were not skipped, that line would
        // not start with a bracket and the key would not be found.
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + ppc + "\"Owner\"=sz:\"J\xC3\xBCrgen\"\n"
                                        << key << "Owner" << Query::String << 260u << ERROR_SUCCESS
                                        << QString::fromUtf8("Jürgen") << 0u << 0 << QByteArray();
        // The digits are hexadecimal even without a prefix, so 2A is 42. Blanks before the name
        // and around the equals sign do not count.
        QTest::newRow("unquoted dword") << ppc + "  Count = dword:2A\n"
                                        << key << "Count" << Query::Dword << 0u << ERROR_SUCCESS << QString() << 42u
                                        << 0 << QByteArray();
        // Paths are compared without regard to case and to doubled, leading or trailing
        // backslashes, on both sides: in the header of the file and in the argument of Open.
        QTest::newRow("key and value names of other case")
            << QByteArray("[hkey_local_machine\\\\software\\kvn\\ppc\\]\n\"INSTALLDIR\"=sz:\"/x\"\n")
            << "software\\KVN\\\\Ppc"
            << "installDir" << Query::String << 260u << ERROR_SUCCESS << "/x" << 0u << 0 << QByteArray();
        QTest::newRow("key written twice")
            << ppc + "\"A\"=dword:1\n[HKEY_CURRENT_USER\\X]\n" + ppc + "\"B\"=dword:2\n"
            << key << "B" << Query::Dword << 0u << ERROR_SUCCESS << QString() << 2u << 0 << QByteArray();
        QTest::newRow("value written twice: the later counts")
            << ppc + "\"A\"=dword:1\n\"a\"=dword:2\n"
            << key << "A" << Query::Dword << 0u << ERROR_SUCCESS << QString() << 2u << 0 << QByteArray();
        // Neither the bad lines nor the two kinds of comment may stop the reading or supply a
        // value for C, so 9 and 8 are passed over and 7 is the result.
        QTest::newRow("malformed lines skipped")
            << ppc + "garbage\n\"Bad\"=dword:xyz\n\"Worse\"=sz:\"open\n; \"C\"=dword:9\n#\"C\"=dword:8\n\"C\"=dword:7\n"
            << key << "C" << Query::Dword << 0u << ERROR_SUCCESS << QString() << 7u << 0 << QByteArray();
        // Nine hexadecimal digits do not fit into 32 bits. The value is there but unusable, which
        // is reported as invalid data and not as a missing value.
        QTest::newRow("malformed value is invalid")
            << ppc + "\"Bad\"=dword:123456789\n"
            << key << "Bad" << Query::Dword << 0u << ERROR_INVALID_DATA << QString() << 0u << 0 << QByteArray();
        // The file holds a single backslash before the P, and \P is no escape. The whole value is
        // refused instead of guessing at a literal backslash.
        QTest::newRow("unknown escape is malformed")
            << ppc + "\"P\"=sz:\"C:\\Program Files\"\n"
            << key << "P" << Query::String << 260u << ERROR_INVALID_DATA << QString() << 0u << 0 << QByteArray();
        QTest::newRow("text after the closing quote is malformed")
            << ppc + "\"P\"=sz:\"a\" b\n"
            << key << "P" << Query::String << 260u << ERROR_INVALID_DATA << QString() << 0u << 0 << QByteArray();
        QTest::newRow("not UTF-8 is invalid")
            << ppc + "\"Owner\"=sz:\"M\xFCller\"\n"
            << key << "Owner" << Query::String << 260u << ERROR_INVALID_DATA << QString() << 0u << 0 << QByteArray();
        // The last line with a name decides even if it is malformed; the query must not fall back
        // to the good 1 above it.
        QTest::newRow("a later malformed line counts")
            << ppc + "\"C\"=dword:1\n\"C\"=dword:\n"
            << key << "C" << Query::Dword << 0u << ERROR_INVALID_DATA << QString() << 0u << 0 << QByteArray();
        // The length 13 is given because the literal contains a NUL, at which a QByteArray made
        // from the bare pointer would end.
        QTest::newRow("raw NUL in a text") << ppc + QByteArray("\"T\"=sz:\"a\0b\"\n", 13) << key << "T" << Query::String
                                           << 260u << ERROR_SUCCESS << Units({'a', 0, 'b'}) << 0u << 0 << QByteArray();
        QTest::newRow("values outside a section are ignored")
            << "\"P\"=sz:\"a\"\n" + ppc << key << "P" << Query::String << 260u << ERROR_FILE_NOT_FOUND << QString()
            << 0u << 0 << QByteArray();
        QTest::newRow("missing value") << ppc << key << "InstallDir" << Query::String << 260u << ERROR_FILE_NOT_FOUND
                                       << QString() << 0u << 0 << QByteArray();
        QTest::newRow("string of a dword")
            << ppc + "\"Count\"=dword:0000002a\n"
            << key << "Count" << Query::String << 260u << ERROR_INVALID_DATA << QString() << 0u << 0 << QByteArray();
        QTest::newRow("dword of a string")
            << ppc + "\"Count\"=sz:\"42\"\n"
            << key << "Count" << Query::Dword << 0u << ERROR_INVALID_DATA << QString() << 0u << 0 << QByteArray();
        QTest::newRow("dword of binary") << ppc + "\"Count\"=hex:2a,00,00,00\n"
                                         << key << "Count" << Query::Dword << 0u << ERROR_INVALID_DATA << QString()
                                         << 0u << 0 << QByteArray();
        // Raw bytes of a string are UTF-16, low byte first, with the closing NUL: A is 41 00, the
        // accented letter U+00E9 is e9 00, then 00 00. Two characters thus take 6 bytes, which the
        // next two rows use as the limit.
        QTest::newRow("string as raw bytes") << ppc + "\"Owner\"=sz:\"A\xC3\xA9\"\n"
                                             << key << "Owner" << Query::Raw << 768u << ERROR_SUCCESS << QString() << 0u
                                             << int(REG_SZ) << QByteArray::fromHex("4100e9000000");
        QTest::newRow("string as raw bytes, exactly fitting")
            << ppc + "\"Owner\"=sz:\"AB\"\n"
            << key << "Owner" << Query::Raw << 6u << ERROR_SUCCESS << QString() << 0u << int(REG_SZ)
            << QByteArray::fromHex("410042000000");
        QTest::newRow("string as raw bytes, too small")
            << ppc + "\"Owner\"=sz:\"AB\"\n"
            << key << "Owner" << Query::Raw << 5u << ERROR_MORE_DATA << QString() << 0u << 0 << QByteArray();
        // A dword comes out with its low byte first, so 0102002a turns into 2a 00 02 01.
        QTest::newRow("dword as raw bytes") << ppc + "\"Count\"=dword:0102002a\n"
                                            << key << "Count" << Query::Raw << 4u << ERROR_SUCCESS << QString() << 0u
                                            << int(REG_DWORD) << QByteArray::fromHex("2a000201");
        QTest::newRow("binary as raw bytes") << ppc + "\"Owner\"=hex:41,00, 42 ,00,FF\n"
                                             << key << "Owner" << Query::Raw << 768u << ERROR_SUCCESS << QString() << 0u
                                             << int(REG_BINARY) << QByteArray::fromHex("41004200ff");
        // Binary data has no terminator, so an empty value fits into 0 bytes, whereas an empty
        // string needs 2.
        QTest::newRow("empty binary") << ppc + "\"Owner\"=hex:\n"
                                      << key << "Owner" << Query::Raw << 0u << ERROR_SUCCESS << QString() << 0u
                                      << int(REG_BINARY) << QByteArray();
        QTest::newRow("binary too large")
            << ppc + "\"Owner\"=hex:41,00\n"
            << key << "Owner" << Query::Raw << 1u << ERROR_MORE_DATA << QString() << 0u << 0 << QByteArray();
    }

    void readsTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, subKey);
        QFETCH(QString, name);
        QFETCH(Query, query);
        QFETCH(quint32, capacity);
        QFETCH(int, result);
        WriteFile(file);

        CRegKey key;
        // Open succeeds in each row, also where the value is missing or malformed: the trouble of
        // one value must not make its key unusable.
        QCOMPARE(key.Open(RegHive::LocalMachine, subKey), ERROR_SUCCESS);
        switch (query) {
        case Query::String: {
            QFETCH(QString, text);
            QString value = "untouched";
            QCOMPARE(key.QueryStringValue(name, value, capacity), result);
            QCOMPARE(value, result == ERROR_SUCCESS ? text : QString("untouched"));
            break;
        }
        case Query::Dword: {
            QFETCH(quint32, dword);
            // A value that no row expects, so a query that succeeds without storing anything is
            // noticed as well.
            quint32 value = 0xDEADBEEF;
            QCOMPARE(key.QueryDWORDValue(name, value), result);
            QCOMPARE(value, result == ERROR_SUCCESS ? dword : 0xDEADBEEF);
            break;
        }
        case Query::Raw: {
            QFETCH(int, type);
            QFETCH(QByteArray, bytes);
            // On failure neither the type nor the data may change, which matters for the rows that
            // end in ERROR_MORE_DATA.
            RegType valueType = REG_NONE;
            QByteArray data("untouched");
            QCOMPARE(key.QueryValue(name, valueType, data, capacity), result);
            QCOMPARE(int(valueType), result == ERROR_SUCCESS ? type : int(REG_NONE));
            QCOMPARE(data, result == ERROR_SUCCESS ? bytes : QByteArray("untouched"));
            break;
        }
        }
    }

    void roundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "/opt/pellix";
        QTest::newRow("empty") << "";
        // The text ends in a backslash. Written without escaping, it would swallow the closing
        // quote of the line.
        QTest::newRow("quotes and backslashes") << "C:\\Program Files\\\"Pellix\"\\";
        QTest::newRow("line breaks and tabs") << "line 1\nline 2\r\n\ttabbed\n";
        QTest::newRow("outer spaces") << "  padded  ";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Dr. Jürgen Groß – €5 ☺");
        QTest::newRow("astral") << Units({'a', 0xD83D, 0xDE00, 'b'});
        // An unpaired surrogate has no UTF-8 form, yet the file must stay valid UTF-8. The units
        // therefore have to be written as escapes and put together again on reading.
        QTest::newRow("lone surrogates") << Units({0xD800, 'x', 0xDC00});
        QTest::newRow("controls and NUL") << Units({0, 1, 0x1F, 0x7F, 0x85, 'z', 0});
        // Holds a quote, an equals sign, a section header and comment signs behind real line
        // breaks. If the breaks were written as they are, the later lines would be read as syntax.
        QTest::newRow("looks like syntax") << "\"=sz:\"[HKEY_LOCAL_MACHINE\\x]\n;comment\n#c";
    }

    void roundTrips()
    {
        QFETCH(QString, text);
        {
            CRegKey writer;
            QCOMPARE(writer.Create(RegHive::CurrentUser, "\\ControlPanel\\Owner"), ERROR_SUCCESS);
            QCOMPARE(writer.SetStringValue("Notes", text), ERROR_SUCCESS);
            // The quote and equals sign at the end of the name are the very characters that close
            // a name in the file, so names need the same escaping as texts. For the empty row they
            // are the whole name.
            QCOMPARE(writer.SetStringValue(text + "\"=", text), ERROR_SUCCESS); // as a value name too
            QCOMPARE(writer.SetDWORDValue("Max", 0xFFFFFFFFu), ERROR_SUCCESS);
            QCOMPARE(writer.SetDWORDValue("Zero", 0), ERROR_SUCCESS);
            QCOMPARE(writer.SetBinaryValue("Raw", text.toUtf8() + QByteArray("\0\xFF", 2)), ERROR_SUCCESS);
        }
        const QByteArray file = ReadFile();
        // Decoding replaces malformed bytes with U+FFFD, so the bytes come back the same only if
        // there were none.
        QCOMPARE(QString::fromUtf8(file).toUtf8(), file); // valid UTF-8
        // One header and five values make 6 lines. A line break that slipped through unescaped
        // would raise the count.
        QCOMPARE(file.count('\n'), 6);                    // one line per value

        CRegKey reader;
        QCOMPARE(reader.Open(RegHive::CurrentUser, "\\ControlPanel\\Owner"), ERROR_SUCCESS);
        QString value;
        QCOMPARE(reader.QueryStringValue("Notes", value, 100000), ERROR_SUCCESS);
        QCOMPARE(value, text);
        // Emptied so that the second query cannot pass with the text left over from the first.
        value.clear();
        QCOMPARE(reader.QueryStringValue(text + "\"=", value, 100000), ERROR_SUCCESS);
        QCOMPARE(value, text);
        quint32 dword = 0;
        QCOMPARE(reader.QueryDWORDValue("Max", dword), ERROR_SUCCESS);
        QCOMPARE(dword, 0xFFFFFFFFu);
        QCOMPARE(reader.QueryDWORDValue("Zero", dword), ERROR_SUCCESS);
        QCOMPARE(dword, 0u);
        RegType type = REG_NONE;
        QByteArray bytes;
        QCOMPARE(reader.QueryValue("Raw", type, bytes, 100000), ERROR_SUCCESS);
        QCOMPARE(type, REG_BINARY);
        QCOMPARE(bytes, text.toUtf8() + QByteArray("\0\xFF", 2));
    }

    void writesTheDocumentedFormat()
    {
        CRegKey key;
        QCOMPARE(key.Create(RegHive::LocalMachine, "SOFTWARE\\KVN\\PPC\\"), ERROR_SUCCESS);
        QCOMPARE(key.SetStringValue("InstallDir", "/opt/pellix"), ERROR_SUCCESS);
        QCOMPARE(key.SetDWORDValue("Count", 42), ERROR_SUCCESS);
        QCOMPARE(key.SetBinaryValue("Owner", QByteArray::fromHex("41004200")), ERROR_SUCCESS);
        // The path was given without a leading and with a trailing backslash, but the header has
        // neither. Values stand in the order they were set, names and texts are quoted, and 42 is
        // written as eight lower case hexadecimal digits.
        QCOMPARE(ReadFile(), QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n"
                                        "\"InstallDir\"=sz:\"/opt/pellix\"\n"
                                        "\"Count\"=dword:0000002a\n"
                                        "\"Owner\"=hex:41,00,42,00\n"));
    }

    void namesKeepTheCaseFirstWritten()
    {
        CRegKey first;
        QCOMPARE(first.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        QCOMPARE(first.SetStringValue("InstallDir", "/old"), ERROR_SUCCESS);

        CRegKey second;
        // Another spelling of the same path must find the existing section, and INSTALLDIR must
        // replace the InstallDir line. The file keeps the spelling of the first writer for both.
        QCOMPARE(second.Create(RegHive::LocalMachine, "\\\\software\\\\kvn\\ppc\\"), ERROR_SUCCESS);
        QCOMPARE(second.SetStringValue("INSTALLDIR", "/new"), ERROR_SUCCESS);
        CRegKey parent; // a key with a subkey exists even without a section of its own
        QCOMPARE(parent.Open(RegHive::LocalMachine, "\\software\\KVN"), ERROR_SUCCESS);
        QCOMPARE(parent.SetDWORDValue("Version", 1), ERROR_SUCCESS);

        // The parent was opened as software\KVN, yet its new header reads SOFTWARE\KVN, the
        // spelling already present in the path of the child. The new section goes to the end,
        // after a blank line.
        QCOMPARE(ReadFile(), QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n"
                                        "\"InstallDir\"=sz:\"/new\"\n"
                                        "\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN]\n"
                                        "\"Version\"=dword:00000001\n"));
        QString value;
        // The first key was opened before the other one wrote, so finding /new shows that it holds
        // no copy of the values.
        QCOMPARE(first.QueryStringValue("installdir", value, 260), ERROR_SUCCESS);
        QCOMPARE(value, QString("/new"));
    }

    void deleteValue()
    {
        CRegKey key;
        QCOMPARE(key.Create(RegHive::CurrentUser, "\\ControlPanel\\Owner"), ERROR_SUCCESS);
        QCOMPARE(key.SetStringValue("Owner", "A"), ERROR_SUCCESS);
        QCOMPARE(key.SetStringValue("Notes", "B"), ERROR_SUCCESS);
        QCOMPARE(key.DeleteValue("OWNER"), ERROR_SUCCESS);
        QString value;
        QCOMPARE(key.QueryStringValue("Owner", value, 260), ERROR_FILE_NOT_FOUND);
        QCOMPARE(key.QueryStringValue("Notes", value, 260), ERROR_SUCCESS);
        QCOMPARE(key.DeleteValue("Owner"), ERROR_FILE_NOT_FOUND);
    }

    // Each call reads the file afresh, and a rewrite keeps what it does not understand.
    void handEditsSurvive()
    {
        CRegKey key;
        QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        WriteFile("; written by hand\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n"
                  "InstallDir=sz:/opt/pellix\n"
                  "this line is wrong\n"
                  "\n\n"
                  "[HKEY_CLASSES_ROOT\\.qld]\n"
                  "@=\"qdata\"\n"
                  "[HKEY_CURRENT_USER\\ControlPanel\\Owner]\n"
                  "\"Owner\"=hex:41,00\n");
        QString value;
        QCOMPARE(key.QueryStringValue("InstallDir", value, 260), ERROR_SUCCESS);
        QCOMPARE(value, QString("/opt/pellix"));
        QCOMPARE(key.SetDWORDValue("Count", 7), ERROR_SUCCESS);
        // The new value goes below the last line of its section that is not blank, ahead of the
        // two empty lines. The unquoted value, the wrong line and the other sections keep their
        // exact form.
        QCOMPARE(ReadFile(), QByteArray("; written by hand\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n"
                                        "InstallDir=sz:/opt/pellix\n"
                                        "this line is wrong\n"
                                        "\"Count\"=dword:00000007\n"
                                        "\n\n"
                                        "[HKEY_CLASSES_ROOT\\.qld]\n"
                                        "@=\"qdata\"\n"
                                        "[HKEY_CURRENT_USER\\ControlPanel\\Owner]\n"
                                        "\"Owner\"=hex:41,00\n"));

        QFile::remove(FileName()); // the key went away by hand: a change puts it back
        // The key object is still open, so the answer is a missing value and not an invalid
        // handle.
        QCOMPARE(key.QueryStringValue("InstallDir", value, 260), ERROR_FILE_NOT_FOUND);
        QCOMPARE(key.SetStringValue("InstallDir", "/again"), ERROR_SUCCESS);
        QCOMPARE(ReadFile(), QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n"
                                        "\"InstallDir\"=sz:\"/again\"\n"));
    }

    // Files the program did not write: a change elsewhere leaves every byte of them as it was, and a
    // change of one of their values touches that line only.
    void oddFilesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("changed"); // the file after "Count" of the key is set to 7

        const QByteArray ppc("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n");
        const QByteArray count("\"Count\"=dword:00000007\n");
        // The stray bytes must come back unchanged. A rewrite that decodes the file to text and
        // encodes it again would turn each of them into a replacement character.
        QTest::newRow("not UTF-8") << ppc + "\"Owner\"=sz:\"M\xFCller \xC3\"\n\xFF\xFE; comment\n"
                                   << ppc + "\"Owner\"=sz:\"M\xFCller \xC3\"\n\xFF\xFE; comment\n" + count;
        // The later line is the one that counts for reading, so it is the one replaced. It keeps
        // its own spelling, count, but gains quotes; the earlier line stays.
        QTest::newRow("value written twice")
            << ppc + "\"Count\"=dword:1\n\"Other\"=sz:\"x\"\ncount=dword:2\n"
            << ppc + "\"Count\"=dword:1\n\"Other\"=sz:\"x\"\n\"count\"=dword:00000007\n";
        // A new value goes into the first of the two sections, before the blank line that ends it.
        QTest::newRow("key written twice") << ppc + "\"A\"=dword:1\n\n" + ppc + "\"B\"=dword:2\n"
                                           << ppc + "\"A\"=dword:1\n" + count + "\n" + ppc + "\"B\"=dword:2\n";
        QTest::newRow("raw NUL") << ppc + QByteArray("\"T\"=sz:\"a\0b\"\n", 13)
                                 << ppc + QByteArray("\"T\"=sz:\"a\0b\"\n", 13) + count;
        // The last line has to be ended first, or the new value would be glued to it.
        QTest::newRow("no final line end") << ppc + "\"T\"=sz:\"x\"" << ppc + "\"T\"=sz:\"x\"\n" + count;
        const QByteArray crlf("\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\r\n T = sz: x \r\n");
        // The added line takes the CRLF ending of the file, and the mark at the start survives.
        QTest::newRow("CRLF and a BOM") << crlf << crlf + "\"Count\"=dword:00000007\r\n";
        // A line with an unreadable value still belongs to its name and is replaced where it
        // stands, between the two comments, instead of a second line being added.
        QTest::newRow("malformed value replaced") << ppc + "; keep\n\"Count\"=dword:xyz\n# keep\n"
                                                  << ppc + "; keep\n" + count + "# keep\n";
    }

    void oddFilesRoundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, changed);
        WriteFile(file);
        {
            CRegKey other;
            QCOMPARE(other.Create(RegHive::CurrentUser, "\\ControlPanel\\Owner"), ERROR_SUCCESS);
            QCOMPARE(other.SetStringValue("Owner", "A"), ERROR_SUCCESS);
            QCOMPARE(other.DeleteValue("Owner"), ERROR_SUCCESS);
        }
        const QByteArray withOther = ReadFile();
        // Only the start is compared, because Create leaves the new section behind after the
        // file's own content, even once its value is deleted again.
        QVERIFY2(withOther.startsWith(file), withOther.constData());
        // Back to the original bytes, so that the second half measures a single change.
        WriteFile(file);
        CRegKey key;
        QCOMPARE(key.Open(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        QCOMPARE(key.SetDWORDValue("Count", 7), ERROR_SUCCESS);
        QCOMPARE(ReadFile(), changed);
        quint32 value = 0;
        QCOMPARE(key.QueryDWORDValue("Count", value), ERROR_SUCCESS);
        QCOMPARE(value, 7u);
    }

    void deleteRemovesEveryLineOfTheValue()
    {
        // Two lines carry the name, the later one in other case and malformed. If the delete
        // removed just the line that counts, the 1 above it would come back to life.
        WriteFile("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n\"A\"=dword:1\n\"B\"=dword:2\na=dword:\n");
        CRegKey key;
        QCOMPARE(key.Open(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        QCOMPARE(key.DeleteValue("A"), ERROR_SUCCESS);
        QCOMPARE(ReadFile(), QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n\"B\"=dword:2\n"));
        quint32 value = 0;
        QCOMPARE(key.QueryDWORDValue("A", value), ERROR_FILE_NOT_FOUND);
    }

    void closedKeyAndBadPaths()
    {
        CRegKey key;
        QString text = "untouched";
        quint32 dword = 0;
        RegType type = REG_NONE;
        QByteArray data;
        QCOMPARE(key.QueryStringValue("InstallDir", text, 260), ERROR_INVALID_HANDLE);
        QCOMPARE(key.QueryDWORDValue("Count", dword), ERROR_INVALID_HANDLE);
        QCOMPARE(key.QueryValue("Owner", type, data, 768), ERROR_INVALID_HANDLE);
        QCOMPARE(key.SetStringValue("InstallDir", "/x"), ERROR_INVALID_HANDLE);
        QCOMPARE(key.DeleteValue("InstallDir"), ERROR_INVALID_HANDLE);
        // The path contains a real line break, which would split the section header over two
        // lines. It must be refused before anything is written, so the file may not even exist
        // afterwards.
        QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\nPPC"), ERROR_INVALID_PARAMETER);
        QVERIFY(!key.IsOpen());
        QVERIFY(!QFile::exists(FileName()));

        QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE"), ERROR_SUCCESS);
        key.Close();
        QVERIFY(!key.IsOpen());
        QCOMPARE(key.SetStringValue("InstallDir", "/x"), ERROR_INVALID_HANDLE);
        QCOMPARE(text, QString("untouched"));
    }

    void failedWriteIsReported()
    {
        const QString blocker = m_root->path() + "/file";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A directory cannot be made below a plain file, and this holds for root too, so unlike
        // the permission tests this one needs no skip. init() sets the variable again for the next
        // test.
        qputenv("PELLIX_DEVICE_ROOT", QFile::encodeName(blocker + "/root")); // below a plain file
        CRegKey key;
        QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_CANTWRITE);
        QVERIFY(!key.IsOpen());
    }

    void unwritableFileKeepsItsContent()
    {
        if (geteuid() == 0) {
            QSKIP("root ignores file permissions");
        }
        CRegKey key;
        QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        QCOMPARE(key.SetStringValue("InstallDir", "/opt/pellix"), ERROR_SUCCESS);
        const QByteArray before = ReadFile();
        // Locks the directory and not the file, which stays writable for its owner. The errors
        // expected below thus depend on a save needing a new entry in the directory, as when a
        // finished new file takes the place of the old one.
        QVERIFY(chmod(QFile::encodeName(m_root->path()).constData(), 0555) == 0);
        // A failed check returns from the test early, so the permissions are restored by a guard.
        // It runs before cleanup(), which could not delete the file from a directory without write
        // permission.
        const auto restore = qScopeGuard([this] { chmod(QFile::encodeName(m_root->path()).constData(), 0755); });

        QCOMPARE(key.SetStringValue("InstallDir", "/elsewhere"), ERROR_CANTWRITE);
        QCOMPARE(key.SetDWORDValue("Count", 1), ERROR_CANTWRITE);
        QCOMPARE(key.DeleteValue("InstallDir"), ERROR_CANTWRITE);
        CRegKey other;
        QCOMPARE(other.Create(RegHive::CurrentUser, "\\ControlPanel\\Owner"), ERROR_CANTWRITE);
        QVERIFY(!other.IsOpen());
        QCOMPARE(ReadFile(), before);
        QString value;
        // The key must not answer with /elsewhere, the text of the failed write.
        QCOMPARE(key.QueryStringValue("InstallDir", value, 260), ERROR_SUCCESS);
        QCOMPARE(value, QString("/opt/pellix"));
    }

    void unreadableFileIsNotOverwritten()
    {
        if (geteuid() == 0) {
            QSKIP("root ignores file permissions");
        }
        WriteFile("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n\"InstallDir\"=sz:\"/opt/pellix\"\n");
        QVERIFY(QFile::setPermissions(FileName(), QFileDevice::WriteOwner));
        CRegKey key;
        // If an unreadable file were treated as a missing one, Create would start a new file and
        // lose the stored values. It has to fail and leave the key closed instead.
        QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_ACCESS_DENIED);
        QVERIFY(!key.IsOpen());
        // Reading is allowed again before the comparison, since ReadFile gives an empty array for
        // a file it cannot open.
        QVERIFY(QFile::setPermissions(FileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(ReadFile(), QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n"
                                        "\"InstallDir\"=sz:\"/opt/pellix\"\n"));
    }

    void concurrentChangesAreNotLost()
    {
        {
            CRegKey key;
            // The section is made before the threads start, so that Open succeeds in both and they
            // compete only in changing values.
            QCOMPARE(key.Create(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        }
        constexpr int kEach = 40;
        // Each thread uses a key object of its own, so what they share is the file. A change
        // rewrites the file from what was read before; without a lock around both steps, one
        // thread would put back a state that lacks the other's value.
        const auto writeValues = [](const QString& prefix) {
            CRegKey key;
            if (key.Open(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC") != ERROR_SUCCESS) {
                return;
            }
            for (int i = 0; i < kEach; ++i) {
                // The result is not looked at here. A call that failed shows up below as a value
                // that is missing.
                key.SetDWORDValue(prefix + QString::number(i), quint32(i));
            }
        };
        std::thread worker(writeValues, QStringLiteral("worker"));
        writeValues(QStringLiteral("main"));
        // Both writers must be done before the check. The prefixes keep their names apart, so 2 *
        // 40 = 80 values have to be there.
        worker.join();

        CRegKey key;
        QCOMPARE(key.Open(RegHive::LocalMachine, "\\SOFTWARE\\KVN\\PPC"), ERROR_SUCCESS);
        for (const QString& prefix : {QStringLiteral("worker"), QStringLiteral("main")}) {
            for (int i = 0; i < kEach; ++i) {
                // Lies outside the written range of 0 to 39, so a query that succeeds without
                // storing a value is noticed.
                quint32 value = 0xFFFF;
                QCOMPARE(key.QueryDWORDValue(prefix + QString::number(i), value), ERROR_SUCCESS);
                QCOMPARE(value, quint32(i));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestRegKey)
#include "tst_regkey.moc"
