/*
 * Checks how Windows-style paths are mapped onto a case-sensitive folder tree below a root named
 * by the environment variable PELLIX_DEVICE_ROOT. Before each test function and each data row,
 * init builds a small tree in a new temporary folder and points the variable at it; cleanup
 * deletes the tree again. The variable's earlier state is saved before the first test and put back
 * after the last. Tests may therefore change the variable or add folders without affecting one
 * another.
 */
#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestDevicePath : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can make a new folder each time and cleanup can delete it,
    // contents included, by destroying the object.
    std::unique_ptr<QTemporaryDir> m_root;
    QByteArray m_savedRoot;
    // Tells a variable that was unset from one that was empty: qgetenv returns an empty array for
    // both, but they are restored differently.
    bool m_hadRoot = false;

    void MakeFolder(const QString& relative) { QVERIFY(QDir().mkpath(m_root->path() + '/' + relative)); }
    void MakeFile(const QString& relative)
    {
        // Opening for writing creates an empty file, and the destructor closes it. The folder must
        // exist already, which is why init makes the folders first.
        QFile file(m_root->path() + '/' + relative);
        QVERIFY(file.open(QIODevice::WriteOnly));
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

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // encodeName turns the path into the bytes the file system uses, which is the form an
        // environment variable needs.
        qputenv("PELLIX_DEVICE_ROOT", QFile::encodeName(m_root->path()));
        MakeFolder("My Documents/Pellix");
        MakeFile("My Documents/Pellix/pellix.sdf");
        MakeFolder("Program Files/Pellix");
        // Three folders whose names differ in case alone. They can exist side by side only on a
        // case-sensitive file system, and the rows on exact matches and sorted order depend on
        // them.
        MakeFolder("data");
        MakeFolder("Data");
        MakeFolder("DATA");
        MakeFile("qldata.QLD");
    }

    void cleanup() { m_root.reset(); }

    void mapsPaths_data()
    {
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("expected"); // below the root; empty for the root itself

        QTest::newRow("folder of other case") << "\\My Documents\\PELLIX\\pellix.sdf"
                                              << "My Documents/Pellix/pellix.sdf";
        QTest::newRow("every component of other case") << "\\MY DOCUMENTS\\pellix\\PELLIX.SDF"
                                                       << "My Documents/Pellix/pellix.sdf";
        QTest::newRow("file of other case") << "\\qldata.qld"
                                            << "qldata.QLD";
        // "Data" and "DATA" would match as well if case were ignored, but the name spelled exactly
        // as asked for takes precedence.
        QTest::newRow("exact match wins") << "\\data"
                                          << "data";
        QTest::newRow("exact match wins, upper") << "\\DATA"
                                                 << "DATA";
        // No folder is spelled "dAtA", so there are three candidates. Capitals sort before small
        // letters, giving DATA, Data, data, and the first is taken.
        QTest::newRow("first in sorted order") << "\\dAtA"
                                               << "DATA";
        // The existing folders take their spelling from the disk, while the missing last name
        // stays as it was written.
        QTest::newRow("missing file") << "\\My Documents\\PELLIX\\Export.xml"
                                      << "My Documents/Pellix/Export.xml";
        QTest::newRow("missing folders keep their case") << "\\windows\\quenby\\bin\\qdata.exe"
                                                         << "windows/quenby/bin/qdata.exe";
        // Below a missing folder there is nothing to match against, so PELLIX keeps its capitals
        // although a Pellix folder exists elsewhere in the tree.
        QTest::newRow("existing name below a missing folder") << "\\Missing\\PELLIX\\pellix.sdf"
                                                              << "Missing/PELLIX/pellix.sdf";
        QTest::newRow("forward slashes") << "/program files/pellix/pxprefs.xml"
                                         << "Program Files/Pellix/pxprefs.xml";
        QTest::newRow("no leading separator") << "Program Files\\Pellix"
                                              << "Program Files/Pellix";
        QTest::newRow("trailing separator") << "\\Program Files\\Pellix\\"
                                            << "Program Files/Pellix";
        QTest::newRow("doubled separators") << "\\\\My Documents\\\\/PELLIX//pellix.sdf"
                                            << "My Documents/Pellix/pellix.sdf";
        QTest::newRow("dot components") << "\\.\\My Documents\\.\\PELLIX\\."
                                        << "My Documents/Pellix";
        // "Other" does not exist, but the ".." takes it back. Matching then goes on in Program
        // Files, where PELLIX finds Pellix.
        QTest::newRow("dot dot") << "\\Program Files\\Other\\..\\PELLIX"
                                 << "Program Files/Pellix";
        // A ".." at the root has no effect, so the result stays below the root: etc/passwd inside
        // the tree.
        QTest::newRow("dot dot stops at the root") << "\\..\\..\\etc\\passwd"
                                                   << "etc/passwd";
        // The first ".." undoes "data" and the other two meet the root and are ignored.
        QTest::newRow("dot dot after descending") << "\\data\\..\\..\\..\\My Documents"
                                                  << "My Documents";
        QTest::newRow("dot dot back to the root") << "\\data\\.."
                                                  << "";
        QTest::newRow("root") << "\\"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void mapsPaths()
    {
        QFETCH(QString, windowsPath);
        QFETCH(QString, expected);
        const QString root = m_root->path();
        // The root is added here because the temporary folder's name is not known until the test
        // runs. For the root itself no slash is appended.
        QCOMPARE(pellix::DevicePath(windowsPath), expected.isEmpty() ? root : root + '/' + expected);
    }

    void rootFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("expected");

        QTest::newRow("as given") << QByteArray("/srv/pellix") << "/srv/pellix";
        QTest::newRow("trailing slash dropped") << QByteArray("/srv/pellix/") << "/srv/pellix";
        QTest::newRow("empty means default") << QByteArray() << QDir::homePath() + "/.local/share/pellix";
    }

    void rootFromEnvironment()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, expected);
        // Replaces the value set by init for this row; init sets it anew before the next one.
        qputenv("PELLIX_DEVICE_ROOT", variable);
        QCOMPARE(pellix::DeviceRoot(), expected);
        // The result shows that exactly one slash joins root and name, also when the variable
        // ended in a slash.
        QCOMPARE(pellix::DevicePath("\\qldata.qld"), expected + "/qldata.qld");
    }

    void defaultRootWhenUnset()
    {
        qunsetenv("PELLIX_DEVICE_ROOT");
        QCOMPARE(pellix::DeviceRoot(), QDir::homePath() + "/.local/share/pellix");
    }

    void ensureFolderReusesExistingCase()
    {
        // My Documents and Pellix exist, so they are reused in their own spelling, and just
        // Reports and 2024 have to be created.
        QVERIFY(pellix::EnsureDeviceFolder("\\My Documents\\PELLIX\\Reports\\2024"));
        QVERIFY(QFileInfo(m_root->path() + "/My Documents/Pellix/Reports/2024").isDir());
        // A second folder spelled PELLIX would split the data between two places on a
        // case-sensitive disk.
        QVERIFY(!QFileInfo::exists(m_root->path() + "/My Documents/PELLIX"));
        QVERIFY(pellix::EnsureDeviceFolder("\\my documents\\pellix\\reports\\2024")); // already there
    }

    void ensureFolderFailsOnAFile()
    {
        // In the first path the last name is a file, in the second a file stands where a parent
        // folder is needed. Both must be reported as failure.
        QVERIFY(!pellix::EnsureDeviceFolder("\\My Documents\\Pellix\\pellix.sdf"));
        QVERIFY(!pellix::EnsureDeviceFolder("\\qldata.qld\\sub"));
    }

    void ensureFolderCreatesTheRoot()
    {
        // Neither "not" nor "yet" exists, so the root and its parent have to be created along with
        // the folders below it.
        const QString root = m_root->path() + "/not/yet";
        qputenv("PELLIX_DEVICE_ROOT", QFile::encodeName(root));
        QVERIFY(pellix::EnsureDeviceFolder("\\Program Files\\Pellix"));
        QVERIFY(QFileInfo(root + "/Program Files/Pellix").isDir());
    }
};

QTEST_APPLESS_MAIN(TestDevicePath)
#include "tst_devicepath.moc"
