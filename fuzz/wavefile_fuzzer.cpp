// Reads arbitrary bytes as a dictation file, as playback does: no read goes past the bytes, and what
// is accepted is consistent with the format it claims.
#include "ui/patients/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (4u << 20)) {
        return 0;
    }
    // A copy of exactly the input's length, so that the sanitizer sees any read beyond it.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CWaveFile::Contents contents;
    if (CWaveFile::Parse(bytes, contents)) {
        if (contents.bitsPerSample != 16 || contents.channels <= 0 || contents.sampleRate <= 0 ||
            contents.samples.size() % contents.channels != 0 || contents.samples.size() * 2 > bytes.size()) {
            std::abort();
        }
    }
    return 0;
}
