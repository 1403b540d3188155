/*
 * Encrypts and decrypts 16-byte blocks with AES, and pads and encrypts whole buffers. The
 * substitution boxes and round tables are derived at compile time from arithmetic in GF(2^8), each
 * from the one before. Init must succeed first: it stores mode, direction and vector, expands the
 * key and, for decryption, transforms the round keys to suit the decryption tables. One object
 * therefore serves one direction at a time. The block and padding methods are const and keep no
 * chaining state between calls.
 */
#include "sync/AesCipher.h"

#include <array>
#include <climits>
#include <cstring>

namespace {

// Multiplies by 2 in GF(2^8): the cast drops the bit shifted out, and 0x1b reduces the result when
// there was one. 0x57 gives 0xae, and 0xae gives 0x5c ^ 0x1b = 0x47.
constexpr std::uint8_t XTime(std::uint8_t x)
{
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1b : 0x00));
}

// Adds up the doublings of a that the set bits of b select. For 0x57 times 0x13 these are 0x57,
// 0xae and 0x07, whose XOR is 0xfe.
constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            product ^= a;
        }
        a = XTime(a);
        b >>= 1;
    }
    return product;
}

constexpr std::uint8_t RotateLeft8(std::uint8_t x, int bits)
{
    return static_cast<std::uint8_t>((x << bits) | (x >> (8 - bits)));
}

// bits must lie between 1 and 31, as a shift by 32 is undefined.
constexpr std::uint32_t RotateRight32(std::uint32_t x, int bits)
{
    return (x >> bits) | (x << (32 - bits));
}

// SubBytes: the multiplicative inverse in GF(2^8) followed by the affine map of FIPS-197 5.1.1.
// Walks the powers of the generator 3 and of its inverse together, so that q is always the inverse
// of p: 255 steps, which every compiler evaluates at compile time.
constexpr std::array<std::uint8_t, 256> MakeSBox()
{
    std::array<std::uint8_t, 256> box{};
    std::uint8_t p = 1;
    std::uint8_t q = 1;
    do {
        p = static_cast<std::uint8_t>(p ^ (p << 1) ^ ((p & 0x80) != 0 ? 0x1B : 0)); // p * 3
        // The three shifted XORs and the conditional 0x09 divide by 3. In the first step q goes
        // 0x01, 0x03, 0x0f, 0xff and then 0xf6, the inverse of p = 0x03; the affine map below
        // makes box[0x03] = 0x7b of it.
        q = static_cast<std::uint8_t>(q ^ (q << 1));                                // q / 3
        q = static_cast<std::uint8_t>(q ^ (q << 2));
        q = static_cast<std::uint8_t>(q ^ (q << 4));
        if ((q & 0x80) != 0) {
            q = static_cast<std::uint8_t>(q ^ 0x09);
        }
        box[p] = static_cast<std::uint8_t>(q ^ RotateLeft8(q, 1) ^ RotateLeft8(q, 2) ^ RotateLeft8(q, 3) ^
                                           RotateLeft8(q, 4) ^ 0x63);
    } while (p != 1);
    box[0] = 0x63; // 0 has no inverse; the affine map of 0
    return box;
}

// The box is a permutation, so every entry gets filled: box[0x53] is 0xed, hence inverse[0xed] is
// 0x53.
constexpr std::array<std::uint8_t, 256> MakeInverseSBox(const std::array<std::uint8_t, 256>& box)
{
    std::array<std::uint8_t, 256> inverse{};
    for (int i = 0; i < 256; ++i) {
        inverse[box[i]] = static_cast<std::uint8_t>(i);
    }
    return inverse;
}

// The first byte goes to the top, so a word is one column of the state with row 0 in its highest
// byte, whatever the byte order of the machine.
constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | std::uint32_t{b3};
}

// SubBytes and MixColumns of one byte in the first row; the other rows are rotations of it.
constexpr std::array<std::uint32_t, 256> MakeEncryptTable(const std::array<std::uint8_t, 256>& box)
{
    std::array<std::uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t s = box[i];
        // For i = 0, s is 0x63 and the entry is 0xc66363a5.
        table[i] = Word(GfMul(s, 2), s, s, GfMul(s, 3));
    }
    return table;
}

