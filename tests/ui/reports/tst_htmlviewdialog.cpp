/*
 * Drives the HTML dialog through its public calls and checks the picture table, what a page may
 * load, link taps and the scroll bar. The picture tests write files to a test device, enter them
 * with AddImage, then hand over a page with SetHtml and show it; the images go in first because
 * the page asks for them by name. Results are read back from the viewer and its document, from a
 * recording message sink, and from a grabbed image of the scroll bar. Device and sink are reset
 * around each test, so no message carries over to the next.
 */
#include "../../database/DatabaseTestSupport.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/reports/HtmlViewDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// Writes a picture as .bmp at a device path.
void WriteBmp(const QString& devicePath, const QImage& image)
{
    // The device path is turned into a local one first, and its folder is made, since QImage::save
    // does not create folders. A failed QVERIFY here records the failure but returns only from
    // this helper; the calling test goes on.
    const QString path = pellix::DevicePath(devicePath);
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(image.save(path, "BMP"));
}

// The tests tell pictures apart by size, so pictures compared in one test need different
// dimensions.
QImage Filled(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

// Qt Test calls init and cleanup around every test function, and for a function with a _data
// partner around every row, so each row starts with a fresh device and an empty sink.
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
        // Undone in the reverse order of init. The sink outlives the single test, so its messages
        // must be cleared here or the next exact comparison of the message list would see them.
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
        // Both files go in under the name logo. The 9x7 answer below shows that the second one
        // won; 4x3 would mean the first was kept.
        QVERIFY(dialog.AddImage(QStringLiteral("\\Pictures\\small.bmp"), QStringLiteral("logo")));
        QVERIFY(dialog.AddImage(QStringLiteral("\\Pictures\\large.bmp"), QStringLiteral("logo")));
        QCOMPARE(dialog.FindImage(QStringLiteral("logo")).size(), QSize(9, 7));
        QVERIFY(dialog.FindImage(QStringLiteral("Logo")).isNull());
        QVERIFY(m_sink.Messages().isEmpty());

        QVERIFY(!dialog.AddImage(QStringLiteral("\\Pictures\\missing.bmp"), QStringLiteral("other")));
        QCOMPARE(m_sink.Messages(),
                 (QList<Message>{{QStringLiteral("Failed to load html image!"), QStringLiteral("Error"), 0x30}}));
        QVERIFY(dialog.FindImage(QStringLiteral("other")).isNull());
        // Until this call logo was still there, so the null image below comes from emptying the
        // table and not from the failed load above.
        dialog.FreeImages();
        QVERIFY(dialog.FindImage(QStringLiteral("logo")).isNull());
    }

    // The page gets the named images of the table and nothing else: not a file by path or URL, not a
    // data: URL, not a style sheet, not the network; a name in other letter case fails too.
    void servesOnlyTheTable_data()
    {
        QTest::addColumn<QString>("source");
        // %1 becomes the local path of a real PNG and %2 the same kind of picture in base64. The
        // path rows therefore name a picture that could be loaded, and a refusal cannot be put
        // down to a missing file.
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
        // Rows without a placeholder pass through unchanged.
        source.replace(QStringLiteral("%1"), real).replace(QStringLiteral("%2"), QString::fromLatin1(png.toBase64()));
        WriteBmp(QStringLiteral("\\Pictures\\logo.bmp"), Filled(6, 2, qRgb(1, 2, 3)));

        const QString cwd = QDir::currentPath();
        // A relative source is resolved against the working directory, so this makes
        // Pictures/real.png point at the file just written. The directory belongs to the whole
        // process and is put back after the page has been laid out.
        QDir::setCurrent(m_device->Root());
        CHtmlViewDialog dialog(500);
        QVERIFY(dialog.AddImage(QStringLiteral("\\Pictures\\logo.bmp"), QStringLiteral("logo")));
        // The two-argument arg fills both places in one pass, so a percent sign inside the path or
        // source is not taken for another placeholder. The source is escaped because it stands
        // inside an HTML attribute.
        dialog.SetHtml(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"/></head><body>"
                                      "<img src=\"logo\"/><img src=\"%2\"/></body></html>")
                           .arg(real, source.toHtmlEscaped()));
        dialog.show();
        QApplication::processEvents();
        QDir::setCurrent(cwd);

        auto* document = qobject_cast<CHtmlViewDocument*>(dialog.GetViewer()->document());
        QVERIFY(document != nullptr);
        QVERIFY(document->GetRequests().contains(QStringLiteral("logo")));
        // Asks the document directly, besides what the layout did. The size 6x2 belongs only to
        // logo.bmp; the PNG is 5x5.
        const QVariant logo = document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo")));
        QCOMPARE(logo.value<QImage>().size(), QSize(6, 2));
        const QVariant foreign = document->resource(QTextDocument::ImageResource, QUrl(source));
        // A refused image is not null: the document answers with its fixed substitute picture. A
        // refused style sheet, checked next, gives a null variant instead.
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
        // The signal is emitted by hand, so the test needs no link position on the screen. The
        // empty source and unchanged HTML below show that the viewer did not navigate.
        Q_EMIT dialog.GetViewer()->anchorClicked(QUrl(QStringLiteral("http://example.invalid/next")));
        QCOMPARE(m_sink.Messages(), (QList<Message>{{QStringLiteral("http://example.invalid/next"),
                                                     QStringLiteral("Link is clicked"), 0}}));
        QVERIFY(dialog.GetViewer()->source().isEmpty());
        QCOMPARE(dialog.GetViewer()->toHtml(), before);
    }

    // The scroll bar of a page: one handle, the darkest part of the bar, at the top while the page is
    // at the top and following the page down, whether by the arrow, by a page key or by dragging it.
    void scrollBar_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("top") << QString();
        QTest::newRow("arrow clicks") << QStringLiteral("arrow");
        QTest::newRow("page down") << QStringLiteral("page");
        QTest::newRow("dragged down") << QStringLiteral("drag");
        QTest::newRow("to the end") << QStringLiteral("end");
    }
    void scrollBar()
    {
        QFETCH(QString, how);
        CHtmlViewDialog dialog(500);
        dialog.resize(300, 300);
        QString html;
        // The 60 paragraphs must be taller than the 300 pixel dialog, or the bar has no range.
        // They must also be long enough that three arrow clicks, one page or a 60 pixel drag stop
        // short of the end, which a later check demands.
        for (int i = 0; i < 60; ++i) {
            html += QStringLiteral("<p>Line %1</p>").arg(i);
        }
        dialog.SetHtml(html);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QScrollBar* bar = dialog.GetViewer()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);

        // Asks the style where the handle is for the bar's present state. The option is filled by
        // hand because QScrollBar::initStyleOption is protected. The lambda reads the bar on each
        // call, so it gives the old place before the move and the new one after it.
        auto handleRect = [&] {
            QStyleOptionSlider now;
            now.initFrom(bar);
            now.orientation = Qt::Vertical;
            now.minimum = bar->minimum();
            now.maximum = bar->maximum();
            now.sliderPosition = bar->sliderPosition();
            now.sliderValue = bar->value();
            now.pageStep = bar->pageStep();
            now.singleStep = bar->singleStep();
            return bar->style()->subControlRect(QStyle::CC_ScrollBar, &now, QStyle::SC_ScrollBarSlider, bar);
        };
        // Taken before any input: it is both the place to grab for the drag and the mark the moved
        // handle must lie below.
        const QRect top = handleRect();
        if (how == QStringLiteral("arrow")) {
            for (int i = 0; i < 3; ++i) {
                // Four pixels above the lower edge, in the middle of the width, lies on the down
                // arrow.
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 4));
            }
        } else if (how == QStringLiteral("page")) {
            QTest::keyClick(dialog.GetViewer(), Qt::Key_PageDown);
        } else if (how == QStringLiteral("drag")) {
            const QPoint grip = top.center();
            QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
            QTest::mouseMove(bar, grip + QPoint(0, 60));
            QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 60));
        } else if (how == QStringLiteral("end")) {
            // This key goes to the bar and not to the viewer; a slider takes End as a move to its
            // maximum.
            QTest::keyClick(bar, Qt::Key_End);
        }
        QApplication::processEvents();
        const int value = bar->value();
        const QRect handle = handleRect();
        if (how.isEmpty()) {
            QCOMPARE(value, 0);
        } else {
            QVERIFY2(value > 0, qPrintable(how));
            QVERIFY(handle.top() > top.top());
        }
        // Holds in both directions: the end row must reach the maximum, and every other row must
        // stay below it.
        QCOMPARE(value == bar->maximum(), how == QStringLiteral("end"));

        // The picture: along the middle of the bar, between the arrows, exactly one dark run, where
        // the handle is.
        const QImage image = bar->grab().toImage();
        // Image columns and rows are used as widget coordinates, which holds at a device pixel
        // ratio of 1.
        const int x = bar->width() / 2;
        const QColor page = dialog.GetViewer()->palette().color(QPalette::Base);
        QList<QPair<int, int>> runs;
        int start = -1;
        for (int y = 0; y < image.height(); ++y) {
            // Dark is measured against the page background: with a white page of lightness 255, a
            // pixel counts when it is below 195.
            const bool dark = image.pixelColor(x, y).lightness() < page.lightness() - 60;
            if (dark && start < 0) {
                start = y;
            }
            // A start of -1 means no run is open. With dark rows 20 to 79, row 80 closes the run
            // as {20, 79}. The last row closes an open run too, so one that touches the edge is
            // not lost.
            if ((!dark || y == image.height() - 1) && start >= 0) {
                runs.append({start, y - 1});
                start = -1;
            }
        }
        // The arrows are the short runs at both ends; the handle is the long one.
        QList<QPair<int, int>> handles;
        for (const auto& run : runs) {
            // Both ends are inclusive, hence the + 1. For a handle 80 pixels high, runs of 40 or
            // more count and an arrow of 8 does not. A second long dark stretch elsewhere in the
            // bar would make the count 2 and fail.
            if (run.second - run.first + 1 >= handle.height() / 2) {
                handles.append(run);
            }
        }
        QCOMPARE(handles.size(), 1);
        // QRect::bottom is the last row inside the rectangle, so it compares directly with the end
        // of a run. For a handle at 40 to 119, a run of 42 to 117 passes and one starting at 36
        // fails.
        QVERIFY2(qAbs(handles.first().first - handle.top()) <= 3 && qAbs(handles.first().second - handle.bottom()) <= 3,
                 qPrintable(QStringLiteral("%1-%2 against %3-%4")
                                .arg(handles.first().first)
                                .arg(handles.first().second)
                                .arg(handle.top())
                                .arg(handle.bottom())));
        if (how == QStringLiteral("arrow")) {
            SaveScreenshot(&dialog, QStringLiteral("htmlviewdialog_scrolled"));
        }
    }

    void screenshot()
    {
        WriteBmp(QStringLiteral("\\Pictures\\logo.bmp"), Filled(60, 20, qRgb(30, 90, 160)));
        CHtmlViewDialog dialog(500);
        dialog.resize(480, 300);
        dialog.AddImage(QStringLiteral("\\Pictures\\logo.bmp"), QStringLiteral("logo"));
        // The page mixes a picture from the table, a link and a name the table lacks, so the saved
        // image shows how each is drawn.
        dialog.SetHtml(QStringLiteral("<img src=\"logo\"/><h3>Viewer</h3><p>Text with a <a href=\"x\">link</a>.</p>"
                                      "<img src=\"missing\"/>"));
        dialog.show();
        QApplication::processEvents();
        SaveScreenshot(&dialog, QStringLiteral("htmlviewdialog"));
    }

private:
    std::unique_ptr<CTestDevice> m_device;
    CRecordingMessageSink m_sink;
    // Refers to m_sink and is declared after it, so it is destroyed first even if cleanup did not
    // run.
    std::unique_ptr<CScopedMessageSink> m_scoped;
};

QTEST_MAIN(TestHtmlViewDialog)
#include "tst_htmlviewdialog.moc"
