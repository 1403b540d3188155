#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

enum AesMode : int
{
    AesModeEcb = 0,
    AesModeCbc = 1,
    AesModeCfb1 = 2, // accepted by Init, but EncryptPadded has no CFB form
};

enum AesDirection : int
{
    AesDirEncrypt = 0,
    AesDirDecrypt = 1,
};

enum AesKeyLength : int
{
    AesKeyLength128 = 0,
    AesKeyLength192 = 1,
    AesKeyLength256 = 2,
};

// Rijndael (FIPS-197) with the table-driven round, and a padded encryption of whole buffers in ECB or
// CBC mode. The key always comes from the caller; there is no built-in key.
class CAesCipher
{
public:
    static constexpr int kBlockSize = 16;

    // Results of Init and EncryptPadded.
    static constexpr int kBadMode = -1, kBadDirection = -2, kBadKeyLength = -3, kNullKey = -4, kNotValid = -5;

    CAesCipher() = default;

    // 0 on success, else kBadMode, kBadDirection, kBadKeyLength or kNullKey; any failure leaves the
    // cipher invalid. `key` holds 16, 24 or 32 bytes as `keyLength` says; a null `iv` is all zero.
    int Init(int mode, int direction, const std::uint8_t* key, int keyLength, const std::uint8_t* iv = nullptr);
    // The key length follows from the key's size, with an all-zero vector: kNullKey when the key is
    // empty, kBadKeyLength when it is not 16, 24 or 32 bytes.
    int Init(int mode, int direction, QByteArrayView key);

    bool IsValid() const { return m_valid; }

    // Encrypts `length` bytes padded with 1 to 16 bytes each holding the padding's length, into
    // `output`, which must hold 16 * (length / 16 + 1) bytes; returns that size. 0 for a null input or
    // a length below 1 (nothing written); kNotValid when not initialised for encryption; kBadMode for a
    // mode other than ECB and CBC. CBC restarts from the stored vector on every call.
    int EncryptPadded(const std::uint8_t* input, int length, std::uint8_t* output) const;
    // The same into a QByteArray (resized to the result, empty on failure); returns the same codes.
    int EncryptPadded(QByteArrayView input, QByteArray& output) const;

    // One block with the round keys; false (output untouched) when the cipher is not initialised for
    // that direction.
    bool EncryptBlock(const std::uint8_t* input, std::uint8_t* output) const;
    bool DecryptBlock(const std::uint8_t* input, std::uint8_t* output) const;

private:
    void ExpandKey(const std::uint8_t* key, int keyWords);
    void MakeDecryptionKeys();

    bool m_valid = false;
    int m_mode = AesModeEcb;
    int m_direction = AesDirEncrypt;
    std::uint8_t m_iv[kBlockSize] = {};
    int m_rounds = 0;
    std::uint32_t m_roundKeys[60] = {}; // (rounds + 1) round keys of four big-endian words
};
