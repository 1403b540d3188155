/*
 * Checks CAesCipher against published test vectors, against OpenSSL and against its own rules for
 * padding, key sizes and failures. Qt Test runs each test slot once for every row that the slot of
 * the same name ending in _data adds, or just once where there is none. The small helpers at the
 * top turn byte arrays into the pointers and codes the cipher takes and do the same encryption
 * through OpenSSL. Each test makes its own cipher objects, and Init must succeed on one before it
 * can encrypt or decrypt.
 */
#include "platform/Settings.h"
#include "sync/AesCipher.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <memory>

namespace {

// The pointer is good only as long as the byte array lives and is not changed. An empty array
// still gives a pointer that is not null, so callers that mean "no vector" must pass nullptr
// themselves.
const std::uint8_t* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// Sizes other than 16 and 24 are taken as 256 bits, so this is only for keys known to have 16, 24
// or 32 bytes, as the vectors here do.
int KeyLengthCode(qsizetype keyBytes)
{
    return keyBytes == 16 ? AesKeyLength128 : keyBytes == 24 ? AesKeyLength192 : AesKeyLength256;
}

// The same padded encryption through OpenSSL, which pads in the PKCS#7 manner by default.
QByteArray OpenSslEncrypt(int mode, const QByteArray& key, const QByteArray& iv, const QByteArray& plain)
{
    const EVP_CIPHER* cipher = nullptr;
    // Modes other than CBC are treated as ECB; the tests pass only these two.
    if (mode == AesModeCbc) {
        cipher = key.size() == 16 ? EVP_aes_128_cbc() : key.size() == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    } else {
        cipher = key.size() == 16 ? EVP_aes_128_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Padding adds between 1 and 16 bytes, so 16 extra bytes are enough for every length.
    QByteArray out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    // Update writes the whole blocks and Final the padded last one behind them: for 20 bytes, 16
    // come from each. An empty vector is passed as null, which crossCheckOpenSsl relies on to mean
    // zeros in CBC.
    if (EVP_EncryptInit_ex(context.get(), cipher, nullptr, Bytes(key), iv.isEmpty() ? nullptr : Bytes(iv)) != 1 ||
        EVP_EncryptUpdate(context.get(), target, &written, Bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), target + written, &last) != 1) {
        // An empty result cannot equal the ciphertext it is compared with, so a failure in OpenSSL
        // fails the test instead of going unnoticed.
        return {};
    }
    out.resize(written + last);
    return out;
}

// Drops the return code. Callers notice a failure by the size of the output, which they compare
// with the expected one.
QByteArray Encrypt(const CAesCipher& cipher, const QByteArray& plain)
{
    QByteArray out;
    cipher.EncryptPadded(plain, out);
    return out;
}

} // namespace

class TestAesCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // FIPS-197 Appendix B and C: one block each way for every key length.
    void fipsBlocks_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("B") << QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c")
                           << QByteArray::fromHex("3243f6a8885a308d313198a2e0370734")
                           << QByteArray::fromHex("3925841d02dc09fbdc118597196a0b32");
        // Shared by the three C rows, which differ only in the key and its length.
        const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        QTest::newRow("C.1 128") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f") << plain
                                 << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
        QTest::newRow("C.2 192") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617") << plain
                                 << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
        QTest::newRow("C.3 256") << QByteArray::fromHex(
                                        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                 << plain << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");
    }

    void fipsBlocks()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        CAesCipher encryptor;
        QCOMPARE(encryptor.Init(AesModeEcb, AesDirEncrypt, Bytes(key), KeyLengthCode(key.size())), 0);
        // EncryptBlock handles one bare block without padding, so 16 bytes are all it needs.
        QByteArray out(16, '\0');
        QVERIFY(encryptor.EncryptBlock(Bytes(plain), reinterpret_cast<std::uint8_t*>(out.data())));
        QCOMPARE(out.toHex(), cipher.toHex());

        // The direction is fixed by Init, so decrypting takes a second cipher object.
        CAesCipher decryptor;
        QCOMPARE(decryptor.Init(AesModeEcb, AesDirDecrypt, Bytes(key), KeyLengthCode(key.size())), 0);
        // Writes over the ciphertext in out, which has already been compared.
        QVERIFY(decryptor.DecryptBlock(Bytes(cipher), reinterpret_cast<std::uint8_t*>(out.data())));
        QCOMPARE(out.toHex(), plain.toHex());
        // A cipher made for one direction refuses the other rather than using the wrong round keys.
        QVERIFY(!decryptor.EncryptBlock(Bytes(plain), reinterpret_cast<std::uint8_t*>(out.data())));
        QVERIFY(!encryptor.DecryptBlock(Bytes(cipher), reinterpret_cast<std::uint8_t*>(out.data())));
    }

    // SP 800-38A F.1 and F.2: four blocks, followed here by the padding block of sixteen 16s.
    void sp80038a_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("cipher");
        const QByteArray key128 = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
        const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        // ECB uses no vector; the empty array becomes a null pointer in the test.
        QTest::newRow("F.1.1 ECB-AES128") << int(AesModeEcb) << key128 << QByteArray()
                                          << QByteArray::fromHex("3ad77bb40d7a3660a89ecaf32466ef97"
                                                                 "f5d3d58503b9699de785895a96fdbaaf"
                                                                 "43b1cd7f598ece23881b00e3ed030688"
                                                                 "7b0c785e27e8ad3f8223207104725dd4");
        QTest::newRow("F.2.1 CBC-AES128") << int(AesModeCbc) << key128 << iv
                                          << QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d"
                                                                 "5086cb9b507219ee95db113a917678b2"
                                                                 "73bed6b8e3c1743b7116e69e22229516"
                                                                 "3ff1caa1681fac09120eca307586e1a7");
        QTest::newRow("F.2.3 CBC-AES192")
            << int(AesModeCbc) << QByteArray::fromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b") << iv
            << QByteArray::fromHex("4f021db243bc633d7178183a9fa071e8"
                                   "b4d9ada9ad7dedf4e5e738763f69145a"
                                   "571b242012fb7ae07fa9baac3df102e0"
                                   "08b0e27988598881d920a9e64f5615cd");
        QTest::newRow("F.2.5 CBC-AES256")
            << int(AesModeCbc)
            << QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4") << iv
            << QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                   "9cfc4e967edb808d679f777bc6702c7d"
                                   "39f23369a9d9bacfa530e26304231461"
                                   "b2eb05e2c39be9fcda6c19078c6a9d1b");
    }

    void sp80038a()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, cipher);
        const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                     "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                     "30c81c46a35ce411e5fbc1191a0a52ef"
                                                     "f69f2445df4f9b17ad2b417be66c3710");
        CAesCipher aes;
        QCOMPARE(
            aes.Init(mode, AesDirEncrypt, Bytes(key), KeyLengthCode(key.size()), iv.isEmpty() ? nullptr : Bytes(iv)),
            0);
        const QByteArray out = Encrypt(aes, plain);
        // The 64 bytes of text fill four blocks exactly, so a whole padding block follows: 64 + 16
        // = 80.
        QCOMPARE(out.size(), 80);
        // The published vectors have no padding, so only the first 64 bytes can be held against
        // them. The padding block is covered by the OpenSSL comparison at the end.
        QCOMPARE(out.left(64).toHex(), cipher.toHex());

        // The chain restarts from the stored vector on every call.
        QCOMPARE(Encrypt(aes, plain), out);
        QCOMPARE(out.toHex(), OpenSslEncrypt(mode, key, iv, plain).toHex());
    }

    // Our padded encryption against OpenSSL's on random keys and texts of every short length and
    // many longer ones, in the program's CBC with a zero vector and in ECB.
    void crossCheckOpenSsl_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("keyBytes");
        // ECB with 192 bits has no row here; fipsBlocks covers that key length with a single
        // block.
        QTest::newRow("CBC 128") << int(AesModeCbc) << 16;
        QTest::newRow("CBC 192") << int(AesModeCbc) << 24;
        QTest::newRow("CBC 256") << int(AesModeCbc) << 32;
        QTest::newRow("ECB 128") << int(AesModeEcb) << 16;
        QTest::newRow("ECB 256") << int(AesModeEcb) << 32;
    }

    void crossCheckOpenSsl()
    {
        QFETCH(int, mode);
        QFETCH(int, keyBytes);
        // A fixed seed for each row makes a failure repeatable. As key sizes stay below 64,
        // multiplying the mode by 64 keeps the seeds of all rows apart. The lengths, keys and
        // texts come from this one sequence, so adding or moving a draw changes all the data after
        // it.
        QRandomGenerator random(0x5eed0000u + static_cast<quint32>(mode * 64 + keyBytes));
        auto randomBytes = [&random](qsizetype size) {
            QByteArray bytes(size, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random.bounded(256));
            }
            return bytes;
        };
        QList<int> lengths;
        // Starts at 1 because the two sides differ for an empty text: ours writes nothing, as
        // paddingAndSizes checks, while OpenSSL writes a whole padding block. Up to 63, every
        // remainder of the 16-byte block comes up several times.
        for (int n = 1; n < 64; ++n) {
            lengths.append(n);
        }
        for (int i = 0; i < 200; ++i) {
            // bounded(4096) gives 0 to 4095, so these lengths run from 64 to 4159.
            lengths.append(64 + static_cast<int>(random.bounded(4096)));
        }
        // The random lengths may miss a block boundary of this size, so one is added together with
        // its neighbours on both sides.
        lengths.append({4095, 4096, 4097});
        for (int length : lengths) {
            const QByteArray key = randomBytes(keyBytes);
            CAesCipher aes;
            // This form of Init takes the key length from the array's size and is given no vector.
            QCOMPARE(aes.Init(mode, AesDirEncrypt, key), 0);
            const QByteArray plain = randomBytes(length);
            const QByteArray ours = Encrypt(aes, plain);
            // Integer division rounds down, and the added block holds the padding: 20 bytes give
            // 16 * (1 + 1) = 32, and 16 bytes also give 32, because a full last block is followed
            // by a whole block of padding.
            QCOMPARE(ours.size(), 16 * (length / 16 + 1));
            // Compared by hand so that the message names the length, which is what one needs to
            // find the case again.
            if (ours != OpenSslEncrypt(mode, key, QByteArray(), plain)) {
                QFAIL(qPrintable(QStringLiteral("length %1 differs").arg(length)));
            }
        }
    }

    void paddingAndSizes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("result");
        // The exception to the padding rule: an empty text gets no padding block.
        QTest::newRow("empty writes nothing") << 0 << 0;
        QTest::newRow("1") << 1 << 16;
        QTest::newRow("15: one padding byte") << 15 << 16;
        QTest::newRow("16: a whole padding block") << 16 << 32;
        QTest::newRow("31") << 31 << 32;
        QTest::newRow("32") << 32 << 48;
    }

    void paddingAndSizes()
    {
        QFETCH(int, length);
        QFETCH(int, result);
        const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        CAesCipher encryptor;
        QCOMPARE(encryptor.Init(AesModeCbc, AesDirEncrypt, key), 0);
        const QByteArray plain(length, 'x');
        // Sixteen bytes more than the result needs, filled with a marker that shows any write past
        // the end.
        QByteArray out(result + 16, '\x5a');
        QCOMPARE(encryptor.EncryptPadded(Bytes(plain), length, reinterpret_cast<std::uint8_t*>(out.data())), result);
        QCOMPARE(out.mid(result), QByteArray(16, '\x5a')); // nothing beyond the result is touched
        if (result == 0) {
            return;
        }
        // Undo the chain with the decrypting cipher and look at the padding itself.
        CAesCipher decryptor;
        QCOMPARE(decryptor.Init(AesModeCbc, AesDirDecrypt, key), 0);
        QByteArray clear(result, '\0');
        // Init was given no vector, so the chain starts from a block of zeros.
        QByteArray previous(16, '\0');
        for (int offset = 0; offset < result; offset += 16) {
            QVERIFY(
                decryptor.DecryptBlock(Bytes(out) + offset, reinterpret_cast<std::uint8_t*>(clear.data()) + offset));
            for (int i = 0; i < 16; ++i) {
                // DecryptBlock undoes only the block cipher. In CBC each plain block was combined
                // by XOR with the ciphertext block before it, so the same XOR brings the text
                // back.
                clear[offset + i] = static_cast<char>(clear[offset + i] ^ previous[i]);
            }
            // Must be the ciphertext block from out, not the decrypted one, since that is what the
            // next block was chained to.
            previous = out.mid(offset, 16);
        }
        // Every padding byte holds the number of padding bytes: length 15 gives 16 - 15 = 1, so
        // one byte of value 1, and length 16 gives 32 - 16 = 16, so sixteen bytes of value 16.
        const int pad = result - length;
        QCOMPARE(clear, plain + QByteArray(pad, static_cast<char>(pad)));
    }

    void fipsC1InPaddedEcb()
    {
        const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        CAesCipher aes;
        QCOMPARE(aes.Init(AesModeEcb, AesDirEncrypt, Bytes(key), AesKeyLength128, nullptr), 0);
        const QByteArray out = Encrypt(aes, QByteArray::fromHex("00112233445566778899aabbccddeeff"));
        QCOMPARE(out.size(), 32);
        QCOMPARE(out.left(16).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
        // ECB encrypts each block on its own, so the padding block must equal sixteen bytes of
        // 0x10 (16) encrypted as a text. That second call adds a padding block too, which left(16)
        // cuts off.
        QCOMPARE(out.mid(16), Encrypt(aes, QByteArray(16, '\x10')).left(16));
    }

    void initFailures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<bool>("nullKey");
        QTest::addColumn<int>("result");
        // Each row spoils one argument and leaves the others acceptable, so the code returned
        // belongs to that argument alone. Which of several bad arguments is reported first is not
        // tested.
        QTest::newRow("mode 3") << 3 << 0 << 0 << false << -1;
        QTest::newRow("mode -1") << -1 << 0 << 0 << false << -1;
        QTest::newRow("direction 2") << 1 << 2 << 0 << false << -2;
        QTest::newRow("direction -1") << 1 << -1 << 0 << false << -2;
        QTest::newRow("key length 3") << 1 << 0 << 3 << false << -3;
        QTest::newRow("null key") << 1 << 0 << 0 << true << -4;
    }

    void initFailures()
    {
        QFETCH(int, mode);
        QFETCH(int, direction);
        QFETCH(int, keyLength);
        QFETCH(bool, nullKey);
        // The pointer form of Init cannot see how long the key is, so the buffer has the size of
        // the longest AES key.
        const QByteArray key(32, 'k');
        CAesCipher aes;
        // Makes the cipher ready first, so that the checks below show the failed Init taking that
        // state away.
        QCOMPARE(aes.Init(AesModeCbc, AesDirEncrypt, key.left(16)), 0);
        QTEST(aes.Init(mode, direction, nullKey ? nullptr : Bytes(key), keyLength), "result");
        // A failed Init leaves the cipher unusable, even after an earlier success.
        QVERIFY(!aes.IsValid());
        QByteArray out;
        // The refusal must also leave the output empty, so that no caller can take leftover bytes
        // for a ciphertext.
        QCOMPARE(aes.EncryptPadded(QByteArray("body\r"), out), CAesCipher::kNotValid);
        QVERIFY(out.isEmpty());
    }

    // A missing or wrong-sized key is refused; nothing falls back to some other key.
    void keySizes_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("result");
        // A missing key and one of the wrong size have different codes, so a caller can tell them
        // apart.
        QTest::newRow("missing") << QByteArray() << int(CAesCipher::kNullKey);
        QTest::newRow("15 bytes") << QByteArray(15, 'k') << int(CAesCipher::kBadKeyLength);
        QTest::newRow("17 bytes") << QByteArray(17, 'k') << int(CAesCipher::kBadKeyLength);
        QTest::newRow("16 bytes") << QByteArray(16, 'k') << 0;
        QTest::newRow("24 bytes") << QByteArray(24, 'k') << 0;
        QTest::newRow("32 bytes") << QByteArray(32, 'k') << 0;
    }

    void keySizes()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, result);
        CAesCipher aes;
        QCOMPARE(aes.Init(AesModeCbc, AesDirEncrypt, key), result);
        // Readiness must agree with the return code in both directions: ready after 0 and not
        // ready after any failure.
        QCOMPARE(aes.IsValid(), result == 0);
    }

    // The key setting has no built-in value: without one the cipher cannot be made ready.
    void noKeyWithoutTheSetting()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Points the program at a new, empty device folder, so that a key set on the machine or by
        // another test is not found. The folder is removed when root goes out of scope.
        qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
        CAesCipher aes;
        QCOMPARE(aes.Init(AesModeCbc, AesDirEncrypt, pellix::settings::SyncKey()), int(CAesCipher::kNullKey));
        QVERIFY(!aes.IsValid());
        QVERIFY(
            pellix::settings::SetString(QStringLiteral("SyncKey"), QStringLiteral("000102030405060708090a0b0c0d0e0f")));
        // Reads the setting again and uses the same object, which shows that a cipher can be made
        // ready after a failed Init. The check is only that the stored key is accepted, not what
        // it encrypts to.
        QCOMPARE(aes.Init(AesModeCbc, AesDirEncrypt, pellix::settings::SyncKey()), 0);
    }

    void unusableStates_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("initialised");
        QTest::addColumn<int>("result");
        // Init is skipped in this row, so its mode and direction are not used.
        QTest::newRow("before Init") << 1 << 0 << false << -5;
        QTest::newRow("decrypt direction") << 1 << 1 << true << -5;
        QTest::newRow("CFB1 has no padded form") << 2 << 0 << true << -1;
    }

    void unusableStates()
    {
        QFETCH(int, mode);
        QFETCH(int, direction);
        QFETCH(bool, initialised);
        CAesCipher aes;
        if (initialised) {
            // Must succeed even for the decrypt direction and for CFB1, so that the refusal below
            // comes from EncryptPadded and not from Init.
            QCOMPARE(aes.Init(mode, direction, QByteArray(16, 'k')), 0);
        }
        const QByteArray plain("LOGIN body\r");
        // The 11-byte text would need 16 bytes when padded, so there is room enough and size
        // cannot be the reason for the refusal.
        QByteArray out(32, '\x5a');
        QTEST(aes.EncryptPadded(Bytes(plain), static_cast<int>(plain.size()),
                                reinterpret_cast<std::uint8_t*>(out.data())),
              "result");
        // A refused call must not have written anything, not even part of a block.
        QCOMPARE(out, QByteArray(32, '\x5a'));
    }
};

// Makes a main() without a GUI application, so the test runs where there is no display. The moc
// include after it is needed because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestAesCipher)
#include "tst_aescipher.moc"