// The decryption counterpart: the inverse substitution and InvMixColumns of one byte in the first
// row.
constexpr std::array<std::uint32_t, 256> MakeDecryptTable(const std::array<std::uint8_t, 256>& inverseBox)
{
    std::array<std::uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t s = inverseBox[i];
        table[i] = Word(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11));
    }
    return table;
}

// Moves a table's contribution down by bits / 8 rows: 0xc66363a5 rotated by 8 is 0xa5c66363, the
// entry for a byte in row 1.
constexpr std::array<std::uint32_t, 256> Rotated(const std::array<std::uint32_t, 256>& table, int bits)
{
    std::array<std::uint32_t, 256> rotated{};
    for (int i = 0; i < 256; ++i) {
        rotated[i] = RotateRight32(table[i], bits);
    }
    return rotated;
}

constexpr auto kSBox = MakeSBox();
constexpr auto kInverseSBox = MakeInverseSBox(kSBox);
constexpr auto kTe0 = MakeEncryptTable(kSBox);
constexpr auto kTe1 = Rotated(kTe0, 8);
constexpr auto kTe2 = Rotated(kTe0, 16);
constexpr auto kTe3 = Rotated(kTe0, 24);
constexpr auto kTd0 = MakeDecryptTable(kInverseSBox);
constexpr auto kTd1 = Rotated(kTd0, 8);
constexpr auto kTd2 = Rotated(kTd0, 16);
constexpr auto kTd3 = Rotated(kTd0, 24);

// Known entries, so that a slip in the derivation stops the build.
static_assert(kSBox[0x00] == 0x63 && kSBox[0x53] == 0xed && kSBox[0xff] == 0x16);

// Each is XTime of the one before, which is why 0x80 is followed by 0x1b. Ten are enough: a
// 128-bit key uses all of them, longer keys fewer.
constexpr std::uint8_t kRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

std::uint32_t Load(const std::uint8_t* p)
{
    return Word(p[0], p[1], p[2], p[3]);
}

void Store(std::uint32_t w, std::uint8_t* p)
{
    p[0] = static_cast<std::uint8_t>(w >> 24);
    p[1] = static_cast<std::uint8_t>(w >> 16);
    p[2] = static_cast<std::uint8_t>(w >> 8);
    p[3] = static_cast<std::uint8_t>(w);
}

// Index 0 is the highest byte: Byte(0x11223344, 1) is 0x22.
constexpr std::uint8_t Byte(std::uint32_t w, int index)
{
    return static_cast<std::uint8_t>(w >> (24 - 8 * index));
}

std::uint32_t SubWord(std::uint32_t w)
{
    return Word(kSBox[Byte(w, 0)], kSBox[Byte(w, 1)], kSBox[Byte(w, 2)], kSBox[Byte(w, 3)]);
}

// Multiplies one column by the same coefficients as the kTd tables, but without the substitution,
// as round keys need it.
std::uint32_t InvMixColumn(std::uint32_t w)
{
    const std::uint8_t a0 = Byte(w, 0), a1 = Byte(w, 1), a2 = Byte(w, 2), a3 = Byte(w, 3);
    return Word(GfMul(a0, 14) ^ GfMul(a1, 11) ^ GfMul(a2, 13) ^ GfMul(a3, 9),
                GfMul(a0, 9) ^ GfMul(a1, 14) ^ GfMul(a2, 11) ^ GfMul(a3, 13),
                GfMul(a0, 13) ^ GfMul(a1, 9) ^ GfMul(a2, 14) ^ GfMul(a3, 11),
                GfMul(a0, 11) ^ GfMul(a1, 13) ^ GfMul(a2, 9) ^ GfMul(a3, 14));
}

void XorBlock(std::uint8_t* target, const std::uint8_t* other)
{
    for (int i = 0; i < CAesCipher::kBlockSize; ++i) {
        target[i] ^= other[i];
    }
}

} // namespace

