/*
 * Checks the bitmap reader against pictures whose content is known. Sound files come from Qt's BMP
 * writer or, for the forms it does not write, from BuildBmp, and their pixels are compared with
 * the source image or with Qt's own reading of the same bytes. Broken files are made by cutting a
 * good one, by patching single header bytes, or by giving BuildBmp false sizes. The remaining
 * tests cover short row data, indexes outside the colour table, the colour count and the default
 * palettes.
 */
#include "ui/reports/DibBitmap.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Writes the low byte first, as the BMP format requires, whatever the byte order of the host.
void PutU16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

// Low byte first again: 2835, which is 0x0B13, becomes 13 0B 00 00.
void PutU32(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
}

// The fields of a hand-made file; the defaults describe a sound one.
struct BmpLayout
{
    // Seven pixels of 24 bits take 21 bytes, so the default rows carry three bytes of padding.
    int width = 7;
    int height = 5; // negative: top-down rows
    int bits = 24;
    // Only the header field changes with this; BuildBmp writes the rows uncompressed in any case.
    quint32 compression = 0;
    QList<quint32> table; // colour entries 0x00RRGGBB, or the bit-field masks
    // Written to the header as it is and not derived from `table`, so a test with a colour table
    // sets both.
    quint32 colorsUsed = 0;
    // Must be set before BuildBmp is called, since calling an empty std::function throws.
    std::function<quint32(int, int)> value; // the raw pixel value at (x, y), y from the top
};

// A .bmp made by hand, row by row, for the forms the Qt writer does not produce. `fileSize` and
// `offBits` of -1 are computed.
QByteArray BuildBmp(const BmpLayout& layout, qint64 fileSize = -1, qint64 offBits = -1)
{
    const int rows = std::abs(layout.height);
    // Rows are rounded up to whole groups of four bytes: 7 pixels of 4 bits are 28 bits, (28 + 31)
    // / 32 is 1, so the row takes 4 bytes.
    const int stride = ((layout.width * layout.bits + 31) / 32) * 4;
    QByteArray pixels;
    for (int fileRow = 0; fileRow < rows; ++fileRow) {
        // A positive height stores the bottom row first: with 5 rows, file row 0 is y = 4. With a
        // negative height, file row 0 is y = 0.
        const int y = layout.height < 0 ? fileRow : rows - 1 - fileRow;
        QByteArray row(stride, '\0');
        for (int x = 0; x < layout.width; ++x) {
            const quint32 v = layout.value(x, y);
            if (layout.bits < 8) {
                const int bit = x * layout.bits;
                // The leftmost pixel goes into the highest bits: at 4 bits, x = 0 is shifted by 4
                // and x = 1 by 0. The value has to fit the depth, or it would spill into the
                // neighbouring pixel.
                row[bit / 8] = char(uchar(row[bit / 8]) | (v << (8 - layout.bits - bit % 8)));
            } else {
                // Whole bytes go in low first, so 0x00RRGGBB lands in the file as blue, green,
                // red.
                for (int b = 0; b < layout.bits / 8; ++b) {
                    row[x * layout.bits / 8 + b] = char((v >> (8 * b)) & 0xFF);
                }
            }
        }
        pixels += row;
    }
    // The headers take 14 + 40 = 54 bytes and each table entry four more, so the computed offset
    // points right behind the table.
    const qint64 offset = offBits >= 0 ? offBits : 54 + 4 * layout.table.size();
    QByteArray file("BM");
    // A given size changes only this field; the bytes that follow stay complete, which lets a test
    // make the header disagree with the data.
    PutU32(file, quint32(fileSize >= 0 ? fileSize : offset + pixels.size()));
    PutU32(file, 0);
    PutU32(file, quint32(offset));
    PutU32(file, 40);
    PutU32(file, quint32(layout.width));
    // The cast keeps the two's complement bits, so a height of -4 is stored as a negative number.
    PutU32(file, quint32(layout.height));
    PutU16(file, 1);
    PutU16(file, quint16(layout.bits));
    PutU32(file, layout.compression);
    PutU32(file, quint32(pixels.size()));
    PutU32(file, 2835);
    PutU32(file, 2835);
    PutU32(file, layout.colorsUsed);
    PutU32(file, 0);
    for (quint32 entry : layout.table) {
        PutU32(file, entry);
    }
    // Fills the gap up to an offset beyond the table; for one inside the headers nothing is added
    // and the rows still follow the table.
    while (file.size() < offset) {
        file.append('\0');
    }
    return file + pixels;
}

