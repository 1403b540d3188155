// Reads arbitrary bytes as registry.ini: a save that changes nothing writes the file back byte for
// byte, and every value that reads is written by a change as a line that reads back the same.
#include "platform/RegKey.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (4u << 20)) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (pellix::registry::RewriteUnchanged(bytes) != bytes || !pellix::registry::ChangedValuesReadBack(bytes)) {
        std::abort();
    }
    return 0;
}
