/*
 * Decodes bitmap files into 32-bit images. Load reads the file, LoadFromBytes checks and unpacks
 * its headers, and Create stores the header, colour table and rows, which ToImage later converts
 * pixel by pixel. Loading and creating both begin with Free, so a failure leaves nothing of the
 * previous image, and empty m_bits is what marks the object as empty. Create repeats the checks on
 * form and size because it can also be called directly.
 */
#include "ui/reports/DibBitmap.h"

#include <QFile>

#include <bit>
#include <cstring>

namespace {

constexpr qint64 kFileHeaderSize = 14;
// 54 bytes; the colour table starts at this offset.
constexpr qint64 kHeadersSize = kFileHeaderSize + CDibBitmap::kInfoHeaderSize;
// A header may claim any size; the picture is refused beyond this before anything is allocated.
constexpr qint64 kMaxPixels = qint64(1) << 24;

// Putting the value together byte by byte makes it independent of the host's byte order and of the
// alignment of the pointer.
quint16 U16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned first; shifting a plain int left by 24 could run into its sign
// bit.
quint32 U32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// The halftone palette: the ten static colours at each end, a 6 x 6 x 6 colour cube and a grey ramp
// between. Its first and last eight entries are the sixteen standard colours.
const QList<QRgb>& HalftonePalette()
{
    // Built on the first call and shared afterwards: 10 + 216 + 20 + 10 = 256 entries.
    static const QList<QRgb> table = [] {
        QList<QRgb> colors = {qRgb(0, 0, 0),       qRgb(128, 0, 0),    qRgb(0, 128, 0),   qRgb(128, 128, 0),
                              qRgb(0, 0, 128),     qRgb(128, 0, 128),  qRgb(0, 128, 128), qRgb(192, 192, 192),
                              qRgb(192, 220, 192), qRgb(166, 202, 240)};
        // Six levels in steps of 51 run from 0 to 255 exactly.
        for (int r = 0; r < 6; ++r) {
            for (int g = 0; g < 6; ++g) {
                for (int b = 0; b < 6; ++b) {
                    colors.append(qRgb(r * 51, g * 51, b * 51));
                }
            }
        }
        for (int i = 1; i <= 20; ++i) {
            const int level = i * 12;
            colors.append(qRgb(level, level, level));
        }
        colors +=
            {qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),
             qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255), qRgb(255, 255, 255)};
        return colors;
    }();
    return table;
}

// Bit-field masks make sense only for 16 and 32 bits. Other compressions, run-length coding among
// them, are refused, so PixelAt can work out a pixel's place from its column alone.
bool IsSupportedForm(int bitCount, quint32 compression)
{
    switch (bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 24:
        return compression == CDibBitmap::kRgb;
    case 16:
    case 32:
        return compression == CDibBitmap::kRgb || compression == CDibBitmap::kBitFields;
    default:
        return false;
    }
}

// One channel of a bit-field pixel scaled to 0-255; a zero mask gives 0.
int Channel(quint32 pixel, quint32 mask)
{
    if (mask == 0) {
        return 0;
    }
    // With mask 0x03E0 the shift is 5 and the maximum 31, so pixel 0x0200 gives 16 and then 16 *
    // 255 / 31 = 131. The 64-bit types keep the product from overflowing when a mask is wide.
    const int shift = std::countr_zero(mask);
    const quint64 max = quint64(mask) >> shift;
    const quint64 value = (quint64(pixel) & mask) >> shift;
    return int(value * 255 / max);
}

} // namespace

int CDibBitmap::NumColors(int bitCount, quint32 /*compression*/, quint32 colorsUsed)
{
    int colors = 0;
    switch (bitCount) {
    case 1:
        colors = 2;
        break;
    case 2:
        colors = 4;
        break;
    case 4:
        colors = 16;
        break;
    case 8:
        colors = 256;
        break;
    case 16:
    case 32:
        colors = 3;
        break;
    default:
        colors = 0;
        break;
    }
    // A count larger than the bit depth allows is ignored, which keeps the table within 256
    // entries: for 8 bits, 20 gives 20 but 300 gives 256. With 24 bits the result stays 0.
    if (colorsUsed != 0 && colorsUsed <= quint32(colors)) {
        return int(colorsUsed);
    }
    return colors;
}

qint64 CDibBitmap::BytesPerLine(qint64 width, int bitCount)
{
    // Rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) >> 5 is 3, so
    // the row takes 12 bytes rather than 9.
    return ((width * bitCount + 31) >> 5) * 4;
}

