#include "../../database/DatabaseTestSupport.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/reports/HtmlViewDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// Writes a picture as .bmp at a device path.
void WriteBmp(const QString& devicePath, const QImage& image)
{
    const QString path = pellix::DevicePath(devicePath);
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(image.save(path, "BMP"));
}

QImage Filled(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestHtmlViewDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_device = std::make_unique<CTestDevice>();
        m_scoped = std::make_unique<CScopedMessageSink>(&m_sink);
    }
    void cleanup()
    {
        m_scoped.reset();
        m_sink.Clear();
        m_device.reset();
    }

    // The table holds images by their exact name; a second image of a name replaces the first; a
    // file that does not load is reported and adds nothing.
    void images()
    {
        WriteBmp(QStringLiteral("\\Pictures\\small.bmp"), Filled(4, 3, qRgb(255, 0, 0)));
        WriteBmp(QStringLiteral("\\Pictures\\large.bmp"), Filled(9, 7, qRgb(0, 0, 255)));
        CHtmlViewDialog dialog(500);
        QVERIFY(dialog.AddImage(QStringLiteral("\\Pictures\\small.bmp"), QStringLiteral("logo")));
        QVERIFY(dialog.AddImage(QStringLiteral("\\Pictures\\large.bmp"), QStringLiteral("logo")));
        QCOMPARE(dialog.FindImage(QStringLiteral("logo")).size(), QSize(9, 7));
        QVERIFY(dialog.FindImage(QStringLiteral("Logo")).isNull());
        QVERIFY(m_sink.Messages().isEmpty());

        QVERIFY(!dialog.AddImage(QStringLiteral("\\Pictures\\missing.bmp"), QStringLiteral("other")));
        QCOMPARE(m_sink.Messages(),
                 (QList<Message>{{QStringLiteral("Failed to load html image!"), QStringLiteral("Error"), 0x30}}));
        QVERIFY(dialog.FindImage(QStringLiteral("other")).isNull());
        dialog.FreeImages();
        QVERIFY(dialog.FindImage(QStringLiteral("logo")).isNull());
    }

    // The page gets the named images of the table and nothing else: not a file by path or URL, not a
    // data: URL, not a style sheet, not the network; a name in other letter case fails too.
    void servesOnlyTheTable_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("absolute path") << QStringLiteral("%1");
        QTest::newRow("file URL") << QStringLiteral("file://%1");
        QTest::newRow("relative to the device") << QStringLiteral("Pictures/real.png");
        QTest::newRow("network") << QStringLiteral("http://127.0.0.1:9/real.png");
        QTest::newRow("resource") << QStringLiteral("qrc:/icons/128.png");
        QTest::newRow("data URL") << QStringLiteral("data:image/png;base64,%2");
        QTest::newRow("other letter case") << QStringLiteral("LOGO");
    }
    void servesOnlyTheTable()
    {
        QFETCH(QString, source);
        const QString real = pellix::DevicePath(QStringLiteral("\\Pictures\\real.png"));
        QDir().mkpath(QFileInfo(real).path());
        QVERIFY(Filled(5, 5, qRgb(0, 255, 0)).save(real, "PNG"));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Filled(5, 5, qRgb(0, 255, 0)).save(&buffer, "PNG");
        source.replace(QStringLiteral("%1"), real).replace(QStringLiteral("%2"), QString::fromLatin1(png.toBase64()));
        WriteBmp(QStringLiteral("\\Pictures\\logo.bmp"), Filled(6, 2, qRgb(1, 2, 3)));

        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_device->Root());
        CHtmlViewDialog dialog(500);
        QVERIFY(dialog.AddImage(QStringLiteral("\\Pictures\\logo.bmp"), QStringLiteral("logo")));
        dialog.SetHtml(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"/></head><body>"
                                      "<img src=\"logo\"/><img src=\"%2\"/></body></html>")
                           .arg(real, source.toHtmlEscaped()));
        dialog.show();
        QApplication::processEvents();
        QDir::setCurrent(cwd);

        auto* document = qobject_cast<CHtmlViewDocument*>(dialog.GetViewer()->document());
        QVERIFY(document != nullptr);
        QVERIFY(document->GetRequests().contains(QStringLiteral("logo")));
        const QVariant logo = document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo")));
        QCOMPARE(logo.value<QImage>().size(), QSize(6, 2));
        const QVariant foreign = document->resource(QTextDocument::ImageResource, QUrl(source));
        QCOMPARE(foreign.value<QImage>(), CHtmlViewDocument::MissingImage());
        QVERIFY(document->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(real)).isNull());
        // The layout asked for the foreign image too, and got nothing.
        QVERIFY(document->GetRequests().size() >= 2);
    }

    // A tap on a link is reported with its target and followed nowhere.
    void linkTap()
    {
        CHtmlViewDialog dialog(500);
        dialog.SetHtml(QStringLiteral("<p><a href=\"http://example.invalid/next\">next</a></p>"));
        dialog.show();
        const QString before = dialog.GetViewer()->toHtml();
        Q_EMIT dialog.GetViewer()->anchorClicked(QUrl(QStringLiteral("http://example.invalid/next")));
        QCOMPARE(m_sink.Messages(), (QList<Message>{{QStringLiteral("http://example.invalid/next"),
                                                     QStringLiteral("Link is clicked"), 0}}));
        QVERIFY(dialog.GetViewer()->source().isEmpty());
        QCOMPARE(dialog.GetViewer()->toHtml(), before);
    }

    void screenshot()
    {
        WriteBmp(QStringLiteral("\\Pictures\\logo.bmp"), Filled(60, 20, qRgb(30, 90, 160)));
        CHtmlViewDialog dialog(500);
        dialog.resize(480, 300);
        dialog.AddImage(QStringLiteral("\\Pictures\\logo.bmp"), QStringLiteral("logo"));
        dialog.SetHtml(QStringLiteral("<img src=\"logo\"/><h3>Viewer</h3><p>Text with a <a href=\"x\">link</a>.</p>"
                                      "<img src=\"missing\"/>"));
        dialog.show();
        QApplication::processEvents();
        SaveScreenshot(&dialog, QStringLiteral("htmlviewdialog"));
    }

private:
    std::unique_ptr<CTestDevice> m_device;
    CRecordingMessageSink m_sink;
    std::unique_ptr<CScopedMessageSink> m_scoped;
};

QTEST_MAIN(TestHtmlViewDialog)
#include "tst_htmlviewdialog.moc"
