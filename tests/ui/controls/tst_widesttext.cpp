// The widest text of a list, found without shaping every text, against Qt's shaped width.
#include "ui/controls/WidestText.h"

#include <QApplication>
#include <QtTest>

// Feeds the same texts to one CWidestText and to QFontMetrics, then compares the two maxima within
// a band, since a width found without shaping can differ by the kerning.
class TestWidestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void widest_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("codes") << QStringList{QStringLiteral("99213"), QStringLiteral("J1100"),
                                              QStringLiteral("0001F")};
        QTest::newRow("kerned pairs") << QStringList{QStringLiteral("AVAVAV WAWA To Ty"), QStringLiteral("short")};
        QTest::newRow("accented Latin-1")
            << QStringList{QStringLiteral("Fractura del fémur, niño"), QStringLiteral("Otitis")};
        QTest::newRow("other scripts") << QStringList{QStringLiteral("Ελληνικά κείμενα"), QStringLiteral("診断コード"),
                                                      QStringLiteral("ab")};
        // The widest text comes last, so a result that stuck at an earlier text would be too
        // small.
        QTest::newRow("widest last") << QStringList{QStringLiteral("a"), QStringLiteral("abc"),
                                                    QStringLiteral("Diagnosis 19999 of the heart")};
        // With nothing to measure, the shaped width stays 0 and the result may be at most 2.
        QTest::newRow("empty only") << QStringList{QString(), QString()};
    }
    void widest()
    {
        QFETCH(QStringList, texts);
        const QFont font = QApplication::font();
        const QFontMetrics metrics(font);
        CWidestText widest(font);
        int shaped = 0;
        for (const QString& text : texts) {
            widest.Add(text);
            shaped = std::max(shaped, text.isEmpty() ? 0 : metrics.horizontalAdvance(text));
        }
        // Never narrower than the shaped text, so no column clips; wider only by what kerning takes off.
        QVERIFY2(widest.Widest() >= shaped, qPrintable(QStringLiteral("%1 < %2").arg(widest.Widest()).arg(shaped)));
        // Allows a tenth more plus 2 pixels for rounding: a shaped width of 200 permits up to 222.
        // Without this bound, a hugely overestimated width would pass.
        QVERIFY2(widest.Widest() <= shaped * 11 / 10 + 2,
                 qPrintable(QStringLiteral("%1 > %2").arg(widest.Widest()).arg(shaped)));
    }
};

QTEST_MAIN(TestWidestText)
#include "tst_widesttext.moc"
