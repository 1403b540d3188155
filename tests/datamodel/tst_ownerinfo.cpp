/*
 * Checks how COwnerInfo reads the device owner's texts from a registry file. Each test points
 * PELLIX_DEVICE_ROOT at a temporary directory, writes a registry.ini there, calls Read() and
 * compares the texts. The helpers build the hex form of a binary record in which several texts sit
 * at fixed byte offsets; the last text comes from the separate Notes value. The environment
 * variable belongs to the whole process, so its first value is saved before the tests and put back
 * after them.
 */
#include "datamodel/OwnerInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kSection = "[HKEY_CURRENT_USER\\ControlPanel\\Owner]\n";

// A value line in the registry file's hex form.
QByteArray HexLine(const QByteArray& name, const QByteArray& bytes)
{
    // Bytes become two-digit hex numbers with commas between them, so the bytes 05 and E9 give
    // "05,e9".
    QByteArray line = '"' + name + "\"=hex:";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        // The cast matters where char is signed: byte E9 would otherwise be a negative number and
        // print with far more than two digits. Padding turns 5 into "05".
        line += QByteArray::number(static_cast<unsigned char>(bytes[i]), 16).rightJustified(2, '0');
    }
    return line + '\n';
}

// Writes each 16-bit unit with its low byte first, so 'é' (U+00E9) becomes E9 00. No terminator is
// added.
QByteArray Utf16(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// A record of `size` zero bytes with texts placed at byte offsets.
QByteArray Record(int size, const QList<std::pair<int, QString>>& texts)
{
    QByteArray bytes(size, '\0');
    for (const auto& [offset, text] : texts) {
        const QByteArray units = Utf16(text);
        // Equal lengths are exchanged, so the record keeps its size while a text fits. A text that
        // runs past the end would lengthen it, which is why the result is cut to size.
        bytes.replace(offset, units.size(), units);
    }
    return bytes.left(size);
}

} // namespace

class TestOwnerInfo : public QObject
{
    Q_OBJECT

private:
    // The value alone cannot tell an unset variable from an empty one, so m_hadRoot records that
    // and decides between restoring and removing it.
    QByteArray m_savedRoot;
    bool m_hadRoot = false;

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