QList<QRgb> CDibBitmap::CreateDefaultPalette(int colors)
{
    const QList<QRgb>& table = HalftonePalette();
    // Black and white, the two ends of the table.
    if (colors == 1 || colors == 2) {
        return {table.first(), table.last()};
    }
    // The sixteen standard colours sit half at each end of the table. Even a request for 3 gets
    // all sixteen, and counts outside these ranges get the full 256.
    if (colors >= 3 && colors <= 16) {
        return table.mid(0, 8) + table.mid(table.size() - 8);
    }
    return table;
}

bool CDibBitmap::Load(const QString& path)
{
    Free();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Only the headers are needed to know how much to read; a file far larger than its picture is
    // still read whole, which the limit on pixels keeps small.
    const qint64 length = file.size();
    // The upper limit allows for a full colour table, the largest picture at 4 bytes a pixel and
    // 4096 bytes to spare, so a huge file is refused before it is read into memory.
    if (length < kHeadersSize || length > kHeadersSize + kMaxColors * 4 + kMaxPixels * 4 + 4096) {
        return false;
    }
    return LoadFromBytes(file.readAll());
}

bool CDibBitmap::LoadFromBytes(QByteArrayView file)
{
    Free();
    const auto* data = reinterpret_cast<const uchar*>(file.data());
    const qint64 length = file.size();
    // The letters "BM" read as a little-endian number.
    if (length < kHeadersSize || U16(data) != 0x4D42) {
        return false;
    }
    const quint32 fileSize = U32(data + 2);
    const quint32 offBits = U32(data + 10);

    const uchar* info = data + kFileHeaderSize;
    BitmapInfoHeader header;
    header.size = U32(info);
    // Longer header forms are refused, since the colour table is looked for directly behind 40
    // bytes.
    if (header.size != kInfoHeaderSize) {
        return false;
    }
    header.width = qint32(U32(info + 4));
    header.height = qint32(U32(info + 8));
    header.planes = U16(info + 12);
    header.bitCount = U16(info + 14);
    header.compression = U32(info + 16);
    header.sizeImage = U32(info + 20);
    header.xPelsPerMeter = qint32(U32(info + 24));
    header.yPelsPerMeter = qint32(U32(info + 28));
    header.colorsUsed = U32(info + 32);
    header.colorsImportant = U32(info + 36);

    const int colorCount = NumColors(header.bitCount, header.compression, header.colorsUsed);
    // The whole table must lie inside the data before the loop below reads it.
    if (kHeadersSize + qint64(colorCount) * 4 > length) {
        return false;
    }
    QList<RgbQuad> colors;
    colors.reserve(colorCount);
    for (int i = 0; i < colorCount; ++i) {
        const uchar* entry = data + kHeadersSize + i * 4;
        colors.append({entry[0], entry[1], entry[2], entry[3]});
    }

    // The bits: the smaller of the rows the header describes and what the file header says follows
    // the offset, and all of it must be in the file. Sizes that point into the headers or past the
    // end are lies, and the load fails.
    if (header.width <= 0 || header.height == 0 || !IsSupportedForm(header.bitCount, header.compression)) {
        return false;
    }
    // Widened before the sign is changed, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const qint64 rows = header.height < 0 ? -qint64(header.height) : qint64(header.height);
    if (qint64(header.width) * rows > kMaxPixels) {
        return false;
    }
    // Without the second test the unsigned subtraction below would wrap round to a huge size.
    if (offBits < kHeadersSize || fileSize < offBits) {
        return false;
    }
    // A 10 x 10 picture of 24 bits has rows of 32 bytes, 320 in all; if the file header leaves 322
    // bytes after the offset, 320 are used. If it leaves fewer, Create fills the remainder with
    // zeros.
    const qint64 imageSize = std::min(BytesPerLine(header.width, header.bitCount) * rows, qint64(fileSize - offBits));
    if (imageSize <= 0 || qint64(offBits) + imageSize > length) {
        return false;
    }
    // The checked size takes the place of whatever the file claimed.
    header.sizeImage = quint32(imageSize);
    return Create(header, colors, file.sliced(offBits, imageSize));
}

