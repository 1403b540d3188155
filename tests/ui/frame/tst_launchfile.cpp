/*
 * Checks how a command line turns into launch data. CLaunchFile hands its results over through
 * globals in pellix::launch, so init() resets them and sets up a new temporary device root before
 * each data row. A row gives the input and the expected return code; the test writes a file with
 * Build() and WriteDeviceFile(), calls SetCommandLine() and then Read(), and compares the globals.
 * The codes are 1 for success, -1 for no usable file, -2 for malformed contents, -3 for text
 * without a valid tag and -5 for an empty command line.
 */
#include "platform/DevicePath.h"
#include "ui/frame/LaunchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Fields
{
    quint32 birth = 0;
    quint32 admission = 0;
    QByteArray account = "A100";
    QByteArray first = "Ann";
    QByteArray last = "Lee";
    QByteArray room = "12B";
    QByteArray fifth = "x";
    char gender = 'F';
};

// Puts the lowest byte first whatever the host's byte order: 86400 is 0x00015180 and gives 80 51
// 01 00.
QByteArray UInt32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[i] = char((v >> (8 * i)) & 0xff);
    }
    return b;
}

// Lays the file out as three 4-byte numbers, five texts each ended by a NUL, and one gender byte.
// The texts carry no lengths, so a missing NUL makes the file malformed. The tests do not look for
// the first number in the launch data.
QByteArray Build(const Fields& f)
{
    QByteArray bytes = UInt32(0xdeadbeef) + UInt32(f.birth) + UInt32(f.admission);
    for (const QByteArray& text : {f.account, f.first, f.last, f.room, f.fifth}) {
        bytes += text + '\0';
    }
    bytes += f.gender;
    return bytes;
}

// A device path of exactly `length` bytes in folders the file system accepts.
QByteArray LongPath(int length)
{
    QByteArray path;
    while (path.size() < length) {
        // Adds a backslash and up to 60 letters per turn: 259 gives four parts of 61 bytes, 244 in
        // all, then a backslash and 14 letters.
        path += '\\' + QByteArray(std::min<qsizetype>(60, length - path.size() - 1), 'p');
    }
    return path;
}

