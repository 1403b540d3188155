#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The MD5 message digest of RFC 1321, for the login password. Only the hex digest is ever stored.
class CMd5Digest
{
public:
    CMd5Digest() = default;
    virtual ~CMd5Digest() = default;

    // Digests the bytes of `text` up to its first NUL (the whole text when it has none); true when
    // a digest is available afterwards.
    bool Compute(const QByteArray& text);
    bool IsValid() const { return m_valid; }
    // 32 lower-case hexadecimal digits; null while no digest was computed.
    const char* GetHexDigest() const { return m_valid ? m_hex.data() : nullptr; }
    const std::array<std::uint8_t, 16>& GetDigest() const { return m_digest; }

private:
    int ComputeDigest();

    bool m_valid = false;
    std::array<std::uint8_t, 16> m_digest{};
    std::array<char, 33> m_hex{};
    QByteArray m_input;
};

namespace pellix::ui {

// The digest text the preferences store for a typed password: the text in the wire code page
// (characters it cannot hold become '?'), digested, as 32 lower-case hex digits.
QString PasswordDigest(const QString& password);

} // namespace pellix::ui