bool CDibBitmap::Create(const BitmapInfoHeader& header, const QList<RgbQuad>& colors, QByteArrayView bits)
{
    Free();
    if (header.size != kInfoHeaderSize || header.width <= 0 || header.height == 0 ||
        !IsSupportedForm(header.bitCount, header.compression)) {
        return false;
    }
    const qint64 rows = header.height < 0 ? -qint64(header.height) : qint64(header.height);
    if (qint64(header.width) * rows > kMaxPixels) {
        return false;
    }
    const int colorCount = NumColors(header.bitCount, header.compression, header.colorsUsed);
    // A table that is too short is refused; a longer one is cut to the count in use.
    if (colors.size() < colorCount) {
        return false;
    }
    m_header = header;
    m_colors = colors.mid(0, colorCount);

    const qint64 sectionSize = BytesPerLine(header.width, header.bitCount) * rows;
    // Zero-filled, so a blank image or one with too few bits has defined pixels throughout.
    m_bits = QByteArray(sectionSize, '\0');
    // A zero size is allowed in a header and is replaced by the computed one; otherwise the copy
    // below would take no bytes.
    if (m_header.sizeImage == 0) {
        m_header.sizeImage = quint32(sectionSize);
    }
    if (!bits.isEmpty()) {
        // Never more than the section holds or the caller gave, whatever the header says.
        const qint64 count = std::min({qint64(m_header.sizeImage), sectionSize, qint64(bits.size())});
        std::memcpy(m_bits.data(), bits.data(), size_t(count));
    }
    if (!CreatePalette()) {
        Free();
        return false;
    }
    return true;
}

// Needs m_bits and m_colors in place, so Create calls it last. PixelAt looks colours up in
// m_colors, so the palette serves the callers of GetPalette() and does not affect ToImage().
bool CDibBitmap::CreatePalette()
{
    m_palette.clear();
    if (m_bits.isEmpty()) {
        return false;
    }
    // 24-bit images have no table of their own and get the full halftone palette.
    if (m_colors.isEmpty()) {
        m_palette = CreateDefaultPalette(256);
    } else if (m_header.bitCount > 8) {
        // The entries are bit-field masks, not colours.
        m_palette = CreateDefaultPalette(int(m_colors.size()));
    } else {
        for (const RgbQuad& entry : m_colors) {
            m_palette.append(qRgb(entry.red, entry.green, entry.blue));
        }
    }
    return true;
}

void CDibBitmap::Free()
{
    m_header = BitmapInfoHeader{};
    m_colors.clear();
    m_bits.clear();
    m_palette.clear();
}

QRgb CDibBitmap::PixelAt(const uchar* row, qint64 x) const
{
    const int bits = m_header.bitCount;
    if (bits <= 8) {
        // The leftmost pixel is in the highest bits of its byte. With 4 bits, x = 3 starts at bit
        // 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
        const qint64 bitOffset = x * bits;
        const int shift = 8 - bits - int(bitOffset % 8);
        const int index = (row[bitOffset / 8] >> shift) & ((1 << bits) - 1);
        // An index past the table is drawn black rather than read from beyond it.
        if (index >= m_colors.size()) {
            return qRgb(0, 0, 0);
        }
        const RgbQuad& entry = m_colors[index];
        return qRgb(entry.red, entry.green, entry.blue);
    }
    if (bits == 24) {
        const uchar* p = row + x * 3;
        // The file stores blue first.
        return qRgb(p[2], p[1], p[0]);
    }
    quint32 pixel = 0;
    quint32 masks[3] = {};
    if (bits == 16) {
        pixel = U16(row + x * 2);
        // Five bits a channel unless masks say otherwise; the top bit is unused.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        pixel = U32(row + x * 4);
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    // The masks were read as colour-table entries, so the four bytes of each are joined again in
    // file order to get the 32-bit value back. A table cut below three entries by the colours-used
    // field keeps the default masks.
    if (m_header.compression == kBitFields && m_colors.size() >= 3) {
        for (int i = 0; i < 3; ++i) {
            const RgbQuad& m = m_colors[i];
            masks[i] = quint32(m.blue) | (quint32(m.green) << 8) | (quint32(m.red) << 16) | (quint32(m.reserved) << 24);
        }
    }
    return qRgb(Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2]));
}

QImage CDibBitmap::ToImage() const
{
    if (m_bits.isEmpty()) {
        return QImage();
    }
    const int width = m_header.width;
    const bool topDown = m_header.height < 0;
    // The limit on pixels, checked in Create, bounds the height, so this negation cannot overflow.
    const int rows = topDown ? -m_header.height : m_header.height;
    const qint64 stride = BytesPerLine(width, m_header.bitCount);
    QImage image(width, rows, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    const auto* bits = reinterpret_cast<const uchar*>(m_bits.constData());
    for (int y = 0; y < rows; ++y) {
        const qint64 sourceRow = topDown ? y : rows - 1 - y;
        const uchar* row = bits + sourceRow * stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = PixelAt(row, x);
        }
    }
    return image;
}

// The image owns its pixels, so it stays valid after Free clears the rows it was converted from.
QImage CDibBitmap::TakeImage()
{
    QImage image = ToImage();
    Free();
    return image;
}
