/*
 * Checks the preferences object through its XML file: the exact bytes a save writes, what a load
 * takes back, and what both leave on disk when they fail. Tests save or hand-write a file, load it
 * into an object and compare the getters. They share one temporary folder and keep apart by file
 * name, except where the folder's own contents or permissions are under test and a private folder
 * is made. The dirty flag and modified time are checked beside the values, since a setter must
 * move them on a real change while a save must leave them alone.
 */
#include "datamodel/Preferences.h"
#include "datamodel/XmlReader.h"
#include "platform/DevicePath.h"
#include "support/FileBytes.h"
#include "support/FileMode.h"
#include "support/ScopedFileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The whole file for an object with default values, created 45000.5 and modified 45001.25. Element
// order, tabs, the eleven decimals of a date and the short form of empty texts all take part in
// the comparison, so a new preference or a reordered writer needs a change here too.
const QByteArray kFreshFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<preference>\n"
                              "\t<datecreated>45000.50000000000</datecreated>\n"
                              "\t<datemodified>45001.25000000000</datemodified>\n"
                              "\t<documentcharge>0</documentcharge>\n"
                              "\t<keeppatientafterexport>0</keeppatientafterexport>\n"
                              "\t<key>0</key>\n"
                              "\t<patientschecked>-1</patientschecked>\n"
                              "\t<usebarcodescanner>0</usebarcodescanner>\n"
                              "\t<usepassword>0</usepassword>\n"
                              "\t<usepopupkeyboard>0</usepopupkeyboard>\n"
                              "\t<userpassword/>\n"
                              "\t<syncserver/>\n"
                              "\t<syncport/>\n"
                              "\t<lastsynctime>32874.00000000000</lastsynctime>\n"
                              "\t<verbosity>1</verbosity>\n"
                              "\t<aes>0</aes>\n"
                              "</preference>\n";

// Every value away from its default.
void FillAll(CPreferences& p)
{
    p.SetDocumentCharge(1);
    // These settings are plain integers, so 2, 3 and -7 must survive as they are and not collapse
    // to 1.
    p.SetKeepPatientAfterExport(2);
    // The largest 32-bit unsigned value, which a detour through a signed int would not carry.
    p.SetKey(4294967295u);
    // A new object holds -1 as well, which is why roundTrip puts 5 into the loading object first.
    p.SetPatientsChecked(-1);
    p.SetUseBarcodeScanner(3);
    p.SetUsePassword(1);
    p.SetUsePopupKeyboard(-7);
    p.SetUserPassword(u"0c9669ec677a29edba9daea8a68227df"_s);
    // Mixes characters that XML has to escape with letters that take two and three bytes in UTF-8,
    // so escaping and encoding are both exercised.
    p.SetSyncServer(u"a&b <c> \"d\" é €"_s);
    p.SetSyncPort(u"8080"_s);
    // This time of day has no exact binary fraction, so the round trip compares it within a
    // tolerance.
    p.SetLastSyncTime(COleDateTime(2024, 5, 6, 7, 8, 9));
    p.SetVerbosity(2);
    p.SetAes(1);
}

} // namespace

