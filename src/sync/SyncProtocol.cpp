/*
 * Turns values into the exact bytes of the client's commands. The static body functions escape the
 * text and convert it to the wire code page without touching the object. The builders pass such a
 * body to FormatCommand, which encrypts it if asked and adds the frame, or send a bare word
 * through FormatPlain. Hello assembles its own text. CheckReady and Fail keep the shared error
 * state in step, and the caller's buffer receives a command only after the last check has passed.
 */
#include "sync/SyncProtocol.h"

#include "platform/CodePage.h"
#include "platform/Numbers.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kKeyBytes = 16;

// XML 1.0 forbids these characters. Tab, line feed and carriage return are legal and are left to
// AppendWhitespaceReference, which both callers try first.
bool IsDroppedControl(char16_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// A raw carriage return would end a command sent in the clear early, and a raw line feed or tab would
// reach the server as a blank after attribute-value normalisation: all three go as references.
bool AppendWhitespaceReference(QString& out, char16_t c)
{
    switch (c) {
    case u'\r':
        out += u"&#13;";
        return true;
    case u'\n':
        out += u"&#10;";
        return true;
    case u'\t':
        out += u"&#9;";
        return true;
    // False means that nothing was appended and the caller still has to deal with the character.
    default:
        return false;
    }
}

// The row text comes rendered, & < > " already escaped: only its raw white-space controls are left.
QString EscapeRowControls(const QString& rowText)
{
    // Most rows hold no control character at all: they go as they are, without a copy.
    if (std::none_of(rowText.cbegin(), rowText.cend(), [](QChar c) { return c.unicode() < 0x20; })) {
        return rowText;
    }
    QString out;
    out.reserve(rowText.size());
    for (const QChar qc : rowText) {
        const char16_t c = qc.unicode();
        // An ampersand passes unchanged, because escaping it again would turn "&amp;" into
        // "&amp;amp;". A row holding a, carriage return, b and character 1 becomes "a&#13;b".
        if (!AppendWhitespaceReference(out, c) && !IsDroppedControl(c)) {
            out += qc;
        }
    }
    return out;
}

// A negative code page is the setting's.
QByteArray Wire(const QString& text, int codePage)
{
    // A negative value costs a read of the setting on each call, so the builders pass their stored
    // m_codePage instead.
    return pellix::ToCodePage(text, codePage < 0 ? pellix::settings::WireCodePage() : codePage);
}

// The leading blank lets callers append attributes one after another. Escaping comes before the
// conversion, since it works on characters and not on code page bytes: USER with the value A&B
// gives USER="A&amp;B".
QByteArray Attribute(const char* name, const QString& value, int codePage)
{
    return QByteArray(" ") + name + "=\"" + Wire(CSyncProtocol::EscapeAttribute(value), codePage) + '"';
}

QString BaseName(const QString& path)
{
    // lastIndexOf gives -1 for a missing separator, so a name without a folder starts at 0 and
    // stays whole. "C:\a/b.wav" gives "b.wav", and a path ending in a separator gives an empty
    // name, which UploadBinary refuses.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

bool IsValidName(QByteArrayView name)
{
    if (name.isEmpty()) {
        return false;
    }
    for (char c : name) {
        // Bytes above 127 are refused whether char is signed (they are negative) or unsigned (they
        // exceed '~'). A blank must not pass because it separates the name from the body.
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

QString KeyErrorText()
{
    return QStringLiteral("Encryption is on, but no valid synchronization key is set (SyncKey must hold 32 "
                          "hexadecimal digits). Nothing was sent.");
}

} // namespace

CSyncProtocol::CSyncProtocol(bool encrypt)
    : CSyncProtocol(encrypt, encrypt ? pellix::settings::SyncKey() : QByteArray())
{
}

CSyncProtocol::CSyncProtocol(bool encrypt, QByteArrayView key) : m_encrypt(encrypt)
{
    // The cipher stays uninitialised here; IsReady does not ask for it without encryption.
    if (!m_encrypt) {
        return;
    }
    // The size is tested first, so Init sees only keys of 16 bytes. The failure is kept in
    // m_keyError as well, because m_errorText changes with later commands while the missing key
    // blocks them all.
    if (key.size() != kKeyBytes || m_cipher.Init(AesModeCbc, AesDirEncrypt, key) != 0) {
        m_keyError = KeyErrorText();
        m_errorText = m_keyError;
    }
}

// Emptying the buffer matters when the caller reuses it: the previous command would otherwise
// still be in it and could be sent twice.
HRESULT CSyncProtocol::Fail(QByteArray& command, const QString& text)
{
    command.clear();
    m_errorText = text;
    return E_INVALIDARG;
}

HRESULT CSyncProtocol::CheckReady(QByteArray& command)
{
    if (!IsReady()) {
        return Fail(command, m_keyError.isEmpty() ? KeyErrorText() : m_keyError);
    }
    // Clearing the old text here is what leaves ErrorText() empty after a success.
    m_errorText.clear();
    return S_OK;
}

HRESULT CSyncProtocol::FormatCommand(QByteArray& command, int capacity, QByteArrayView name, QByteArrayView body)
{
    if (const HRESULT hr = CheckReady(command); FAILED(hr)) {
        return hr;
    }
    if (!IsValidName(name)) {
        return Fail(command, QStringLiteral("A synchronization command has no valid name."));
    }
    const QString word = QString::fromLatin1(name);
    // The server reads a body up to its carriage return, so a second one would start a command of its own.
    if (!body.endsWith('\r') || body.indexOf('\r') != body.size() - 1) {
        // An empty body fails as well, having no carriage return. "AB\r" passes with its first one
        // at index 2 of 3 bytes; "A\rB\r" fails with it at index 1 of 4. The test also applies to
        // bodies about to be encrypted.
        return Fail(
            command,
            QStringLiteral("The %1 command is malformed: its text must end with its only carriage return.").arg(word));
    }

    QByteArray framed;
    if (m_encrypt) {
        QByteArray cipherText;
        const int length = m_cipher.EncryptPadded(body, cipherText);
        // The body holds at least its carriage return, so a length of zero can only be a failure.
        if (length <= 0) {
            return Fail(command, QStringLiteral("The %1 command could not be encrypted.").arg(word));
        }
        const auto bits = static_cast<std::uint32_t>(length);
        // The 5 is the blank and the four length bytes.
        framed.reserve(name.size() + 5 + length);
        framed.append(name).append(' ');
        // The lowest byte goes first: a ciphertext of 304 bytes (0x130) is announced as 30 01 00
        // 00. It is the length of the ciphertext, not of the body.
        for (int shift = 0; shift < 32; shift += 8) {
            framed.append(static_cast<char>((bits >> shift) & 0xFFu));
        }
        framed.append(cipherText);
    } else {
        framed.reserve(name.size() + 1 + body.size());
        framed.append(name).append(' ').append(body);
    }
    // The limit applies to the finished frame, so encryption leaves less room. In 255 bytes,
    // LOGIN, the blank and the length take 10, which leaves 245 and so at most 240 bytes of
    // ciphertext in blocks of 16; in the clear the body may have 249.
    if (capacity < 0 || framed.size() > capacity) {
        return Fail(command, QStringLiteral("The %1 command (%2 bytes) does not fit into %3 bytes.")
                                 .arg(word)
                                 .arg(framed.size())
                                 .arg(capacity));
    }
    command = std::move(framed);
    return S_OK;
}

// The word goes out in the clear even with encryption on, yet a missing key still stops it in
// CheckReady.
HRESULT CSyncProtocol::FormatPlain(QByteArray& command, int capacity, QByteArrayView name)
{
    if (const HRESULT hr = CheckReady(command); FAILED(hr)) {
        return hr;
    }
    if (!IsValidName(name)) {
        return Fail(command, QStringLiteral("A synchronization command has no valid name."));
    }
    // The added 1 is the carriage return: START_DOWNLOAD needs 15 bytes.
    if (capacity < 0 || name.size() + 1 > capacity) {
        return Fail(command, QStringLiteral("The %1 command (%2 bytes) does not fit into %3 bytes.")
                                 .arg(QString::fromLatin1(name))
                                 .arg(name.size() + 1)
                                 .arg(capacity));
    }
    command = QByteArray(name.data(), name.size()) + '\r';
    return S_OK;
}

// FormatCommand is not used because it would encrypt the body, and this command itself announces
// whether encryption is on.
HRESULT CSyncProtocol::Hello(QByteArray& command, int logLevel, int capacity)
{
    if (const HRESULT hr = CheckReady(command); FAILED(hr)) {
        return hr;
    }
    QByteArray text = QByteArray(kHello) + " <HELLO VER=\"" + kVersion + "\" LOG=\"" + pellix::FormatInt(logLevel) +
                      "\" ENCRYPT=\"" + (m_encrypt ? "1" : "0") + "\"/>\r";
    if (capacity < 0 || text.size() > capacity) {
        return Fail(
            command,
            QStringLiteral("The HELLO command (%1 bytes) does not fit into %2 bytes.").arg(text.size()).arg(capacity));
    }
    command = std::move(text);
    return S_OK;
}

HRESULT CSyncProtocol::Login(QByteArray& command, const COleDateTime& lastSync, int capacity)
{
    // The user and password are read from the settings at each call and are not kept in the
    // object.
    return Login(command, pellix::settings::SyncUser(), pellix::settings::SyncPassword(), lastSync, capacity);
}

HRESULT CSyncProtocol::Login(QByteArray& command, const QString& user, const QString& password,
                             const COleDateTime& lastSync, int capacity)
{
    return FormatCommand(command, capacity, kLogin, LoginBody(user, password, lastSync, m_codePage));
}

HRESULT CSyncProtocol::UploadDelta(QByteArray& command, const char* cursorName, const QString& rowText, int capacity)
{
    // Checked here because the body would otherwise carry an empty TYPE. This error is reported
    // ahead of a missing key.
    if (cursorName == nullptr || *cursorName == '\0') {
        return Fail(command, QStringLiteral("The UPLOAD_DELTA command has no upload cursor."));
    }
    return FormatCommand(command, capacity, kUploadDelta, UploadDeltaBody(cursorName, rowText, m_codePage));
}

HRESULT CSyncProtocol::UploadBinary(QByteArray& command, std::uint64_t fileSize, const QString& fileName, int capacity)
{
    if (BaseName(fileName).isEmpty()) {
        return Fail(command, QStringLiteral("The UPLOAD_BINARY command has no file name."));
    }
    return FormatCommand(command, capacity, kUploadBinary, UploadBinaryBody(fileSize, fileName, m_codePage));
}

HRESULT CSyncProtocol::DownloadDelta(QByteArray& command, DownloadType type, int capacity)
{
    // The body is plain ASCII, so no code page is passed.
    return FormatCommand(command, capacity, kDownloadDelta, DownloadDeltaBody(type));
}

HRESULT CSyncProtocol::StartUpload(QByteArray& command, int capacity)
{
    return FormatPlain(command, capacity, kStartUpload);
}

HRESULT CSyncProtocol::FinishUpload(QByteArray& command, int capacity)
{
    return FormatPlain(command, capacity, kFinishUpload);
}

HRESULT CSyncProtocol::StartDownload(QByteArray& command, int capacity)
{
    return FormatPlain(command, capacity, kStartDownload);
}

HRESULT CSyncProtocol::FinishDownload(QByteArray& command, int capacity)
{
    return FormatPlain(command, capacity, kFinishDownload);
}

HRESULT CSyncProtocol::Logout(QByteArray& command, int capacity)
{
    return FormatPlain(command, capacity, kLogout);
}

QByteArray CSyncProtocol::LoginBody(const QString& user, const QString& password, const COleDateTime& lastSync,
                                    int codePage)
{
    // A day number that is not finite has no text the server could read: upload everything instead.
    const double day = std::isfinite(lastSync.GetDayNumber()) ? lastSync.GetDayNumber() : 0.0;
    // Six decimals of a day are steps of about 0.09 seconds; noon of day 45000 is sent as
    // 45000.500000.
    return QByteArray("<LOGIN") + Attribute("USER", user, codePage) + Attribute("PASS", password, codePage) +
           " LASTSYNC=\"" + pellix::FormatFixed(day, 6) + "\"/>\r";
}

QByteArray CSyncProtocol::UploadDeltaBody(const char* cursorName, const QString& rowText, int codePage)
{
    const QByteArray type = Attribute("TYPE", QString::fromLatin1(cursorName), codePage);
    // The row is a series of whole attributes, not one value. EscapeAttribute would turn the
    // quotes around their values into references and break the element, so only the control
    // characters are treated.
    const QByteArray row = Wire(EscapeRowControls(rowText), codePage);
    QByteArray body;
    // The fixed parts take 13 bytes, so the 16 spare ones let the body be built in one allocation.
    body.reserve(type.size() + row.size() + 16);
    body.append("<ULCURSOR").append(type).append(' ').append(row).append("/>\r");
    return body;
}

QByteArray CSyncProtocol::UploadBinaryBody(std::uint64_t fileSize, const QString& fileName, int codePage)
{
    // The 64-bit size travels as two 32-bit halves: 5 GiB (5368709120 bytes) gives SIZELOW
    // 1073741824 and SIZEHIGH 1.
    return QByteArray(kUploadBinary) + " <ULBIN TYPE=\"DICT\" SIZELOW=\"" + pellix::FormatUInt(fileSize & 0xFFFFFFFFu) +
           "\" SIZEHIGH=\"" + pellix::FormatUInt(fileSize >> 32) + '"' +
           Attribute("FILENAME", BaseName(fileName), codePage) + "/>\r";
}

QByteArray CSyncProtocol::DownloadDeltaBody(DownloadType type)
{
    return QByteArray("<DLREQUEST TYPE=\"") + DownloadTypeName(type) + "\"/>\r";
}

// CSyncResponse compares the RESP_TYPE of a reply with the same three spellings, so a change here
// needs one there. The empty string answers a value outside the enumeration.
const char* CSyncProtocol::DownloadTypeName(DownloadType type)
{
    switch (type) {
    case DownloadType::CptFavorites:
        return "escCPTFavorites";
    case DownloadType::IcdFavorites:
        return "escICDFavorites";
    case DownloadType::PatientsAndVisits:
        return "escPatientsANDVisits";
    }
    return "";
}

// One pass over the input keeps the ampersands it writes from being escaped again: a<b&c becomes
// a&lt;b&amp;c. Apostrophes stay as they are, which is correct only because Attribute puts values
// in double quotes.
QString CSyncProtocol::EscapeAttribute(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar qc : value) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            if (!AppendWhitespaceReference(out, c) && !IsDroppedControl(c)) {
                out += qc;
            }
        }
    }
    return out;
}