    void read_data()
    {
        QTest::addColumn<QByteArray>("registry"); // null: no registry file at all
        QTest::addColumn<QStringList>("texts");
        const QStringList none(COwnerInfo::kTextCount, QString());

        QTest::newRow("no registry") << QByteArray() << none;
        QTest::newRow("empty key") << kSection << none;
        // The string takes 20 bytes with its terminator and ends before offset 72, where the
        // second text starts, so the other texts are empty.
        QTest::newRow("string owner") << kSection + "\"Owner\"=sz:\"Dr. Smith\"\n"
                                      << QStringList{u"Dr. Smith"_s, {}, {}, {}, {}, {}};
        // Key and value names match in any letter case, and the string may stand without quotes.
        QTest::newRow("other case") << QByteArray("[hkey_current_user\\controlpanel\\owner]\nowner=sz:Dr. Who\n")
                                    << QStringList{u"Dr. Who"_s, {}, {}, {}, {}, {}};
        // The offsets count bytes, two per character: 72, 144, 516 and 566 are characters 36, 72,
        // 258 and 283.
        QTest::newRow("binary record") << kSection +
                                              HexLine("Owner", Record(768, {{0, u"Dr. Jane Roe"_s},
                                                                            {72, u"Clinic é"_s},
                                                                            {144, u"555-0100"_s},
                                                                            {516, u"1 Main St"_s},
                                                                            {566, u"jane@example.org"_s}})) +
                                              "\"Notes\"=sz:\"Night shift\"\n"
                                       << QStringList{u"Dr. Jane Roe"_s, u"Clinic é"_s,         u"555-0100"_s,
                                                      u"1 Main St"_s,    u"jane@example.org"_s, u"Night shift"_s};
        // Without a NUL a text runs to the end of the data; slots beyond the data are empty.
        QTest::newRow("short record") << kSection + HexLine("Owner", Record(78, {{0, u"Ann"_s}, {72, u"Lab"_s}}))
                                      << QStringList{u"Ann"_s, u"Lab"_s, {}, {}, {}, {}};
        // 768 bytes of x without a terminator, so each text runs from its offset to the end: 384
        // characters, then 384 - 36 = 348, 384 - 72 = 312, 384 - 258 = 126 and 384 - 283 = 101.
        QTest::newRow("text to the end") << kSection + HexLine("Owner", Utf16(QString(384, u'x')))
                                         << QStringList{QString(384, u'x'), QString(348, u'x'), QString(312, u'x'),
                                                        QString(126, u'x'), QString(101, u'x'), {}};
        // Two bytes over the limit discard the whole owner record, not just its tail. Notes is
        // read on its own and survives.
        QTest::newRow("owner longer than 768 bytes")
            << kSection + HexLine("Owner", Record(770, {{0, u"Too long"_s}})) + "\"Notes\"=sz:\"kept\"\n"
            << QStringList{{}, {}, {}, {}, {}, u"kept"_s};
        // 383 characters and a terminator make 384 units, exactly 768 bytes. A string owner is cut
        // up by the same offsets as a binary one, hence 383 - 36 = 347 and so on.
        QTest::newRow("string owner at the limit")
            << kSection + "\"Owner\"=sz:\"" + QByteArray(383, 'a') + "\"\n"
            << QStringList{QString(383, u'a'), QString(347, u'a'), QString(311, u'a'),
                           QString(125, u'a'), QString(100, u'a'), {}};
        // One more character makes 385 units with the terminator, or 770 bytes, and the value is
        // dropped.
        QTest::newRow("string owner beyond the limit") << kSection + "\"Owner\"=sz:\"" + QByteArray(384, 'a') + "\"\n"
                                                       << none;
        // 256 characters and a terminator take 514 bytes, so Notes is dropped while the owner
        // stays.
        QTest::newRow("notes beyond 512 bytes")
            << kSection + "\"Owner\"=sz:\"Bo\"\n\"Notes\"=sz:\"" + QByteArray(256, 'n') + "\"\n"
            << QStringList{u"Bo"_s, {}, {}, {}, {}, {}};
    }

    void read()
    {
        QFETCH(QByteArray, registry);
        QFETCH(QStringList, texts);
        // A new directory for each row, so a registry file written by one row cannot reach the
        // next.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
        const QString file = root.filePath(u"registry.ini"_s);
        if (!registry.isNull()) {
            // The file object lives only in this block; its destructor flushes and closes the file
            // before Read() opens it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(registry), registry.size());
        }

        COwnerInfo owner;
        QCOMPARE(owner.GetOwnerName(), QString());
        // The result is 1 in each row, even with no registry file or with a value that was
        // dropped, so it does not tell whether an owner was found.
        QCOMPARE(owner.Read(), 1);
        QCOMPARE(owner.GetOwnerName(), texts[0]);
        for (int i = 0; i < COwnerInfo::kTextCount; ++i) {
            QCOMPARE(owner.GetText(i), texts[i]);
        }

        // The key exists afterwards, so a user finds where to write the owner.
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // Lower case on both sides, because one row writes the key that way and the others in
        // mixed case.
        QVERIFY(in.readAll().toLower().contains("[hkey_current_user\\controlpanel\\owner]"));
    }

    void readAgainForgetsOldTexts()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
        QFile out(root.filePath(u"registry.ini"_s));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(kSection + "\"Owner\"=sz:\"Dr. Smith\"\n");
        // Closing flushes the buffered text; without it Read() might find an empty file.
        out.close();

        COwnerInfo owner;
        owner.Read();
        QCOMPARE(owner.GetOwnerName(), u"Dr. Smith"_s);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(kSection);
        out.close();
        // The same object reads a key that has no owner now. The old name must go, even though
        // there is no new value to overwrite it.
        owner.Read();
        QCOMPARE(owner.GetOwnerName(), QString());
    }
};

QTEST_GUILESS_MAIN(TestOwnerInfo)
#include "tst_ownerinfo.moc"