int CAesCipher::Init(int mode, int direction, const std::uint8_t* key, int keyLength, const std::uint8_t* iv)
{
    // Cleared first, so that every early return leaves the cipher unusable, even one that was
    // valid before.
    m_valid = false;
    if (mode != AesModeEcb && mode != AesModeCbc && mode != AesModeCfb1) {
        return kBadMode;
    }
    m_mode = mode;
    if (direction != AesDirEncrypt && direction != AesDirDecrypt) {
        return kBadDirection;
    }
    m_direction = direction;
    if (iv != nullptr) {
        std::memcpy(m_iv, iv, kBlockSize);
    } else {
        std::memset(m_iv, 0, kBlockSize);
    }
    int keyWords = 0;
    switch (keyLength) {
    case AesKeyLength128:
        keyWords = 4;
        break;
    case AesKeyLength192:
        keyWords = 6;
        break;
    case AesKeyLength256:
        keyWords = 8;
        break;
    default:
        return kBadKeyLength;
    }
    if (key == nullptr) {
        return kNullKey;
    }
    // Gives 10, 12 or 14 rounds. ExpandKey reads m_rounds, so it has to be set before the call.
    m_rounds = keyWords + 6;
    ExpandKey(key, keyWords);
    // This changes the round keys in place, after which they no longer fit EncryptBlock; the
    // direction checks in the block methods rely on that split.
    if (m_direction == AesDirDecrypt) {
        MakeDecryptionKeys();
    }
    m_valid = true;
    return 0;
}

int CAesCipher::Init(int mode, int direction, QByteArrayView key)
{
    // Needed here as well, because the returns below never reach the other Init.
    m_valid = false;
    if (key.isEmpty()) {
        return kNullKey;
    }
    int keyLength = -1;
    switch (key.size()) {
    case 16:
        keyLength = AesKeyLength128;
        break;
    case 24:
        keyLength = AesKeyLength192;
        break;
    case 32:
        keyLength = AesKeyLength256;
        break;
    default:
        return kBadKeyLength;
    }
    return Init(mode, direction, reinterpret_cast<const std::uint8_t*>(key.data()), keyLength, nullptr);
}

void CAesCipher::ExpandKey(const std::uint8_t* key, int keyWords)
{
    // 44, 52 or 60 words; the last fills m_roundKeys exactly.
    const int total = 4 * (m_rounds + 1);
    for (int i = 0; i < keyWords; ++i) {
        m_roundKeys[i] = Load(key + 4 * i);
    }
    for (int i = keyWords; i < total; ++i) {
        std::uint32_t temp = m_roundKeys[i - 1];
        if (i % keyWords == 0) {
            // At the start of each group of keyWords words the previous word is rotated left by a
            // byte, substituted and given a constant in its top byte. The index starts at 0: with
            // a 128-bit key, i = 4 uses kRoundConstants[0].
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (std::uint32_t{kRoundConstants[i / keyWords - 1]} << 24);
        } else if (keyWords > 6 && i % keyWords == 4) {
            // Only 256-bit keys have this extra substitution, halfway through each group of eight
            // words.
            temp = SubWord(temp);
        }
        m_roundKeys[i] = m_roundKeys[i - keyWords] ^ temp;
    }
}

// The kTd tables apply InvMixColumns before the round key is added, so the inner keys must have
// passed through it too. The first and last keys stay as they are: with 10 rounds, words 4 to 39
// change. Running this twice on one schedule would spoil it; Init expands the key afresh each
// time.
void CAesCipher::MakeDecryptionKeys()
{
    // The equivalent inverse cipher (FIPS-197 5.3.5) runs InvMixColumns on the inner round keys.
    for (int i = 4; i < 4 * m_rounds; ++i) {
        m_roundKeys[i] = InvMixColumn(m_roundKeys[i]);
    }
}

