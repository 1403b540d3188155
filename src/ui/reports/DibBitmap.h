#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>

// The 40-byte information header of a Windows bitmap, field by field.
struct BitmapInfoHeader
{
    quint32 size = 0;
    qint32 width = 0;
    qint32 height = 0; // negative: the rows run top-down
    quint16 planes = 0;
    quint16 bitCount = 0;
    quint32 compression = 0;
    quint32 sizeImage = 0;
    qint32 xPelsPerMeter = 0;
    qint32 yPelsPerMeter = 0;
    quint32 colorsUsed = 0;
    quint32 colorsImportant = 0;
};

// One colour-table entry as the file stores it.
struct RgbQuad
{
    quint8 blue = 0;
    quint8 green = 0;
    quint8 red = 0;
    quint8 reserved = 0;
};

// A device-independent bitmap read from a .bmp file of the 40-byte header form: its header, colour
// table, pixel rows and palette. Holds at most one image; loading or creating replaces it. Every size
// in a file is checked against what the file holds before it is used: a short or lying file is a
// failed load that leaves the object empty.
class CDibBitmap
{
public:
    static constexpr quint32 kInfoHeaderSize = 40;
    static constexpr quint32 kRgb = 0, kBitFields = 3;
    static constexpr int kMaxColors = 256;

    CDibBitmap() = default;
    ~CDibBitmap() { Free(); }
    CDibBitmap(const CDibBitmap&) = delete;
    CDibBitmap& operator=(const CDibBitmap&) = delete;

    // Entries of the colour table: 2, 4, 16 or 256 by bit count, 3 (the bit-field masks) for 16 and 32
    // bits, else 0; a colours-used value between 1 and that number instead.
    static int NumColors(int bitCount, quint32 compression, quint32 colorsUsed);
    // Bytes of one row, padded to four bytes.
    static qint64 BytesPerLine(qint64 width, int bitCount);
    // The built-in palette of 2, 16 or 256 entries for a colour count (see the .cpp).
    static QList<QRgb> CreateDefaultPalette(int colors);

    // A file on disk (a local path).
    bool Load(const QString& path);
    // The bytes of a whole .bmp file.
    bool LoadFromBytes(QByteArrayView file);
    // From a header, its colour table and optionally the pixel bits (empty: a blank image).
    bool Create(const BitmapInfoHeader& header, const QList<RgbQuad>& colors, QByteArrayView bits);
    bool CreatePalette();
    void Free();

    bool IsEmpty() const { return m_bits.isEmpty(); }
    const BitmapInfoHeader& GetHeader() const { return m_header; }
    int GetColorCount() const { return int(m_colors.size()); }
    const QList<RgbQuad>& GetColorTable() const { return m_colors; }
    const QList<QRgb>& GetPalette() const { return m_palette; }

    // The image in 32-bit RGB; null when empty.
    QImage ToImage() const;
    // Hands the image over and empties the loader.
    QImage TakeImage();

private:
    QRgb PixelAt(const uchar* row, qint64 x) const;

    BitmapInfoHeader m_header;
    QList<RgbQuad> m_colors;
    QByteArray m_bits;
    QList<QRgb> m_palette;
};
