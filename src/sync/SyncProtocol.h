#pragma once

#include "platform/HResult.h"
#include "platform/OleDateTime.h"
#include "platform/Settings.h"
#include "sync/AesCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The three kinds of data the client asks for with DOWNLOAD_DELTA.
enum class DownloadType
{
    CptFavorites,      // "escCPTFavorites"
    IcdFavorites,      // "escICDFavorites"
    PatientsAndVisits, // "escPatientsANDVisits"
};

// The bytes of the client's commands to the synchronisation server. Plain commands are the word and a
// carriage return; HELLO is always sent in the clear. The framed commands (LOGIN, UPLOAD_DELTA,
// UPLOAD_BINARY, DOWNLOAD_DELTA) carry their body either as text or, with encryption on, as a 4-byte
// little-endian length and the body encrypted with AES-128-CBC from a zero vector.
//
// Every builder writes the whole command into `command` and returns S_OK, or returns E_INVALIDARG with
// `command` emptied and ErrorText() set to a text for the user; a command that failed is never to be
// sent. With encryption on but no valid key every builder fails, HELLO included, so that nothing at all
// goes out.
class CSyncProtocol
{
public:
    // Command words.
    static constexpr char kHello[] = "HELLO", kLogin[] = "LOGIN", kStartUpload[] = "START_UPLOAD",
                          kUploadDelta[] = "UPLOAD_DELTA", kUploadBinary[] = "UPLOAD_BINARY",
                          kFinishUpload[] = "FINISH_UPLOAD", kStartDownload[] = "START_DOWNLOAD",
                          kDownloadDelta[] = "DOWNLOAD_DELTA", kFinishDownload[] = "FINISH_DOWNLOAD",
                          kLogout[] = "LOGOUT";
    static constexpr char kVersion[] = "0001";

    // The client's buffer capacities: HELLO, LOGIN and LOGOUT; the upload; the download and the
    // dictation files (also the block size of a file's raw bytes).
    static constexpr int kSmallCapacity = 255, kUploadCapacity = 65534, kTransferCapacity = 4096;

    // Without encryption.
    CSyncProtocol() = default;
    // With `encrypt`, the key is the synchronisation key setting (pellix::settings::SyncKey()).
    explicit CSyncProtocol(bool encrypt);
    // With `encrypt`, `key` must hold exactly 16 bytes; any other key leaves the protocol not ready.
    CSyncProtocol(bool encrypt, QByteArrayView key);

    bool IsEncrypted() const { return m_encrypt; }
    // False when encryption is on without a valid key; ErrorText() then says so.
    bool IsReady() const { return !m_encrypt || m_cipher.IsValid(); }
    // The reason of the latest failure; empty after a success.
    QString ErrorText() const { return m_errorText; }

    // "HELLO <HELLO VER="0001" LOG="n" ENCRYPT="0|1"/>\r", never encrypted.
    HRESULT Hello(QByteArray& command, int logLevel, int capacity = kSmallCapacity);
    // LOGIN with the user and password of the settings (pellix::settings::SyncUser(), SyncPassword()).
    HRESULT Login(QByteArray& command, const COleDateTime& lastSync, int capacity = kSmallCapacity);
    HRESULT Login(QByteArray& command, const QString& user, const QString& password, const COleDateTime& lastSync,
                  int capacity = kSmallCapacity);
    // One upload row: `cursorName` as CDataManager::GetCursorName gives it and the row's attribute text
    // as the upload cursor renders it (values with & < > " already escaped; raw carriage returns, line
    // feeds and tabs are turned into references here).
    HRESULT UploadDelta(QByteArray& command, const char* cursorName, const QString& rowText,
                        int capacity = kUploadCapacity);
    // A dictation file of `fileSize` bytes; only the part of `fileName` after its last folder separator
    // is sent.
    HRESULT UploadBinary(QByteArray& command, std::uint64_t fileSize, const QString& fileName,
                         int capacity = kTransferCapacity);
    HRESULT DownloadDelta(QByteArray& command, DownloadType type, int capacity = kTransferCapacity);
    HRESULT StartUpload(QByteArray& command, int capacity = kUploadCapacity);
    HRESULT FinishUpload(QByteArray& command, int capacity = kUploadCapacity);
    HRESULT StartDownload(QByteArray& command, int capacity = kTransferCapacity);
    HRESULT FinishDownload(QByteArray& command, int capacity = kTransferCapacity);
    HRESULT Logout(QByteArray& command, int capacity = kSmallCapacity);

    // Frames a body: the name, a blank, then the body as it is or its length and ciphertext. The name
    // must be a non-empty word without blanks or control characters; a body sent in the clear must end
    // with its only carriage return. E_INVALIDARG when the command would be longer than `capacity`.
    HRESULT FormatCommand(QByteArray& command, int capacity, QByteArrayView name, QByteArrayView body);
    // A plain command: the word and a carriage return.
    HRESULT FormatPlain(QByteArray& command, int capacity, QByteArrayView name);

    // The bodies of the framed commands, each ending with a carriage return, in the code page given
    // (negative: the wire code page setting).
    static QByteArray LoginBody(const QString& user, const QString& password, const COleDateTime& lastSync,
                                int codePage = -1);
    static QByteArray UploadDeltaBody(const char* cursorName, const QString& rowText, int codePage = -1);
    static QByteArray UploadBinaryBody(std::uint64_t fileSize, const QString& fileName, int codePage = -1);
    static QByteArray DownloadDeltaBody(DownloadType type);
    static const char* DownloadTypeName(DownloadType type);

    // An attribute value: & < > " and carriage return, line feed and tab as references; the other C0
    // controls, which XML cannot carry even as references, are dropped.
    static QString EscapeAttribute(const QString& value);

private:
    HRESULT Fail(QByteArray& command, const QString& text);
    HRESULT CheckReady(QByteArray& command);

    bool m_encrypt = false;
    // Read once: the setting lives in a file, and a synchronisation frames thousands of rows.
    int m_codePage = pellix::settings::WireCodePage();
    CAesCipher m_cipher;
    QString m_keyError;
    QString m_errorText;
};