// Both pointers must give 16 bytes. All input is loaded before anything is stored, so they may be
// the same buffer.
bool CAesCipher::EncryptBlock(const std::uint8_t* input, std::uint8_t* output) const
{
    if (!m_valid || m_direction != AesDirEncrypt) {
        return false;
    }
    const std::uint32_t* rk = m_roundKeys;
    std::uint32_t s0 = Load(input) ^ rk[0];
    std::uint32_t s1 = Load(input + 4) ^ rk[1];
    std::uint32_t s2 = Load(input + 8) ^ rk[2];
    std::uint32_t s3 = Load(input + 12) ^ rk[3];
    for (int round = 1; round < m_rounds; ++round) {
        rk += 4;
        // ShiftRows lies in the choice of columns: row r of column c comes from column (c + r) mod
        // 4. The results wait in t0 to t3 because every old column is needed by all four lines.
        const std::uint32_t t0 = kTe0[Byte(s0, 0)] ^ kTe1[Byte(s1, 1)] ^ kTe2[Byte(s2, 2)] ^ kTe3[Byte(s3, 3)] ^ rk[0];
        const std::uint32_t t1 = kTe0[Byte(s1, 0)] ^ kTe1[Byte(s2, 1)] ^ kTe2[Byte(s3, 2)] ^ kTe3[Byte(s0, 3)] ^ rk[1];
        const std::uint32_t t2 = kTe0[Byte(s2, 0)] ^ kTe1[Byte(s3, 1)] ^ kTe2[Byte(s0, 2)] ^ kTe3[Byte(s1, 3)] ^ rk[2];
        const std::uint32_t t3 = kTe0[Byte(s3, 0)] ^ kTe1[Byte(s0, 1)] ^ kTe2[Byte(s1, 2)] ^ kTe3[Byte(s2, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns: SubBytes and ShiftRows only.
    Store(Word(kSBox[Byte(s0, 0)], kSBox[Byte(s1, 1)], kSBox[Byte(s2, 2)], kSBox[Byte(s3, 3)]) ^ rk[0], output);
    Store(Word(kSBox[Byte(s1, 0)], kSBox[Byte(s2, 1)], kSBox[Byte(s3, 2)], kSBox[Byte(s0, 3)]) ^ rk[1], output + 4);
    Store(Word(kSBox[Byte(s2, 0)], kSBox[Byte(s3, 1)], kSBox[Byte(s0, 2)], kSBox[Byte(s1, 3)]) ^ rk[2], output + 8);
    Store(Word(kSBox[Byte(s3, 0)], kSBox[Byte(s0, 1)], kSBox[Byte(s1, 2)], kSBox[Byte(s2, 3)]) ^ rk[3], output + 12);
    return true;
}

bool CAesCipher::DecryptBlock(const std::uint8_t* input, std::uint8_t* output) const
{
    if (!m_valid || m_direction != AesDirDecrypt) {
        return false;
    }
    // Decryption starts at the last round key and walks back to the first.
    const std::uint32_t* rk = m_roundKeys + 4 * m_rounds;
    std::uint32_t s0 = Load(input) ^ rk[0];
    std::uint32_t s1 = Load(input + 4) ^ rk[1];
    std::uint32_t s2 = Load(input + 8) ^ rk[2];
    std::uint32_t s3 = Load(input + 12) ^ rk[3];
    for (int round = m_rounds - 1; round > 0; --round) {
        rk -= 4;
        // The inverse shift goes the other way: row r of column c comes from column (c - r) mod 4,
        // hence s0, s3, s2, s1.
        const std::uint32_t t0 = kTd0[Byte(s0, 0)] ^ kTd1[Byte(s3, 1)] ^ kTd2[Byte(s2, 2)] ^ kTd3[Byte(s1, 3)] ^ rk[0];
        const std::uint32_t t1 = kTd0[Byte(s1, 0)] ^ kTd1[Byte(s0, 1)] ^ kTd2[Byte(s3, 2)] ^ kTd3[Byte(s2, 3)] ^ rk[1];
        const std::uint32_t t2 = kTd0[Byte(s2, 0)] ^ kTd1[Byte(s1, 1)] ^ kTd2[Byte(s0, 2)] ^ kTd3[Byte(s3, 3)] ^ rk[2];
        const std::uint32_t t3 = kTd0[Byte(s3, 0)] ^ kTd1[Byte(s2, 1)] ^ kTd2[Byte(s1, 2)] ^ kTd3[Byte(s0, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk -= 4;
    // The last round has no InvMixColumns, so it uses the plain inverse box and the untransformed
    // first round key.
    const auto& inv = kInverseSBox;
    Store(Word(inv[Byte(s0, 0)], inv[Byte(s3, 1)], inv[Byte(s2, 2)], inv[Byte(s1, 3)]) ^ rk[0], output);
    Store(Word(inv[Byte(s1, 0)], inv[Byte(s0, 1)], inv[Byte(s3, 2)], inv[Byte(s2, 3)]) ^ rk[1], output + 4);
    Store(Word(inv[Byte(s2, 0)], inv[Byte(s1, 1)], inv[Byte(s0, 2)], inv[Byte(s3, 3)]) ^ rk[2], output + 8);
    Store(Word(inv[Byte(s3, 0)], inv[Byte(s2, 1)], inv[Byte(s1, 2)], inv[Byte(s0, 3)]) ^ rk[3], output + 12);
    return true;
}

int CAesCipher::EncryptPadded(const std::uint8_t* input, int length, std::uint8_t* output) const
{
    if (!m_valid || m_direction != AesDirEncrypt) {
        return kNotValid;
    }
    // The upper bound keeps the padded size, up to 16 bytes more than the length, within an int.
    if (input == nullptr || length < 1 || length > INT_MAX - kBlockSize) {
        return 0;
    }
    if (m_mode != AesModeEcb && m_mode != AesModeCbc) {
        return kBadMode;
    }
    const int wholeBlocks = length / kBlockSize;
    const int remainder = length % kBlockSize;
    // Points at the vector for the first block and then at the ciphertext block just written.
    const std::uint8_t* chain = m_iv;
    std::uint8_t block[kBlockSize];
    // Runs once more than there are whole blocks, so padding is always added. 20 bytes give one
    // whole block and one of 4 bytes plus twelve bytes of 12, 32 in all; 16 bytes give a second
    // block made only of padding.
    for (int i = 0; i <= wholeBlocks; ++i) {
        if (i < wholeBlocks) {
            std::memcpy(block, input + i * kBlockSize, kBlockSize);
        } else {
            // The final block: the remaining bytes, then 1 to 16 bytes each holding the padding's length.
            std::memcpy(block, input + i * kBlockSize, static_cast<size_t>(remainder));
            std::memset(block + remainder, kBlockSize - remainder, static_cast<size_t>(kBlockSize - remainder));
        }
        if (m_mode == AesModeCbc) {
            XorBlock(block, chain);
        }
        std::uint8_t* out = output + i * kBlockSize;
        // The result needs no check, as validity and direction were tested at the top.
        EncryptBlock(block, out);
        chain = out;
    }
    return kBlockSize * (wholeBlocks + 1);
}

int CAesCipher::EncryptPadded(QByteArrayView input, QByteArray& output) const
{
    // Cleared before the input is read, so input must not be a view of output's own bytes.
    output.clear();
    if (input.isEmpty() || input.size() > INT_MAX - kBlockSize) {
        // Keeps the order of the other overload: an unusable cipher is reported even when there is
        // nothing to encrypt.
        return IsValid() && m_direction == AesDirEncrypt ? 0 : kNotValid;
    }
    // A separate buffer, so that output stays empty when the call below refuses the mode.
    QByteArray result(kBlockSize * (static_cast<int>(input.size()) / kBlockSize + 1), Qt::Uninitialized);
    const int written = EncryptPadded(reinterpret_cast<const std::uint8_t*>(input.data()),
                                      static_cast<int>(input.size()), reinterpret_cast<std::uint8_t*>(result.data()));
    if (written > 0) {
        result.resize(written);
        output = std::move(result);
    }
    return written;
}
