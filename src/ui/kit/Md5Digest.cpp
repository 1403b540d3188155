/*
 * Digests text in 64-byte blocks: Compute cuts the input and ComputeDigest runs init, update and
 * final over a local context, then spells the result in hex. Update mixes full blocks into four
 * state words and buffers the remainder; final pads through update too, so the closing bytes take
 * the same path. PasswordDigest puts the code page conversion in front. An object holds one
 * result, which the next Compute replaces.
 */
#include "ui/kit/Md5Digest.h"

#include "platform/CodePage.h"
#include "platform/Settings.h"

#include <cmath>
#include <cstring>

namespace {

// The steps of RFC 1321, kept in its own shape: init, update, final, and the 64-byte transform.
struct Md5Context
{
    std::uint32_t state[4];
    // Also tells how full the buffer is: (bitCount >> 3) & 0x3f bytes wait there for the next
    // block.
    std::uint64_t bitCount;
    std::uint8_t buffer[64];
};

struct SineTable
{
    std::uint32_t t[64];
    SineTable()
    {
        // T[i] = floor(4294967296 * |sin(i)|) for i = 1..64; exact in double precision.
        for (int i = 0; i < 64; ++i) {
            t[i] =
                static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
        }
    }
};

const SineTable& Sines()
{
    // Built at the first digest and shared afterwards; C++ makes this initialisation thread-safe.
    static const SineTable table;
    return table;
}

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    // The shifts in kShift run from 4 to 23, so neither shift here reaches 32, which would be
    // undefined.
    return (x << n) | (x >> (32 - n));
}

void Decode(std::uint32_t* out, const std::uint8_t* in, int words)
{
    for (int i = 0; i < words; ++i) {
        // Assembled low byte first by shifts, so the result does not depend on the machine's byte
        // order. Widening before the shift keeps a high byte out of the sign bit of an int.
        out[i] = std::uint32_t(in[4 * i]) | (std::uint32_t(in[4 * i + 1]) << 8) | (std::uint32_t(in[4 * i + 2]) << 16) |
                 (std::uint32_t(in[4 * i + 3]) << 24);
    }
}

void Encode(std::uint8_t* out, const std::uint32_t* in, int words)
{
    for (int i = 0; i < words; ++i) {
        out[4 * i] = std::uint8_t(in[i]);
        out[4 * i + 1] = std::uint8_t(in[i] >> 8);
        out[4 * i + 2] = std::uint8_t(in[i] >> 16);
        out[4 * i + 3] = std::uint8_t(in[i] >> 24);
    }
}

void Transform(std::uint32_t state[4], const std::uint8_t block[64])
{
    std::uint32_t x[16];
    Decode(x, block, 16);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    const std::uint32_t* t = Sines().t;
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f = 0;
        int k = 0;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Each round reads all 16 words in its own order; this one starts 1, 6, 11, 0 (i = 16
            // gives 81 % 16 = 1).
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        // Computed from the old a to d before they change places. The sums rely on unsigned
        // wrap-around at 32 bits.
        const std::uint32_t next = b + RotateLeft(a + f + x[k] + t[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5Init(Md5Context& context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.bitCount = 0;
}

void Md5Update(Md5Context& context, const std::uint8_t* input, std::size_t length)
{
    std::size_t index = (context.bitCount >> 3) & 0x3f;
    context.bitCount += std::uint64_t(length) << 3;
    const std::size_t partLength = 64 - index;
    std::size_t i = 0;
    // With 10 bytes waiting and 100 arriving, 54 fill the buffer and complete a block, no further
    // full block fits, and the last 46 go to the buffer's start.
    if (length >= partLength) {
        std::memcpy(&context.buffer[index], input, partLength);
        Transform(context.state, context.buffer);
        for (i = partLength; i + 63 < length; i += 64) {
            Transform(context.state, &input[i]);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(&context.buffer[index], &input[i], length - i);
    }
}

void Md5Final(std::uint8_t digest[16], Md5Context& context)
{
    // Taken before padding, because the Md5Update calls below raise bitCount.
    std::uint8_t bits[8];
    for (int i = 0; i < 8; ++i) {
        bits[i] = std::uint8_t(context.bitCount >> (8 * i));
    }
    // Pad to 56 bytes mod 64: one 0x80 byte, then zeros; then the length before padding.
    static const std::uint8_t padding[64] = {0x80};
    const std::size_t index = (context.bitCount >> 3) & 0x3f;
    // A 3-byte text gets 53 bytes of padding (3 + 53 + 8 = 64). With 60 bytes left the length no
    // longer fits, so 60 are added and a second block is used (60 + 60 + 8 = 128).
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    Md5Update(context, padding, padLength);
    Md5Update(context, bits, 8);
    Encode(digest, context.state, 4);
    std::memset(&context, 0, sizeof context);
}

} // namespace

bool CMd5Digest::Compute(const QByteArray& text)
{
    const qsizetype nul = text.indexOf('\0');
    m_input = nul < 0 ? text : text.left(nul);
    // ComputeDigest returns 1 for an empty text too, so that also yields a valid digest.
    m_valid = ComputeDigest() == 1;
    return m_valid;
}

int CMd5Digest::ComputeDigest()
{
    Md5Context context;
    Md5Init(context);
    Md5Update(context, reinterpret_cast<const std::uint8_t*>(m_input.constData()), std::size_t(m_input.size()));
    Md5Final(m_digest.data(), context);
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < m_digest.size(); ++i) {
        m_hex[2 * i] = digits[m_digest[i] >> 4];
        m_hex[2 * i + 1] = digits[m_digest[i] & 0x0f];
    }
    m_hex[32] = '\0';
    return 1;
}

namespace pellix::ui {

QString PasswordDigest(const QString& password)
{
    CMd5Digest digest;
    digest.Compute(pellix::ToCodePage(password, pellix::settings::WireCodePage()));
    return QString::fromLatin1(digest.GetHexDigest());
}

} // namespace pellix::ui