// Qt Test runs the private slots one after another on a single instance. A slot ending in _data
// fills a table, and its namesake then runs once for each row.
class TestPreferences : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed. Files stay from one test to the
    // next, so a new test needs a file name of its own.
    QTemporaryDir m_dir;
    // Joins the names and creates nothing; saveCreatesFolder depends on that.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // When this slot fails, Qt Test runs none of the tests, so no file is written to a path
    // without a folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A new object counts as changed but not stored, although no setter has run.
    void defaults()
    {
        CPreferences p;
        QCOMPARE(QByteArray(p.GetTag().GetName()), "preference");
        QCOMPARE(p.GetDocumentCharge(), 0);
        QCOMPARE(p.GetKey(), 0u);
        QCOMPARE(p.GetPatientsChecked(), -1);
        QCOMPARE(p.GetUserPassword(), QString());
        QCOMPARE(p.GetLastSyncTime().GetDayNumber(), 32874.0);
        QCOMPARE(p.GetLastSyncTime().GetStatus(), COleDateTime::valid);
        QCOMPARE(p.GetVerbosity(), 1u);
        QCOMPARE(p.GetAes(), 0);
        QCOMPARE(p.GetId(), -1);
        QVERIFY(!p.IsStored());
        QVERIFY(p.IsDirty());
    }

    // Both timestamps are set to fixed values first, so that the file can be compared whole.
    void goldenFile()
    {
        CPreferences p;
        p.SetCreated(COleDateTime(45000.5));
        p.SetModified(COleDateTime(45001.25));
        const QString path = Path(u"golden.xml"_s);
        QVERIFY(p.SaveFile(path));
        QCOMPARE(ReadAll(path), kFreshFile);
        // Saving is not a state change.
        QVERIFY(!p.IsStored());
        QVERIFY(p.IsDirty());
        QCOMPARE(p.GetModified(), COleDateTime(45001.25));
    }

    // Looks at the raw bytes because a mistake shared by writer and reader would cancel out in
    // roundTrip. The patterns include the line break and tab, so they match complete lines.
    void valuesOnDisk()
    {
        CPreferences p;
        FillAll(p);
        const QString path = Path(u"values.xml"_s);
        QVERIFY(p.SaveFile(path));
        const QByteArray bytes = ReadAll(path);
        QVERIFY(bytes.contains("\n\t<key>4294967295</key>\n"));
        QVERIFY(bytes.contains("\n\t<patientschecked>-1</patientschecked>\n"));
        // The quotes are escaped too, although XML does not require that in element text. C3 A9 is
        // the UTF-8 form of é and E2 82 AC that of €.
        QVERIFY(bytes.contains("\n\t<syncserver>a&amp;b &lt;c&gt; &quot;d&quot; \xC3\xA9 \xE2\x82\xAC</syncserver>\n"));
        QVERIFY(bytes.contains("\n\t<usepopupkeyboard>-7</usepopupkeyboard>\n"));
    }

    void roundTrip()
    {
        CPreferences saved;
        FillAll(saved);
        const QString path = Path(u"roundtrip.xml"_s);
        QVERIFY(saved.SaveFile(path));

        CPreferences loaded;
        // Start from other values so that each one is shown to come from the file.
        loaded.SetPatientsChecked(5);
        loaded.SetVerbosity(9);
        QCOMPARE(loaded.LoadFile(path), int(XmlReaderOk));
        QCOMPARE(loaded.GetDocumentCharge(), 1);
        QCOMPARE(loaded.GetKeepPatientAfterExport(), 2);
        QCOMPARE(loaded.GetKey(), 4294967295u);
        QCOMPARE(loaded.GetPatientsChecked(), -1);
        QCOMPARE(loaded.GetUseBarcodeScanner(), 3);
        QCOMPARE(loaded.GetUsePassword(), 1);
        QCOMPARE(loaded.GetUsePopupKeyboard(), -7);
        QCOMPARE(loaded.GetUserPassword(), saved.GetUserPassword());
        QCOMPARE(loaded.GetSyncServer(), u"a&b <c> \"d\" é €"_s);
        QCOMPARE(loaded.GetSyncPort(), u"8080"_s);
        QCOMPARE(loaded.GetLastSyncTime().GetStatus(), COleDateTime::valid);
        // Catches a result that lands just below the whole second and is cut down to 8.
        QCOMPARE(loaded.GetLastSyncTime().GetSecond(), 9);
        // Eleven decimals round by at most 5e-12 of a day, and neighbouring doubles near 45000 lie
        // about 7e-12 apart. The limit of 1e-10 leaves room for both and is still under 9
        // microseconds.
        QVERIFY(qAbs(loaded.GetLastSyncTime().GetDayNumber() - saved.GetLastSyncTime().GetDayNumber()) < 1e-10);
        QCOMPARE(loaded.GetVerbosity(), 2u);
        QCOMPARE(loaded.GetAes(), 1);
        QVERIFY(qAbs(loaded.GetCreated().GetDayNumber() - saved.GetCreated().GetDayNumber()) < 1e-10);
        // A load leaves the object dirty; a test that needs a clean one calls
        // SetState(StateLoaded).
        QVERIFY(loaded.IsDirty());
    }

    // A number too large for a double is no date: the setting keeps its value, and no save writes
    // "inf" or "nan", which would read back as 12/30/1899.
    void nonFiniteNumbers_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QByteArray>("number");
        QTest::newRow("lastsynctime 1e999") << QByteArray("lastsynctime") << QByteArray("1e999");
        QTest::newRow("lastsynctime -1e999") << QByteArray("lastsynctime") << QByteArray("-1e999");
        // 400 nines overflow a double, whose limit is about 1.8e308, without any exponent in the
        // text to give it away.
        QTest::newRow("lastsynctime long digits")
            << QByteArray("lastsynctime") << QByteArray("9").repeated(400) + QByteArray(".5");
        QTest::newRow("datecreated 1e999") << QByteArray("datecreated") << QByteArray("1e999");
        QTest::newRow("datemodified -1e400") << QByteArray("datemodified") << QByteArray("-1e400");
    }

    void nonFiniteNumbers()
    {
        QFETCH(QByteArray, element);
        QFETCH(QByteArray, number);
        const QString path = Path(u"nonfinite.xml"_s);
        // A good lastsynctime comes first and the row's element second. In the lastsynctime rows
        // the element thus occurs twice, and the overflowing one must leave the 45000.5 before it
        // in place.
        QVERIFY(WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preference>\n<lastsynctime>45000.5"
                               "</lastsynctime>\n<" +
                                   element + ">" + number + "</" + element + ">\n</preference>\n"));
        CPreferences p;
        // Taken before the load, because a rejected datecreated must leave exactly this value.
        const double created = p.GetCreated().GetDayNumber();
        QCOMPARE(p.LoadFile(path), int(XmlReaderOk));
        QCOMPARE(p.GetLastSyncTime().GetStatus(), COleDateTime::valid);
        QCOMPARE(p.GetLastSyncTime().GetDayNumber(), 45000.5);
        QVERIFY(std::isfinite(p.GetCreated().GetDayNumber()));
        if (element == "datecreated") {
            QCOMPARE(p.GetCreated().GetDayNumber(), created);
        }
        QVERIFY(std::isfinite(p.GetModified().GetDayNumber()));

        QVERIFY(p.SaveFile(path));
        const QByteArray saved = ReadAll(path);
        // Searches the whole file, so a future element whose name contains "inf" or "nan" would
        // fail here. The file's text is printed on failure.
        QVERIFY2(!saved.contains("inf") && !saved.contains("nan"), saved.constData());
        QVERIFY(saved.contains("\t<lastsynctime>45000.50000000000</lastsynctime>\n"));
        CPreferences again;
        QCOMPARE(again.LoadFile(path), int(XmlReaderOk));
        QCOMPARE(again.GetLastSyncTime().GetDayNumber(), 45000.5);
        QCOMPARE(again.GetCreated().GetDayNumber(), p.GetCreated().GetDayNumber());
    }

    // Elements are matched by name, not by position. Unknown ones are skipped with their
    // attributes and children, so the 7 inside the nested element reaches no setting.
    void otherOrderAndUnknownElements()
    {
        const QString path = Path(u"shuffled.xml"_s);
        QVERIFY(WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preference>\n"
                               "<aes>1</aes><colour>blue</colour>\n"
                               "<extra a=\"1\"><deep>7</deep></extra>\n"
                               "<syncport>4000</syncport><key>  +17 apples</key><verbosity>4294967295</verbosity>\n"
                               "<datecreated>40000.25</datecreated><syncserver>h&amp;s</syncserver>\n"
                               "<lastsynctime>45000.5</lastsynctime><usepassword>1</usepassword>\n"
                               "</preference>\n"));
        CPreferences p;
        QCOMPARE(p.LoadFile(path), int(XmlReaderOk));
        QCOMPARE(p.GetAes(), 1);
        QCOMPARE(p.GetSyncPort(), u"4000"_s);
        // Leading spaces and the plus sign are accepted and reading stops at the first character
        // that is no digit, so "  +17 apples" gives 17.
        QCOMPARE(p.GetKey(), 17u);
        QCOMPARE(p.GetVerbosity(), 4294967295u);
        QCOMPARE(p.GetCreated().GetDayNumber(), 40000.25);
        QCOMPARE(p.GetSyncServer(), u"h&s"_s);
        QCOMPARE(p.GetLastSyncTime().GetDayNumber(), 45000.5);
        QCOMPARE(p.GetUsePassword(), 1);
        // Untouched keys keep their defaults.
        QCOMPARE(p.GetPatientsChecked(), -1);
        QCOMPARE(p.GetDocumentCharge(), 0);
        QCOMPARE(p.GetUserPassword(), QString());
        // An unusual but well-formed file is no reason for the copy that a parse error makes.
        QVERIFY(!QFileInfo::exists(path + u".bad"_s));
    }

    void unsignedReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<unsigned>("key");
        QTest::newRow("largest") << QByteArray("4294967295") << 4294967295u;
        // Clamped to the maximum. Keeping just the low 32 bits would give 1215752191 instead.
        QTest::newRow("beyond saturates") << QByteArray("99999999999") << 4294967295u;
        // A minus sign counts down from zero modulo 2^32, so -1 becomes 4294967295.
        QTest::newRow("minus one wraps") << QByteArray("-1") << 4294967295u;
        QTest::newRow("leading space and junk") << QByteArray("\t 42x") << 42u;
        QTest::newRow("nothing reads") << QByteArray("abc") << 0u;
    }

    void unsignedReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(unsigned, key);
        const QString path = Path(u"unsigned.xml"_s);
        QVERIFY(WriteAll(path, "<preference><key>" + text + "</key></preference>"));
        CPreferences p;
        // No row expects 5, so the "abc" row shows that unreadable text stores 0 and does not keep
        // the old value.
        p.SetKey(5);
        QCOMPARE(p.LoadFile(path), int(XmlReaderOk));
        QCOMPARE(p.GetKey(), key);
    }

    // The field text selects the branch in setters() and must match it letter for letter; a text
    // that matches none runs the last branch.
    void setters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("changes");
        QTest::newRow("int same") << u"patientschecked -1"_s << false;
        QTest::newRow("int new") << u"patientschecked 0"_s << true;
        QTest::newRow("unsigned same") << u"verbosity 1"_s << false;
        QTest::newRow("unsigned new") << u"verbosity 2"_s << true;
        QTest::newRow("text same") << u"syncserver"_s << false;
        QTest::newRow("text case") << u"syncserver case"_s << true;
        QTest::newRow("date same") << u"lastsynctime"_s << false;
        // The day number is the same and only the status differs, which counts as a change here.
        // SetDoa of a visit, by contrast, ignores such a difference.
        QTest::newRow("date status") << u"lastsynctime invalid"_s << true;
        QTest::newRow("date value") << u"lastsynctime later"_s << true;
    }

    void setters()
    {
        QFETCH(QString, field);
        QFETCH(bool, changes);
        CPreferences p;
        p.SetSyncServer(u"Host"_s);
        p.SetState(StateLoaded); // clean, to see the effect of one setter
        // The marker lies far from the current time, so a setter that stamps the modified time
        // shows. SetModified itself must not make the object dirty, or the rows without a change
        // would fail.
        const COleDateTime marker(1000.5);
        p.SetModified(marker);

        if (field == u"patientschecked -1") {
            p.SetPatientsChecked(-1);
        } else if (field == u"patientschecked 0") {
            p.SetPatientsChecked(0);
            QCOMPARE(p.GetPatientsChecked(), 0);
        } else if (field == u"verbosity 1") {
            p.SetVerbosity(1);
        } else if (field == u"verbosity 2") {
            p.SetVerbosity(2);
            QCOMPARE(p.GetVerbosity(), 2u);
        } else if (field == u"syncserver") {
            p.SetSyncServer(u"Host"_s);
        } else if (field == u"syncserver case") {
            p.SetSyncServer(u"host"_s);
            QCOMPARE(p.GetSyncServer(), u"host"_s);
        } else if (field == u"lastsynctime") {
            p.SetLastSyncTime(COleDateTime(32874.0));
        } else if (field == u"lastsynctime invalid") {
            COleDateTime date(32874.0);
            date.SetStatus(COleDateTime::invalid);
            p.SetLastSyncTime(date);
            QCOMPARE(p.GetLastSyncTime().GetStatus(), COleDateTime::invalid);
        } else {
            p.SetLastSyncTime(COleDateTime(32874.5));
            QCOMPARE(p.GetLastSyncTime().GetDayNumber(), 32874.5);
        }
        QCOMPARE(p.IsDirty(), changes);
        QCOMPARE(p.GetModified() != marker, changes);
    }

    void saveCreatesFolder()
    {
        const QString path = Path(u"new/deeper/pxprefs.xml"_s);
        CPreferences p;
        QVERIFY(p.SaveFile(path));
        QVERIFY(QFileInfo(path).isFile());
        // The file holds the login digest: a new one is for its owner only, and a save keeps the
        // permissions the user gave an existing one.
        QCOMPARE(FileMode(path), 0600);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(p.SaveFile(path));
        // Owner read and write plus group read is 0640. A fall back to the 0600 of a new file
        // would show here.
        QCOMPARE(FileMode(path), 0640);
    }

    void defaultFilePath()
    {
        // The environment belongs to the whole process. It is put back before the comparison,
        // because a failing QCOMPARE returns from the function at once.
        const QByteArray saved = qgetenv("PELLIX_DEVICE_ROOT");
        qputenv("PELLIX_DEVICE_ROOT", m_dir.path().toUtf8());
        const QString path = CPreferences::DefaultFilePath();
        // qgetenv gives an empty array for a variable that is not set, so that case is restored by
        // unsetting it.
        if (saved.isEmpty()) {
            qunsetenv("PELLIX_DEVICE_ROOT");
        } else {
            qputenv("PELLIX_DEVICE_ROOT", saved);
        }
        QCOMPARE(path, m_dir.path() + u"/Program Files/Pellix/pxprefs.xml"_s);
    }

    // The first column selects the way to make the save fail, the second is the exact message that
    // SaveFile must put into its second argument.
    void failedSaveKeepsOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full half-way") << u"limit"_s << u"The disk is full."_s;
        QTest::newRow("parent is a file") << u"parent file"_s << u"A part of the path is not a folder."_s;
        QTest::newRow("read-only folder")
            << u"read-only"_s << u"Permission denied: the file or its folder may not be written."_s;
        QTest::newRow("target is a folder") << u"folder"_s << u"A folder of that name is in the way."_s;
    }

    void failedSaveKeepsOldFile()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        QString why;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(u"pxprefs.xml"_s);
        const QByteArray old = "<preference><syncserver>old</syncserver></preference>\n";
        QVERIFY(WriteAll(path, old));

        CPreferences p;
        FillAll(p);
        // FillAll made the object dirty. Marking it clean here lets the checks at the end see
        // whether the failed save touched its state.
        p.SetState(StateLoaded);
        const COleDateTime modified = p.GetModified();
        // Starts as true, so a branch that never reached SaveFile would fail the check below.
        bool saved = true;
        if (how == u"limit") {
            // Writes beyond the limit fail with EFBIG, for root as well.
            const ScopedFileSizeLimit limit(100);
            // The document is longer than 100 bytes, so the write breaks off part-way. The limit
            // object lives just for this block and is gone before the files are checked.
            QVERIFY(limit.IsOk());
            saved = p.SaveFile(path, &why);
        } else if (how == u"parent file") {
            // Treats the existing file as if it were a folder. The path is set back afterwards so
            // that the common checks read the old file.
            path = dir.filePath(u"pxprefs.xml/inner.xml"_s);
            saved = p.SaveFile(path, &why);
            path = dir.filePath(u"pxprefs.xml"_s);
        } else if (how == u"read-only") {
            if (geteuid() == 0) {
                QSKIP("root ignores folder permissions");
            }
            // Creating or replacing an entry needs write permission on the folder, not on the
            // file. The permission comes back right after the save, as the temporary folder could
            // not be emptied without it.
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            saved = p.SaveFile(path, &why);
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            // A folder takes the target's name one level down, while the old file stays beside it
            // for the common checks.
            QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
            QVERIFY(QDir(dir.path()).mkdir(u"sub/pxprefs.xml"_s));
            saved = p.SaveFile(dir.filePath(u"sub/pxprefs.xml"_s), &why);
            QVERIFY(QFileInfo(dir.filePath(u"sub/pxprefs.xml"_s)).isDir());
        }
        QVERIFY(!saved);
        QCOMPARE(why, reason);
        QCOMPARE(ReadAll(path), old);
        // No temporary is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"pxprefs.xml"_s});
        // After the failure the object is as it was: clean, with its old modified time and values,
        // so the caller can save again elsewhere.
        QVERIFY(!p.IsDirty());
        QCOMPARE(p.GetModified(), modified);
        QCOMPARE(p.GetSyncServer(), u"a&b <c> \"d\" é €"_s);
    }

    void unreadableFileCopiedAside_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("copied");
        QTest::newRow("cut short") << QByteArray("<preference><syncserver>host</syncserver>"
                                                 "<verbosity>3</verbosity><aes>1")
                                   << int(XmlReaderNoElements) << true;
        QTest::newRow("bad token") << QByteArray("<preference><verbosity>3</verbosity><aes>1</aes><<key>5</key>"
                                                 "</preference>")
                                   << int(XmlReaderInvalidToken) << true;
        // An empty but non-null array, so a file of zero bytes is written. The null array of the
        // last row means no file at all.
        QTest::newRow("empty") << QByteArray("") << int(XmlReaderNoElements) << true;
        QTest::newRow("well formed") << QByteArray("<preference><verbosity>3</verbosity><aes>1</aes></preference>")
                                     << int(XmlReaderOk) << false;
        QTest::newRow("missing") << QByteArray() << int(XmlReaderCantOpen) << false;
    }

    void unreadableFileCopiedAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"pxprefs.xml"_s);
        const QString bad = path + u".bad"_s;
        if (!content.isNull()) {
            QVERIFY(WriteAll(path, content));
        }
        // An older copy is replaced by the newer one.
        QVERIFY(WriteAll(bad, "older copy"));

        CPreferences p;
        QCOMPARE(p.LoadFile(path), code);
        // Only a parse error replaces the older copy. A good file or a missing one leaves it
        // alone.
        QCOMPARE(ReadAll(bad), copied ? content : QByteArray("older copy"));
        if (!content.isNull()) {
            // The original stays in place with the same bytes: it is copied, not renamed.
            QCOMPARE(ReadAll(path), content);
        }
        // An empty or missing file yields no values to check. In the "bad token" row the key 5
        // stands behind the broken tag, so it stays 0, while the verbosity before it is kept.
        if (code != int(XmlReaderCantOpen) && !content.isEmpty()) {
            // What was read before the error stays; the rest keeps its default.
            QCOMPARE(p.GetVerbosity(), 3u);
            QCOMPARE(p.GetKey(), 0u);
            QCOMPARE(p.GetPatientsChecked(), -1);
        }
        // The exact count shows that a load neither creates a missing file nor leaves anything
        // beside the original and its copy.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), content.isNull() ? 1 : 2);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include belongs at
// the end because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