// The image format decides the depth of the file: Mono gives 1 bit, Indexed8 gives 8 bits and
// RGB32 gives 24 bits.
QByteArray QtBmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A picture whose every pixel differs from its neighbours.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each channel grows at its own rate in x and y, so swapped channels or axes show: (1,
            // 0) is 37, 5, 7 and (0, 1) is 11, 71, 7.
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * 5 + y * 71) & 0xFF, (x * y * 13 + 7) & 0xFF));
        }
    }
    return image;
}

QImage Indexed(int width, int height, int colors)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colors; ++i) {
        // For larger tables the products pass 255; qRgb keeps the low eight bits of each channel.
        table << qRgb(i * 15, 255 - i * 13, (i * 77) & 0xFF);
    }
    image.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The shift of three per row makes rows differ, and the remainder keeps each index
            // inside the table.
            image.setPixel(x, y, uint((x + 3 * y) % colors));
        }
    }
    return image;
}

QImage Mono(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    // Neither colour is pure black or white, so a reader that ignored the file's own table would
    // be caught.
    image.setColorTable({qRgb(10, 20, 30), qRgb(240, 230, 220)});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, uint((x ^ y) & 1));
        }
    }
    return image;
}

} // namespace

class TestDibBitmap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Sound files of each form, against the picture they were made from (Qt's writer) or against
    // Qt's own reader of the same bytes (the hand-made forms).
    void loads_data()
    {
        // With a colour table, both counts equal its entries. Without one the palette is still
        // expected to be filled: 256 colours for a count of 0 and 16 for a count of 3.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<int>("colorCount");
        QTest::addColumn<int>("paletteSize");

        // Thirteen pixels need two bytes, the second only partly used, and two more bytes pad the
        // row to four.
        const QImage mono = Mono(13, 6);
        QTest::newRow("1 bit, Qt, padded rows") << QtBmp(mono) << mono << 2 << 2;
        const QImage sixteen = Indexed(9, 4, 16);
        QTest::newRow("8 bits, 16 colours used, Qt") << QtBmp(sixteen) << sixteen << 16 << 16;
        const QImage full = Indexed(5, 3, 200);
        QTest::newRow("8 bits, 200 colours, Qt") << QtBmp(full) << full << 200 << 200;
        const QImage rgb = Pattern(5, 4);
        QTest::newRow("24 bits, Qt, one byte of padding") << QtBmp(rgb) << rgb << 0 << 256;

        // The default width of 7 is odd, so the last pixel of a row fills only half a byte.
        BmpLayout four;
        four.bits = 4;
        four.table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};
        four.colorsUsed = 8;
        four.value = [](int x, int y) { return quint32((x + y) % 8); };
        const QByteArray fourFile = BuildBmp(four);
        QTest::newRow("4 bits, 8 colours") << fourFile << QImage::fromData(fourFile, "BMP") << 8 << 8;

        BmpLayout topDown;
        topDown.height = -4;
        // Green grows with y, so a picture read upside down would not match.
        topDown.value = [](int x, int y) { return quint32((x * 40) << 16 | (y * 60) << 8 | 0x11); };
        const QByteArray topFile = BuildBmp(topDown);
        QTest::newRow("24 bits, top-down") << topFile << QImage::fromData(topFile, "BMP") << 0 << 256;

        BmpLayout fields;
        fields.bits = 16;
        fields.compression = 3;
        fields.table = {0xF800, 0x07E0, 0x001F};
        // The largest values are 24, 48 and 10, which stay inside fields of 5, 6 and 5 bits, so no
        // channel runs into the next.
        fields.value = [](int x, int y) { return quint32((x * 4) << 11 | (y * 12) << 5 | (x + y)); };
        const QByteArray fieldsFile = BuildBmp(fields);
        QTest::newRow("16 bits, 5-6-5 bit fields") << fieldsFile << QImage::fromData(fieldsFile, "BMP") << 3 << 16;

        BmpLayout wide;
        wide.bits = 32;
        wide.width = 3;
        // The top byte is set but does not count, since loads() compares only red, green and blue.
        wide.value = [](int x, int y) { return quint32(0xFF000000u | (x * 80) << 16 | (y * 50) << 8 | 0x42); };
        const QByteArray wideFile = BuildBmp(wide);
        QTest::newRow("32 bits") << wideFile << QImage::fromData(wideFile, "BMP") << 3 << 16;
    }
    void loads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        QFETCH(int, colorCount);
        QFETCH(int, paletteSize);
        // Expected images read by Qt are null if Qt refuses the file; this stops the test before
        // it compares with nothing.
        QVERIFY(!expected.isNull());

        // Through a real file, as the dialog loads it.
        QTemporaryDir folder;
        QFile out(folder.filePath(QStringLiteral("picture.bmp")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closing flushes the buffered bytes, so Load finds the whole file.
        out.close();

        CDibBitmap bitmap;
        QVERIFY(bitmap.Load(out.fileName()));
        QCOMPARE(bitmap.GetColorCount(), colorCount);
        QCOMPARE(bitmap.GetPalette().size(), paletteSize);
        const QImage image = bitmap.ToImage();
        // Both sides are compared as RGB32, whatever format the expected image had.
        const QImage want = expected.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), want.size());
        // Qt's reader widens fewer than 8 bits a channel by a shift, ours scales to the full range.
        const int tolerance = bitmap.GetHeader().bitCount == 16 ? 8 : 0;
        for (int y = 0; y < want.height(); ++y) {
            for (int x = 0; x < want.width(); ++x) {
                const QRgb got = image.pixel(x, y);
                const QRgb ref = want.pixel(x, y);
                // The largest gap in a 5-bit channel is at 31, which a shift turns into 248 and
                // scaling into 255: 7 apart, within the tolerance of 8.
                const bool near = std::abs(qRed(got) - qRed(ref)) <= tolerance &&
                                  std::abs(qGreen(got) - qGreen(ref)) <= tolerance &&
                                  std::abs(qBlue(got) - qBlue(ref)) <= tolerance;
                QVERIFY2(near,
                         qPrintable(QStringLiteral("%1,%2: %3 for %4").arg(x).arg(y).arg(got, 8, 16).arg(ref, 8, 16)));
            }
        }
    }

    // What must fail: a short file, one that is not a bitmap, other header forms, and sizes that lie.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("file");

        const QByteArray good = QtBmp(Pattern(6, 5));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut in the file header") << good.left(10);
        QTest::newRow("cut in the info header") << good.left(40);
        // The size field still gives the full length while the last stored row lacks five bytes. A
        // size field that is itself smaller is accepted, as fileSizeCutsTheRows() shows.
        QTest::newRow("cut in the rows") << good.left(good.size() - 5);
        QByteArray notBm = good;
        notBm[0] = 'P';
        QTest::newRow("not BM") << notBm;
        QByteArray v4 = good;
        // Byte 14 is the low byte of the info header's size, which is 40 in a good file.
        v4[14] = char(108);
        QTest::newRow("108-byte header") << v4;

        // A full table takes 1024 bytes, of which 100 are left.
        const QByteArray palette = QtBmp(Indexed(4, 4, 256));
        QTest::newRow("cut in the colour table") << palette.left(54 + 100);

        BmpLayout layout;
        layout.value = [](int, int) { return 0x123456u; };
        // The file really has 174 bytes. The patched offset of 3856 lies below the patched size of
        // 4000, so the two fields agree and only the real length gives them away.
        QByteArray farOffset = BuildBmp(layout);
        farOffset[2] = char(0xA0), farOffset[3] = char(0x0F);   // file size 4000
        farOffset[10] = char(0x10), farOffset[11] = char(0x0F); // bits at 3856
        QTest::newRow("offset past the end") << farOffset;
        QTest::newRow("offset inside the headers") << BuildBmp(layout, -1, 20);
        QTest::newRow("file size below the offset") << BuildBmp(layout, 30);
        // The size field says 1048576, but only 40 of the 120 row bytes are present.
        QTest::newRow("file size claims more than there is") << BuildBmp(layout, 1 << 20).left(54 + 40);

        BmpLayout huge = layout;
        huge.width = 1;
        huge.height = 1;
        QByteArray lying = BuildBmp(huge);
        // Width and height far beyond what the file holds.
        lying[18] = char(0xFF), lying[19] = char(0xFF), lying[20] = char(0xFF), lying[21] = char(0x7F);
        // Both fields now hold 0x7FFFFFFF, so a row size computed in 32 bits would overflow.
        lying[22] = char(0xFF), lying[23] = char(0xFF), lying[24] = char(0xFF), lying[25] = char(0x7F);
        QTest::newRow("width and height of 2^31") << lying;
        QByteArray negativeWidth = BuildBmp(layout);
        // Byte 21 is the top byte of the width: 7 becomes 0xFF000007, which is negative as a
        // signed number.
        negativeWidth[21] = char(0xFF);
        QTest::newRow("negative width") << negativeWidth;
        QByteArray zeroHeight = BuildBmp(layout);
        zeroHeight[22] = 0, zeroHeight[23] = 0, zeroHeight[24] = 0, zeroHeight[25] = 0;
        QTest::newRow("no rows") << zeroHeight;

        BmpLayout rle = layout;
        rle.bits = 8;
        rle.compression = 1;
        rle.table = {0, 0xFFFFFF};
        rle.colorsUsed = 2;
        rle.value = [](int, int) { return 1u; };
        QTest::newRow("run-length compressed") << BuildBmp(rle);
        BmpLayout odd = layout;
        odd.bits = 12;
        QTest::newRow("12 bits") << BuildBmp(odd);
    }
    void refuses()
    {
        QFETCH(QByteArray, file);
        CDibBitmap bitmap;
        // A good picture is loaded first, so the checks below prove that a failed load drops the
        // old content and does not merely leave a new object empty.
        QVERIFY(bitmap.LoadFromBytes(QtBmp(Pattern(2, 2))));
        QVERIFY(!bitmap.LoadFromBytes(file));
        QVERIFY(bitmap.IsEmpty());
        QVERIFY(bitmap.ToImage().isNull());
    }

    // A file-size field smaller than the rows: only what it covers is read, the rest of the picture is
    // black (here the upper rows of a bottom-up file).
    void fileSizeCutsTheRows()
    {
        BmpLayout layout;
        layout.width = 4; // 12 bytes a row, no padding
        layout.height = 3;
        layout.value = [](int, int) { return 0xFFFFFFu; };
        // The size field covers the 54 header bytes and one row, although all 36 row bytes are in
        // the file.
        const QByteArray file = BuildBmp(layout, 54 + 12);
        CDibBitmap bitmap;
        QVERIFY(bitmap.LoadFromBytes(file));
        // The file's own image size field says 36, so the loader must have replaced it with what
        // the file size leaves after the offset.
        QCOMPARE(bitmap.GetHeader().sizeImage, 12u);
        const QImage image = bitmap.ToImage();
        QCOMPARE(image.pixel(0, 2), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(3, 0), qRgb(0, 0, 0));
    }

    // Indexes past a short colour table are drawn black, never read from beyond the table.
    void indexPastTheTable()
    {
        BmpLayout layout;
        layout.bits = 8;
        layout.width = 2;
        layout.height = 1;
        layout.table = {0xFF0000, 0x00FF00};
        layout.colorsUsed = 2;
        // Index 1 is the last valid entry and has to come out green, which shows that the table is
        // used; 250 lies far outside it.
        layout.value = [](int x, int) { return x == 0 ? 1u : 250u; };
        CDibBitmap bitmap;
        QVERIFY(bitmap.LoadFromBytes(BuildBmp(layout)));
        const QImage image = bitmap.ToImage();
        QCOMPARE(image.pixel(0, 0), qRgb(0, 255, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0));
    }

    // A used count of 0 means the full table of the depth, and 300 is capped at the 256 that 8
    // bits can address. At 24 bits there is no table, so the used count of 12 is ignored.
    void numColors_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("expected");
        QTest::newRow("1 bit") << 1 << 0 << 2;
        QTest::newRow("4 bits, 5 used") << 4 << 5 << 5;
        QTest::newRow("8 bits, 300 used") << 8 << 300 << 256;
        QTest::newRow("16 bits") << 16 << 0 << 3;
        QTest::newRow("24 bits, 12 used") << 24 << 12 << 0;
    }
    void numColors()
    {
        QFETCH(int, bits);
        QFETCH(int, used);
        QFETCH(int, expected);
        QCOMPARE(CDibBitmap::NumColors(bits, 0, quint32(used)), expected);
    }

    // The requested count is rounded up to a palette of 2, 16 or 256 colours, so 9 gives 16. Both
    // 0 and 300 give the full 256.
    void defaultPalette()
    {
        const QList<QRgb> all = CDibBitmap::CreateDefaultPalette(0);
        QCOMPARE(all.size(), 256);
        QCOMPARE(CDibBitmap::CreateDefaultPalette(2), (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
        const QList<QRgb> sixteen = CDibBitmap::CreateDefaultPalette(9);
        QCOMPARE(sixteen.size(), 16);
        QCOMPARE(sixteen.at(8), qRgb(128, 128, 128));
        QCOMPARE(sixteen.at(9), qRgb(255, 0, 0));
        QCOMPARE(CDibBitmap::CreateDefaultPalette(300).size(), 256);
    }

    // The program's own logo is a file the reader takes.
    void logo()
    {
        // Read straight from the source folder that InstallReportsFolder copies from, so no
        // installed folder is needed.
        CDibBitmap bitmap;
        QVERIFY(bitmap.Load(QStringLiteral(PELLIX_SAMPLES_DIR "/../Reports/logo.bmp")));
        QCOMPARE(bitmap.ToImage().size(), QSize(120, 40));
    }
};

// QImage works without a GUI application, so the test also runs where there is no display. The moc
// include below is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestDibBitmap)
#include "tst_dibbitmap.moc"
