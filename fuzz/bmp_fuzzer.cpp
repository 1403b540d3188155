// Feeds arbitrary bytes to the bitmap reader, as a logo file of the reports folder would, and draws
// what it accepted.
#include "ui/reports/DibBitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    CDibBitmap bitmap;
    if (bitmap.LoadFromBytes(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)))) {
        const QImage image = bitmap.ToImage();
        volatile QRgb sink = image.isNull() ? 0 : image.pixel(image.width() - 1, image.height() - 1);
        (void)sink;
    }
    return 0;
}
