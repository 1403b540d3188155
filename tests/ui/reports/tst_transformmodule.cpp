/*
 * Checks that reports are transformed by a module loaded on demand, by calling TransformXmlFile
 * and asking Mapped which libraries the process holds. SetTransformModulePathForTests picks the
 * module, and Write puts a small report and sheet into a temporary directory for each run. The
 * slots share the state of one process, so their order matters: the failing rows come first, and
 * the load that maps the libraries comes last.
 */
#include "support/Mapped.h"
#include "ui/reports/XslTransform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the path of the written file, or an empty string when it could not be opened, which
// missingModule checks for the broken module.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(contents);
    return file.fileName();
}

constexpr char kXml[] = "<visit><patient>Ada Quill</patient></visit>";
constexpr char kSheet[] = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                          "<xsl:output method='html'/>"
                          "<xsl:template match='/'><p><xsl:value-of select='visit/patient'/></p></xsl:template>"
                          "</xsl:stylesheet>";

} // namespace

// The report transform comes from a module opened for the first report: neither libxml2 nor
// libxslt is mapped before, a missing or broken module fails every report saying why, and the real
// one loads and transforms.
class TestTransformModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingModule_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("not a library") << QByteArray("not an ELF file");
    }

    void missingModule()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString module = dir.filePath(QStringLiteral("libpellix_transform.so"));
        // Empty contents leave the file uncreated, so the "no file" row points at a path where
        // nothing exists.
        if (!contents.isEmpty()) {
            QVERIFY(!Write(dir, QStringLiteral("libpellix_transform.so"), contents).isEmpty());
        }
        const QString xml = Write(dir, QStringLiteral("visit.xml"), kXml);
        const QString xsl = Write(dir, QStringLiteral("visit.xsl"), kSheet);
        pellix::ui::SetTransformModulePathForTests(module);
        // Preset so that the check below proves a failed transform clears the output instead of
        // leaving the caller's text.
        QString html = QStringLiteral("stale");
        QString why;
        QVERIFY(!pellix::ui::TransformXmlFile(xml, xsl, html, why));
        QVERIFY(html.isEmpty());
        QVERIFY2(why.contains(QStringLiteral("libpellix_transform.so")), qPrintable(why));
        QVERIFY(!Mapped("libxslt"));
        QVERIFY(!Mapped("libxml2"));
    }

    void loadsOnFirstUse()
    {
        // Replaces the path that missingModule left behind, which lies in a temporary directory
        // already removed.
        pellix::ui::SetTransformModulePathForTests(QString());
        QVERIFY(!Mapped("libxslt"));
        QVERIFY(!Mapped("libpellix_transform"));
        QTemporaryDir dir;
        const QString xml = Write(dir, QStringLiteral("visit.xml"), kXml);
        const QString xsl = Write(dir, QStringLiteral("visit.xsl"), kSheet);
        QString html;
        QString why;
        QVERIFY2(pellix::ui::TransformXmlFile(xml, xsl, html, why), qPrintable(why));
        QVERIFY(html.contains(QStringLiteral("<p>Ada Quill</p>")));
        QVERIFY(Mapped("libpellix_transform"));
        QVERIFY(Mapped("libxslt"));
        // A sheet that does not parse still says why, through the loaded module.
        QVERIFY(!pellix::ui::TransformXmlFile(xml, Write(dir, QStringLiteral("bad.xsl"), "<xsl:"), html, why));
        QVERIFY(!why.isEmpty());
    }
};

QTEST_MAIN(TestTransformModule)
#include "tst_transformmodule.moc"
