#include "database/CipherPageCheck.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr qint64 kPageSize = 1024;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kKdfRounds = 64000;
constexpr int kHmacKdfRounds = 2;
constexpr char kHmacSaltMask = 0x3a;
constexpr int kIvBytes = 16;
constexpr int kHmacBytes = 20;
// The IV and the code, rounded up to the cipher's block of 16 bytes.
constexpr int kReserveBytes = 48;
// Pages tried after the first: enough to find a whole one behind a damaged stretch.
constexpr int kPagesTried = 8;

// PBKDF2 with HMAC-SHA1, one block of 20 bytes after another.
QByteArray Pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int rounds, int length)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, password);
    QByteArray key;
    for (quint32 block = 1; key.size() < length; ++block) {
        char index[4];
        qToBigEndian(block, index);
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int round = 1; round < rounds; ++round) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype i = 0; i < t.size(); ++i) {
                t[i] = char(t[i] ^ u[i]);
            }
        }
        key += t;
    }
    key.truncate(length);
    return key;
}

} // namespace

namespace pellix::db {

bool PasswordReadsOtherPages(const QString& path, const QByteArray& password)
{
    QFile file(path);
    if (password.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() < 2 * kPageSize) {
        return false;
    }
    const QByteArray salt = file.read(kSaltBytes);
    if (salt.size() != kSaltBytes) {
        return false;
    }
    const QByteArray key = Pbkdf2Sha1(password, salt, kKdfRounds, kKeyBytes);
    QByteArray hmacSalt = salt;
    for (char& c : hmacSalt) {
        c = char(c ^ kHmacSaltMask);
    }
    const QByteArray hmacKey = Pbkdf2Sha1(key, hmacSalt, kHmacKdfRounds, kKeyBytes);
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, hmacKey);
    const qint64 pages = std::min<qint64>(file.size() / kPageSize, 1 + kPagesTried);
    for (qint64 page = 2; page <= pages; ++page) {
        if (!file.seek((page - 1) * kPageSize)) {
            return false;
        }
        const QByteArray bytes = file.read(kPageSize);
        if (bytes.size() != kPageSize) {
            return false;
        }
        // The code covers the encrypted content and the IV, then the page number (little-endian).
        constexpr int covered = int(kPageSize) - kReserveBytes + kIvBytes;
        char number[4];
        qToLittleEndian(quint32(page), number);
        mac.reset();
        mac.addData(bytes.constData(), covered);
        mac.addData(number, 4);
        if (mac.result() == bytes.mid(covered, kHmacBytes)) {
            return true;
        }
    }
    return false;
}

} // namespace pellix::db