bool WriteDeviceFile(const QString& devicePath, const QByteArray& bytes)
{
    const QString path = pellix::DevicePath(devicePath);
    QDir().mkpath(QFileInfo(path).path());
    // Opening for writing truncates, so a shorter second file keeps no bytes of the first. The
    // file is closed, and so flushed, before the caller reads it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestLaunchFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toUtf8());
        pellix::launch::g_launchData = CLaunchData{};
        pellix::launch::LaunchDataPresent = 0;
    }

    void commandLine_data()
    {
        QTest::addColumn<QByteArray>("commandLine");
        QTest::addColumn<QString>("fileName"); // written below the device root when not empty
        QTest::addColumn<int>("result");
        QTest::newRow("empty") << QByteArray() << QString() << -5;
        // The explicit length keeps the bytes after the NUL, which the constructor would otherwise
        // drop.
        QTest::newRow("starts with NUL") << QByteArray("\0QBNI", 5) << QString() << -5;
        QTest::newRow("other text") << QByteArray("--help") << QString() << -3;
        QTest::newRow("tag with a space") << QByteArray("QBNI ") << QString() << -3;
        QTest::newRow("tag alone, no file") << QByteArray("QBNI") << QString() << -1;
        QTest::newRow("tag alone") << QByteArray("QBNI") << QStringLiteral("\\qldata.qld") << 1;
        QTest::newRow("tag alone, other case on disk") << QByteArray("QBNI") << QStringLiteral("\\QLDATA.QLD") << 1;
        QTest::newRow("reversed tag with path")
            << QByteArray("INBQ\\patient.qld") << QStringLiteral("\\patient.qld") << 1;
        // The 21 bytes are 4 of tag, 12 of path, the NUL and 4 more that must not become part of
        // the path.
        QTest::newRow("path ends at NUL")
            << QByteArray("INBQ\\patient.qld\0junk", 21) << QStringLiteral("\\patient.qld") << 1;
        QTest::newRow("reversed tag, no such file") << QByteArray("INBQ\\none.qld") << QString() << -1;
        // Both long files exist on disk, so the -1 for 260 bytes comes from the length of the
        // path; 259 is the longest accepted.
        QTest::newRow("path of 259 bytes") << "INBQ" + LongPath(259) << QString::fromLatin1(LongPath(259)) << 1;
        QTest::newRow("path of 260 bytes") << "INBQ" + LongPath(260) << QString::fromLatin1(LongPath(260)) << -1;
        QTest::newRow("path to a folder") << QByteArray("INBQ\\") << QString() << -1;
        QTest::newRow("path cannot leave the device root")
            << QByteArray("INBQ\\..\\..\\outside.qld") << QStringLiteral("\\outside.qld") << 1;
    }

    void commandLine()
    {
        QFETCH(QByteArray, commandLine);
        QFETCH(QString, fileName);
        QFETCH(int, result);
        if (!fileName.isEmpty()) {
            QVERIFY(WriteDeviceFile(fileName, Build(Fields{})));
        }
        CLaunchFile::SetCommandLine(commandLine);
        QCOMPARE(CLaunchFile::Read(), result);
        QCOMPARE(pellix::launch::LaunchDataPresent, result == 1 ? 1 : 0);
        if (result == 1) {
            QCOMPARE(pellix::launch::g_launchData.account, QByteArray("A100"));
        }
    }

    void contents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("birthDate");
        QTest::addColumn<double>("admissionDate");
        QTest::addColumn<int>("male");

        Fields f;
        QTest::newRow("zero seconds: 1904-01-01") << Build(f) << 1 << 1462.0 << 1462.0 << 0;
        f.birth = 86399;
        f.admission = 86400;
        QTest::newRow("a second short of a day, a whole day") << Build(f) << 1 << 1462.0 << 1463.0 << 0;
        // 4294967295 / 86400 is 49710.27, and the part of a day is dropped. 2840227200 / 86400 is
        // exactly 32873, and 1462 + 32873 = 34335.
        f.birth = 0xffffffffu;
        f.admission = 2840227200u; // 1994-01-01
        QTest::newRow("largest count") << Build(f) << 1 << 1462.0 + 49710 << 34335.0 << 0;
        f = Fields{};
        f.gender = 'M';
        QTest::newRow("male") << Build(f) << 1 << 1462.0 << 1462.0 << 1;
        f.gender = 'm';
        QTest::newRow("lower-case m is not male") << Build(f) << 1 << 1462.0 << 1462.0 << 0;
        f = Fields{};
        // The longest texts that are accepted; the loop further down makes each one byte longer
        // and expects -2.
        f.account = QByteArray(99, 'a');
        f.first = QByteArray(49, 'f');
        f.last = QByteArray(49, 'l');
        f.room = QByteArray(49, 'r');
        f.fifth = QByteArray(53, 'x');
        f.gender = 'M';
        QTest::newRow("every field full") << Build(f) << 1 << 1462.0 << 1462.0 << 1;
        f = Fields{};
        f.account = "";
        f.first = "";
        f.last = "";
        f.room = "";
        f.fifth = "";
        QTest::newRow("empty texts") << Build(f) << 1 << 1462.0 << 1462.0 << 0;

        // The zeros only fill the columns: contents() returns before it compares dates and gender
        // when the result is not 1.
        const auto malformed = [](const char* name, const QByteArray& bytes) {
            QTest::newRow(name) << bytes << -2 << 0.0 << 0.0 << 0;
        };
        malformed("empty file", QByteArray());
        malformed("shorter than the counts", QByteArray(11, '\0'));
        malformed("counts only", QByteArray(12, '\0'));
        f = Fields{};
        malformed("no gender byte", Build(f).chopped(1));
        malformed("fifth text without NUL", Build(f).chopped(2));
        malformed("account without NUL", QByteArray(12, '\0') + "A100");
        for (auto [name, field, length] :
             {std::tuple{"account of 100", &Fields::account, 100}, std::tuple{"first name of 50", &Fields::first, 50},
              std::tuple{"last name of 50", &Fields::last, 50}, std::tuple{"room of 50", &Fields::room, 50},
              std::tuple{"fifth text of 54", &Fields::fifth, 54}}) {
            // A fresh g each time leaves one text too long and the others valid, so the row tests
            // that one limit.
            Fields g;
            g.*field = QByteArray(length, 'z');
            malformed(name, Build(g));
        }
        // Only the first 1024 bytes count: a gender byte beyond them is missing.
        malformed("terminators past 1024 bytes", QByteArray(12, '\0') + QByteArray(1020, 'a') + QByteArray(5, '\0'));
    }

    void contents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(double, birthDate);
        QFETCH(double, admissionDate);
        QFETCH(int, male);

        // A previous read whose data a failed read must leave in place.
        Fields previous;
        previous.account = "KEEP";
        previous.gender = 'M';
        QVERIFY(WriteDeviceFile(QStringLiteral("\\qldata.qld"), Build(previous)));
        CLaunchFile::SetCommandLine("QBNI");
        QCOMPARE(CLaunchFile::Read(), 1);

        // The command line is not set again: Read() uses the stored one and opens the rewritten
        // file.
        QVERIFY(WriteDeviceFile(QStringLiteral("\\qldata.qld"), bytes));
        QCOMPARE(CLaunchFile::Read(), result);
        // Stays 1 from the first read even when the second one fails.
        QCOMPARE(pellix::launch::LaunchDataPresent, 1);
        const CLaunchData& data = pellix::launch::g_launchData;
        if (result != 1) {
            QCOMPARE(data.account, QByteArray("KEEP"));
            QCOMPARE(data.male, 1);
            return;
        }
        QCOMPARE(data.birthDate, birthDate);
        QCOMPARE(data.admissionDate, admissionDate);
        QCOMPARE(data.male, male);
        // Without the quint8 casts a byte such as 0xff could be sign-extended as a char and set
        // all the higher bits.
        QCOMPARE(data.birthSeconds, bytes.size() >= 8
                                        ? quint32(quint8(bytes[4])) | quint32(quint8(bytes[5])) << 8 |
                                              quint32(quint8(bytes[6])) << 16 | quint32(quint8(bytes[7])) << 24
                                        : 0u);
        const QList<QByteArray> texts = bytes.mid(12).split('\0');
        QCOMPARE(data.account, texts.at(0));
        QCOMPARE(data.firstName, texts.at(1));
        QCOMPARE(data.lastName, texts.at(2));
        QCOMPARE(data.room, texts.at(3));
        QCOMPARE(data.fifth, texts.at(4));
    }

    // The program name is skipped and the rest joined with a space, so a path that was split at a
    // space comes back whole. With the program name alone the result is empty.
    void commandLineFromArguments()
    {
        char program[] = "pellix";
        char tag[] = "INBQ\\a b.qld";
        char more[] = "x";
        char* argv[] = {program, tag, more, nullptr};
        QCOMPARE(CLaunchFile::CommandLineFromArguments(3, argv), QByteArray("INBQ\\a b.qld x"));
        QCOMPARE(CLaunchFile::CommandLineFromArguments(1, argv), QByteArray());
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_GUILESS_MAIN(TestLaunchFile)
#include "tst_launchfile.moc"
