/*
 * Runs WriteFileAtomically through a table of situations, one fresh temporary folder per row. Each
 * row names a situation, which the test body sets up on disk, and gives the step, reason and file
 * mode expected back. After the call the test checks the result first, then the disk: mode,
 * content, the link itself and leftover temporary files. The names in the "how" column must match
 * the strings compared in write().
 */
#include "platform/SafeFile.h"
#include "support/FileBytes.h"
#include "support/FileMode.h"
#include "support/ScopedFileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The one writer of whole files: the file is the new bytes or the old ones, never a part, and a
// failure says why.
class TestSafeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void write_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("mode"); // of the file afterwards; -1 none, -2 not looked at
        QTest::newRow("new file") << u"new"_s << int(pellix::FileWriteResult::Written) << QString() << 0600;
        QTest::newRow("replaces, keeps the mode")
            << u"old"_s << int(pellix::FileWriteResult::Written) << QString() << 0640;
        // The mode is read from the target, so 0640 here shows that the write reached the linked
        // file.
        QTest::newRow("through a link") << u"link"_s << int(pellix::FileWriteResult::Written) << QString() << 0640;
        QTest::newRow("disk full") << u"full"_s << int(pellix::FileWriteResult::WriteFailed) << u"The disk is full."_s
                                   << 0640;
        QTest::newRow("no such folder") << u"missing"_s << int(pellix::FileWriteResult::OpenFailed)
                                        << u"The folder does not exist."_s << -1;
        QTest::newRow("a folder in the way") << u"folder"_s << int(pellix::FileWriteResult::OpenFailed)
                                             << u"A folder of that name is in the way."_s << -2;
    }
    void write()
    {
        QFETCH(QString, how);
        QFETCH(int, step);
        QFETCH(QString, reason);
        QFETCH(int, mode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(u"file.txt"_s);
        const QByteArray old(3000, 'o');
        const QByteArray bytes(5000, 'n');
        // The three excluded cases need file.txt absent at first; the others start from 3000 old
        // bytes.
        if (how != u"new" && how != u"missing" && how != u"folder") {
            QVERIFY(WriteAll(path, old));
            // These flags make 0640, which differs from the 0600 expected of a new file, so a lost
            // mode shows up.
            QVERIFY(
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        }
        // The name handed to the writer; path stays the file that is checked. They differ only for
        // the link.
        QString written = path;
        if (how == u"link") {
            written = dir.filePath(u"link.txt"_s);
            QVERIFY(QFile::link(path, written));
        } else if (how == u"missing") {
            path = written = dir.filePath(u"nowhere/file.txt"_s);
        } else if (how == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(u"file.txt"_s));
        }
        pellix::FileWriteResult result;
        {
            // The inner block destroys the limit before the checks run. With 1000 bytes allowed
            // and 5000 to write, the write fails, while the old 3000 bytes were stored before the
            // limit applied.
            std::optional<ScopedFileSizeLimit> limit;
            if (how == u"full") {
                limit.emplace(1000);
                QVERIFY(limit->IsOk());
            }
            result = pellix::WriteFileAtomically(written, bytes);
        }
        QCOMPARE(int(result.step), step);
        QCOMPARE(result.reason, reason);
        if (mode != -2) {
            QCOMPARE(FileMode(path), mode);
        } else {
            QVERIFY(QFileInfo(path).isDir());
        }
        // Old and new content differ in both length and letter, so a mixture of the two matches
        // neither.
        if (result.Ok()) {
            QCOMPARE(ReadAll(path), bytes);
        } else if (how == u"full") {
            QCOMPARE(ReadAll(path), old);
        }
        if (how == u"link") {
            QVERIFY(QFileInfo(written).isSymLink());
        }
        // Nothing is left beside the file.
        QCOMPARE(QDir(dir.path()).entryList({u"*.new-*"_s}, QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
