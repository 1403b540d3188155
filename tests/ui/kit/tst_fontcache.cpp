/*
 * Checks how fonts are sized, shared and styled by the font cache. The height test calls the
 * static conversion alone. The other tests ask a fresh cache for fonts and compare the returned
 * pointers, since sharing means getting the very same object back. Those pointers are used only
 * while the cache still holds its fonts.
 */
#include "ui/kit/FontCache.h"

#include <QWidget>
#include <QtTest>

class TestFontCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void height_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("height");
        QTest::newRow("10 pt at 96") << 10 << 96 << -13; // 13.33 truncated
        // The exact value is 8 * 96 / 72 = 10.67, so this row tells truncation from rounding,
        // which would give -11. In the same way 10 points at 192 dpi is 26.67 and gives -26.
        QTest::newRow("8 pt at 96") << 8 << 96 << -10;
        QTest::newRow("9 pt at 72") << 9 << 72 << -9;
        QTest::newRow("10 pt at 192") << 10 << 192 << -26;
    }

    void height()
    {
        QFETCH(int, points);
        QFETCH(int, dpi);
        QFETCH(int, height);
        QCOMPARE(CFontCache::CharacterHeight(points, dpi), height);
    }

    // Each request in turn: whether it returns the font of an earlier request (by index) or a new one.
    void requests_data()
    {
        // The four lists run in parallel, one entry for each request. A sameAs of {-1, -1, 1}
        // means that the first two requests make new fonts and the third returns the font of the
        // second.
        QTest::addColumn<QStringList>("faces");
        QTest::addColumn<QList<int>>("points");
        QTest::addColumn<QStringList>("styles");
        QTest::addColumn<QList<int>>("sameAs"); // -1: a new font
        QTest::newRow("same request twice") << QStringList{"Tahoma", "Tahoma"} << QList<int>{10, 10}
                                            << QStringList{"NNNN", "NNNN"} << QList<int>{-1, 0};
        QTest::newRow("bold is another font") << QStringList{"Tahoma", "Tahoma", "Tahoma"} << QList<int>{10, 10, 10}
                                              << QStringList{"NNNN", "YNNN", "YNNN"} << QList<int>{-1, -1, 1};
        QTest::newRow("fourth letter") << QStringList{"Tahoma", "Tahoma", "Tahoma"} << QList<int>{10, 10, 10}
                                       << QStringList{"NNNN", "NNNY", "NNNY"} << QList<int>{-1, -1, 1};
        // Only a capital Y switches a style on, so "yyyy" asks for the same font as "NNNN".
        QTest::newRow("lower-case y is off") << QStringList{"Tahoma", "Tahoma"} << QList<int>{10, 10}
                                             << QStringList{"NNNN", "yyyy"} << QList<int>{-1, 0};
        QTest::newRow("empty style is NNNN")
            << QStringList{"Tahoma", "Tahoma"} << QList<int>{10, 10} << QStringList{"NNNN", ""} << QList<int>{-1, 0};
        QTest::newRow("face is case-sensitive") << QStringList{"Tahoma", "tahoma"} << QList<int>{10, 10}
                                                << QStringList{"NNNN", "NNNN"} << QList<int>{-1, -1};
        QTest::newRow("size") << QStringList{"Tahoma", "Tahoma"} << QList<int>{10, 12} << QStringList{"NNNN", "NNNN"}
                              << QList<int>{-1, -1};
    }

    void requests()
    {
        QFETCH(QStringList, faces);
        QFETCH(QList<int>, points);
        QFETCH(QStringList, styles);
        QFETCH(QList<int>, sameAs);
        QWidget window;
        // A new cache for each row, so no font left from another row can answer the first request.
        CFontCache cache;
        QList<const QFont*> fonts;
        for (int i = 0; i < faces.size(); ++i) {
            const QFont* font = cache.GetFont(&window, faces.at(i), points.at(i), 0, styles.at(i));
            QVERIFY(font != nullptr);
            if (sameAs.at(i) < 0) {
                // The list holds pointers, so this compares identity, not looks: two equal QFont
                // objects at different addresses would count as two fonts.
                QVERIFY(!fonts.contains(font));
            } else {
                QCOMPARE(font, fonts.at(sameAs.at(i)));
            }
            // A repeated font is appended as well. This keeps the list index equal to the request
            // number, which sameAs relies on.
            fonts.append(font);
        }
    }

    void attributes()
    {
        QWidget window;
        CFontCache cache;
        const QFont* font = cache.GetFont(&window, QStringLiteral("Tahoma"), 10, 0, QStringLiteral("YYYY"));
        QCOMPARE(font->weight(), QFont::Bold);
        QVERIFY(font->italic() && font->underline() && font->strikeOut());
        // CharacterHeight is negative and a QFont pixel size is positive, hence the minus sign. At
        // 96 dpi this is 13 pixels; the window's own dpi keeps the check right on other screens.
        QCOMPARE(font->pixelSize(), -CFontCache::CharacterHeight(10, window.logicalDpiY()));
        // A size of 0 points falls back to 8 points, which is 10 pixels at 96 dpi, and an empty
        // style is accepted along with it.
        const QFont* small = cache.GetFont(&window, QStringLiteral("Tahoma"), 0, 0, QString());
        QCOMPARE(small->pixelSize(), -CFontCache::CharacterHeight(8, window.logicalDpiY()));
        // The two requests differ in size and style, so each has its own entry. After DeleteAll()
        // neither font pointer is read again.
        QCOMPARE(cache.GetCount(), 2);
        cache.DeleteAll();
        QCOMPARE(cache.GetCount(), 0);
    }
};

QTEST_MAIN(TestFontCache)
#include "tst_fontcache.moc"
