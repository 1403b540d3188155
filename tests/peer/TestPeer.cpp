/*
 * Runs a small TCP server on its own thread that cuts the incoming byte stream into commands,
 * checks them and plays back scripted answers. Received bytes collect in the connection's buffer;
 * Process takes commands off its front, records each one, then looks up its reply and runs the
 * steps before decoding the next. The caller's threads and the server thread meet at one mutex and
 * one condition variable, which cover the scripts, the transcript and the release count. Socket
 * state belongs to the server thread while it runs, so tests steer it through replies and releases
 * and watch it through the transcript.
 */
#include "TestPeer.h"

#include <QFile>
#include <QXmlStreamReader>

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A poll sleeps at most this long before its loop looks at the stop flag again.
constexpr int kPollMs = 50;
// The scan for the end of a word covers indices 0 to 32, so a word of exactly 32 bytes still fits
// when its terminator sits at index 32.
constexpr qsizetype kMaxWordBytes = 32;
constexpr qsizetype kReadBytes = 64 * 1024;
// Caps the block a flood allocates, so a huge count costs sending time and not memory.
constexpr qint64 kFloodChunk = 256 * 1024;

// Words that must arrive bare, ended by a carriage return.
const QByteArray kPlainCommands[] = {"START_UPLOAD", "FINISH_UPLOAD", "START_DOWNLOAD", "FINISH_DOWNLOAD", "LOGOUT"};
// Words that need a body, which turns into length-prefixed ciphertext once encryption is on. HELLO
// is in neither list: it has a body too, but that stays in clear because it is what switches
// encryption on.
const QByteArray kFramedCommands[] = {"LOGIN", "UPLOAD_DELTA", "UPLOAD_BINARY", "DOWNLOAD_DELTA"};

template <typename List> bool Contains(const List& list, const QByteArray& word)
{
    for (const QByteArray& item : list) {
        if (item == word) {
            return true;
        }
    }
    return false;
}

// The element each body must hold.
QByteArray ExpectedElement(const QByteArray& command)
{
    if (command == "HELLO") {
        return "HELLO";
    }
    if (command == "LOGIN") {
        return "LOGIN";
    }
    if (command == "UPLOAD_DELTA") {
        return "ULCURSOR";
    }
    if (command == "UPLOAD_BINARY") {
        return "ULBIN";
    }
    if (command == "DOWNLOAD_DELTA") {
        return "DLREQUEST";
    }
    return {};
}

// Windows-1252, the client's default wire code page; the five unassigned bytes map to themselves.
QString DecodeWindows1252(const QByteArray& bytes)
{
    static const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F differ from Latin-1: byte 0x80 takes index 0 and becomes U+20AC, while
        // 0xE9 lies outside the range and maps to itself.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(b));
    }
    return text;
}

QByteArray EscapeAttribute(const QByteArray& value)
{
    QByteArray out;
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // Line breaks and tabs go out as character references because an XML parser turns literal
        // ones inside an attribute into spaces.
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// AES-128-CBC from a zero vector with PKCS#7 padding; nullopt when the padding is wrong.
std::optional<QByteArray> Decrypt(const QByteArray& key, const QByteArray& cipherText)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // OpenSSL takes the key as a bare pointer and reads 16 bytes, so a shorter key has to be
    // refused before the call.
    if (ctx == nullptr || key.size() != 16) {
        return std::nullopt;
    }
    const unsigned char iv[16] = {};
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           iv) != 1) {
        return std::nullopt;
    }
    // One spare block, because the update call may write up to a block more than its input length.
    QByteArray plain(cipherText.size() + 16, '\0');
    int length = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The final call checks the padding. A wrong key usually fails there; when the padding happens
    // to look right, the garbage is left for CheckBody to report.
    if (EVP_DecryptUpdate(ctx.get(), out, &length, reinterpret_cast<const unsigned char*>(cipherText.data()),
                          static_cast<int>(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + length, &last) != 1) {
        return std::nullopt;
    }
    // Cuts the padding off: a 20-byte body travels as 32 bytes and comes back with length 16 and
    // last 4.
    plain.resize(length + last);
    return plain;
}

// Fills the body checks of a decoded command.
void CheckBody(CTestPeer::Entry& entry)
{
    entry.endsWithCr = entry.body.endsWith('\r');
    if (!entry.endsWithCr) {
        entry.error = QStringLiteral("the body does not end with a carriage return");
        return;
    }
    QByteArray xml = entry.body.chopped(1);
    // This command carries its own word again inside the body. The 14 bytes removed are the 13
    // letters of the word and the space after it.
    if (entry.name == "UPLOAD_BINARY") {
        if (!xml.startsWith("UPLOAD_BINARY ")) {
            entry.error = QStringLiteral("the body does not repeat the command word");
            return;
        }
        xml = xml.mid(14);
    }
    QXmlStreamReader reader(DecodeWindows1252(xml));
    bool seen = false;
    // Reads on after the first element, since trailing text or a second root only shows up as an
    // error further along. Just the first start element fills the name and attributes.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && !seen) {
            seen = true;
            entry.element = reader.name().toUtf8();
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                entry.attributes.insert(attribute.name().toString(), attribute.value().toString());
            }
        }
    }
    entry.wellFormed = seen && !reader.hasError();
    if (!entry.wellFormed) {
        entry.error = QStringLiteral("the body is not well-formed XML: ") + reader.errorString();
    } else if (entry.element != ExpectedElement(entry.name)) {
        entry.error = QStringLiteral("unexpected element ") + QString::fromUtf8(entry.element);
    }
}

// NeedMore leaves the buffer alone, and decoding starts over from its front when more bytes
// arrive. Command means a boundary was found, though the entry may still carry an error, and the
// stream goes on. StreamError means the next boundary is unknown, so the connection cannot
// continue.
enum class Decoded
{
    NeedMore,
    Command,
    StreamError,
};

// Cuts one command off the front of the stream.
Decoded DecodeCommand(const QByteArray& buffer, bool encrypted, qint64 maxBody, CTestPeer::Entry& entry,
                      qsizetype& consumed, QString& error)
{
    // Stays negative until a space (a body follows) or a carriage return (no body) ends the word.
    qsizetype end = -1;
    for (qsizetype i = 0; i < buffer.size() && i <= kMaxWordBytes; ++i) {
        if (buffer[i] == ' ' || buffer[i] == '\r') {
            end = i;
            break;
        }
    }
    if (end < 0) {
        // With up to 32 bytes and no terminator the word may just be incomplete; beyond that,
        // waiting longer cannot help.
        if (buffer.size() > kMaxWordBytes) {
            error = QStringLiteral("no command word in ") + QString::fromLatin1(buffer.left(kMaxWordBytes).toHex());
            return Decoded::StreamError;
        }
        return Decoded::NeedMore;
    }
    entry.name = buffer.left(end);
    if (entry.name.isEmpty()) {
        error = QStringLiteral("empty command word");
        return Decoded::StreamError;
    }
    const bool framed = Contains(kFramedCommands, entry.name);
    // A bare command: "LOGOUT" and its carriage return give end 6 and consumed 7. A wrong or
    // unknown word is still consumed and returned with an error, so the client gets an answer and
    // not a reset.
    if (buffer[end] == '\r') {
        consumed = end + 1;
        entry.wire = buffer.left(consumed);
        entry.endsWithCr = true;
        if (!Contains(kPlainCommands, entry.name)) {
            entry.error = framed || entry.name == "HELLO" ? QStringLiteral("the command has no body")
                                                          : QStringLiteral("unknown command");
        }
        return Decoded::Command;
    }

    if (framed && encrypted) {
        // Four length bytes follow the space: for "LOGIN " end is 5, the length sits at 6 to 9 and
        // the ciphertext starts at 10.
        const qsizetype start = end + 1 + 4;
        if (buffer.size() < start) {
            return Decoded::NeedMore;
        }
        quint32 length = 0;
        // The length is little-endian, so the loop runs from the last byte to the first: 20 00 00
        // 00 in hex gives 32.
        for (int i = 3; i >= 0; --i) {
            length = (length << 8) | static_cast<unsigned char>(buffer[end + 1 + i]);
        }
        // Padded CBC output is a non-zero multiple of 16 and at most 16 bytes longer than its
        // text, hence the extra allowance. Checking before the wait below keeps a bad length from
        // making the buffer grow.
        if (length == 0 || length % 16 != 0 || length > maxBody + 16) {
            error = QStringLiteral("bad ciphertext length %1 for %2").arg(length).arg(QString::fromLatin1(entry.name));
            return Decoded::StreamError;
        }
        if (buffer.size() < start + length) {
            return Decoded::NeedMore;
        }
        consumed = start + length;
        entry.wire = buffer.left(consumed);
        entry.encrypted = true;
        entry.body = buffer.mid(start, length); // the caller decrypts it
        return Decoded::Command;
    }

    // A clear body has no length and ends at the first carriage return, so it cannot contain one
    // itself.
    const qsizetype cr = buffer.indexOf('\r', end + 1);
    if (cr < 0) {
        // Gives up on a body that passes the limit with no end in sight; otherwise the buffer
        // would keep growing.
        if (buffer.size() - end - 1 > maxBody) {
            error = QStringLiteral("body of %1 longer than %2 bytes").arg(QString::fromLatin1(entry.name)).arg(maxBody);
            return Decoded::StreamError;
        }
        return Decoded::NeedMore;
    }
    consumed = cr + 1;
    entry.wire = buffer.left(consumed);
    // The count includes the carriage return, which CheckBody looks for. In "HELLO <HELLO/>" with
    // its terminator, end is 5 and cr is 14, so 9 bytes are taken: 8 of XML and the return.
    entry.body = buffer.mid(end + 1, cr - end);
    if (!framed && entry.name != "HELLO") {
        entry.error = Contains(kPlainCommands, entry.name) ? QStringLiteral("unexpected body")
                                                           : QStringLiteral("unknown command");
        return Decoded::Command;
    }
    CheckBody(entry);
    return Decoded::Command;
}

std::optional<quint64> ParseUnsigned(const QString& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    // The conversion accepts leading blanks and a plus sign; asking for a digit in front rejects "
    // 5" and "+5". The empty test has to come before front().
    if (!ok || text.isEmpty() || !text.front().isDigit()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// One accepted connection, served on the server thread.
class CTestPeer::Connection
{
public:
    // Takes over the descriptor: End or the destructor closes it. The number goes into the entries
    // recorded for this connection.
    Connection(CTestPeer& peer, int fd, int number) : m_peer(peer), m_fd(fd), m_number(number) {}
    ~Connection()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    void Serve()
    {
        QByteArray chunk(kReadBytes, Qt::Uninitialized);
        // End sets the descriptor to -1, so a step or failure inside Process also ends this loop.
        while (m_fd >= 0 && !m_peer.Stopping()) {
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, kPollMs);
            if (ready < 0 && errno != EINTR) {
                End("poll failed");
                return;
            }
            // A timeout and an interrupted poll both land here and simply go round to the stop
            // check.
            if (ready <= 0) {
                continue;
            }
            const ssize_t got = ::recv(m_fd, chunk.data(), chunk.size(), 0);
            if (got == 0) {
                End("peer closed");
                return;
            }
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                End(errno == ECONNRESET ? "peer reset" : "read failed");
                return;
            }
            m_buffer.append(chunk.constData(), got);
            Process();
        }
        if (m_fd >= 0) {
            // A stop during a step makes Process return with the socket open, and this adds the
            // closing entry for that case.
            End("stopped");
        }
    }

private:
    void Process()
    {
        // One read may bring several commands, or the end of one and the start of the next, so
        // this loops until the buffer is empty or holds only a partial command.
        while (m_fd >= 0 && !m_buffer.isEmpty()) {
            // File bytes must be taken before any decoding, since their content could look like
            // commands. With 10 bytes outstanding and 14 buffered, 10 finish the file and the
            // other 4 are decoded as the next command.
            if (m_rawRemaining > 0) {
                const qsizetype take = static_cast<qsizetype>(std::min<qint64>(m_rawRemaining, m_buffer.size()));
                m_raw.wire.append(m_buffer.constData(), take);
                m_buffer.remove(0, take);
                m_rawRemaining -= take;
                if (m_rawRemaining == 0) {
                    m_peer.Record(m_raw);
                }
                continue;
            }
            Entry entry;
            entry.connection = m_number;
            qsizetype consumed = 0;
            QString error;
            const Decoded result =
                DecodeCommand(m_buffer, m_encrypted, m_peer.m_config.maxBodyBytes, entry, consumed, error);
            if (result == Decoded::NeedMore) {
                return;
            }
            if (result == Decoded::StreamError) {
                Fail(error);
                return;
            }
            m_buffer.remove(0, consumed);
            if (entry.encrypted) {
                // Until here the body field holds ciphertext. It is cleared first so that it stays
                // empty when decryption fails; the wire field keeps the original bytes.
                const QByteArray cipherText = entry.body;
                entry.body.clear();
                if (m_peer.m_config.key.size() != 16) {
                    entry.error = QStringLiteral("encrypted body but no 16-byte key");
                } else if (const auto plain = Decrypt(m_peer.m_config.key, cipherText)) {
                    entry.body = *plain;
                    CheckBody(entry);
                } else {
                    entry.error = QStringLiteral("the body does not decrypt with the key");
                }
            }
            // Takes effect from the command after HELLO. A later valid HELLO without ENCRYPT="1"
            // switches encryption off again.
            if (entry.name == "HELLO" && entry.error.isEmpty()) {
                m_encrypted = entry.attributes.value(QStringLiteral("ENCRYPT")) == QLatin1String("1");
            }
            // Recorded before the reply runs, so a test can wait for the entry while the answer is
            // still held or delayed, and then call Release.
            m_peer.Record(entry);
            const Reply reply = m_peer.ReplyFor(entry);
            if (!RunSteps(reply.steps)) {
                return;
            }
            // The switch to raw mode comes after the answer has gone out. File bytes the client
            // sent early are still in the buffer or the socket and are picked up from there.
            if (entry.name == "UPLOAD_BINARY" && reply.acceptsBinary && entry.error.isEmpty()) {
                ExpectRaw(entry);
            }
        }
    }

    void ExpectRaw(const Entry& command)
    {
        const auto low = ParseUnsigned(command.attributes.value(QStringLiteral("SIZELOW")));
        const auto high = ParseUnsigned(command.attributes.value(QStringLiteral("SIZEHIGH")));
        // Each half must fit in 32 bits, or the shift below would lose bits or the two halves
        // would overlap.
        if (!low || !high || *low > 0xFFFFFFFFu || *high > 0xFFFFFFFFu) {
            Fail(QStringLiteral("UPLOAD_BINARY without a valid SIZELOW and SIZEHIGH"));
            return;
        }
        // SIZEHIGH 1 and SIZELOW 5 make 4294967301 bytes. Under the default limit of 64 MiB, any
        // non-zero SIZEHIGH is therefore refused.
        const quint64 size = (*high << 32) | *low;
        if (size > static_cast<quint64>(m_peer.m_config.maxRawBytes)) {
            Fail(QStringLiteral("UPLOAD_BINARY of %1 bytes is above the limit").arg(size));
            return;
        }
        // Starts from a blank entry so that the bytes of an earlier upload are not carried over.
        m_raw = Entry();
        m_raw.kind = Entry::RawData;
        m_raw.connection = m_number;
        m_raw.name = "UPLOAD_BINARY";
        m_rawRemaining = static_cast<qint64>(size);
        // An empty file never enters the raw branch of Process, so its entry has to be recorded
        // here.
        if (size == 0) {
            m_peer.Record(m_raw);
        }
    }

    // Returns false when the caller must stop handling this connection. An empty list returns true
    // on an open connection: the command goes unanswered and reading continues.
    bool RunSteps(const QList<Step>& steps)
    {
        for (const Step& step : steps) {
            if (m_fd < 0 || m_peer.Stopping()) {
                return false;
            }
            switch (step.kind) {
            case Step::Send:
                for (const QByteArray& message : step.messages) {
                    if (!SendAll(message + '\0')) {
                        return false;
                    }
                }
                break;
            case Step::SendPieces: {
                // value(0) yields an empty array when there is no message, so a lone NUL is sent.
                const QByteArray data = step.messages.value(0) + '\0';
                // A count below 1 becomes 1, or the offset would not advance. A 5-byte message and
                // its NUL with count 4 go out as 4 and then 2 bytes.
                const qsizetype piece = step.count > 0 ? static_cast<qsizetype>(step.count) : 1;
                for (qsizetype offset = 0; offset < data.size(); offset += piece) {
                    if (offset > 0 && !m_peer.Sleep(step.ms)) {
                        return false;
                    }
                    if (!SendAll(data.mid(offset, piece))) {
                        return false;
                    }
                }
                break;
            }
            case Step::SendJoined: {
                QByteArray data;
                for (const QByteArray& message : step.messages) {
                    data += message + '\0';
                }
                if (!SendAll(data)) {
                    return false;
                }
                break;
            }
            case Step::SendRaw:
                if (!SendAll(step.messages.value(0))) {
                    return false;
                }
                break;
            case Step::Delay:
                if (!m_peer.Sleep(step.ms)) {
                    return false;
                }
                break;
            case Step::Hold:
                // Running into the hold limit is not a failure: the remaining steps still run, and
                // only a stop ends the script here.
                if (!m_peer.WaitForRelease() && m_peer.Stopping()) {
                    return false;
                }
                break;
            case Step::Close:
                CloseOrderly();
                return false;
            case Step::Reset:
                Abort();
                return false;
            case Step::Flood: {
                // The block has at least one byte; for a count of zero or less the loop below does
                // not run and nothing is sent.
                const QByteArray block(static_cast<qsizetype>(std::min(kFloodChunk, std::max<qint64>(step.count, 1))),
                                       'x');
                for (qint64 left = step.count; left > 0;) {
                    const qint64 n = std::min<qint64>(left, block.size());
                    // Wraps the block without copying it, which works because the block outlives
                    // the call.
                    if (!SendAll(QByteArray::fromRawData(block.constData(), static_cast<qsizetype>(n)))) {
                        return false;
                    }
                    left -= n;
                }
                break;
            }
            }
        }
        return m_fd >= 0;
    }

    // Sends everything or returns false. On a socket error it has already ended the connection; on
    // a stop it leaves the socket for Serve to close.
    bool SendAll(const QByteArray& data)
    {
        qsizetype offset = 0;
        while (offset < data.size()) {
            if (m_peer.Stopping()) {
                return false;
            }
            pollfd p{m_fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, kPollMs);
            if (ready < 0 && errno != EINTR) {
                End("poll failed");
                return false;
            }
            if (ready <= 0) {
                continue;
            }
            // May take only part of the data, so the offset moves by what was accepted.
            // MSG_NOSIGNAL turns a write to a closed peer into an error code; the default signal
            // would kill the whole test process.
            const ssize_t sent = ::send(m_fd, data.constData() + offset, data.size() - offset, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                End(errno == ECONNRESET ? "peer reset" : "peer closed");
                return false;
            }
            offset += sent;
        }
        return true;
    }

    // FIN first, then what the client still sends is read and dropped until it closes too (bounded
    // by the hold limit): closing with unread input would send a reset instead.
    void CloseOrderly()
    {
        ::shutdown(m_fd, SHUT_WR);
        char sink[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_peer.m_config.holdLimitMs);
        while (!m_peer.Stopping() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            // Zero means the client has closed too and a negative result means the connection
            // broke; both end the draining.
            if (::poll(&p, 1, kPollMs) > 0 && ::recv(m_fd, sink, sizeof sink, 0) <= 0) {
                break;
            }
        }
        End("server closed");
    }

    void Abort()
    {
        // Lingering with a zero timeout makes close drop unsent data and send a reset.
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        End("server reset");
    }

    // Leaves two entries in the transcript, in this order: the protocol error with up to 256 of
    // the bytes still buffered, then the closing entry "server reset".
    void Fail(const QString& error)
    {
        Entry entry;
        entry.kind = Entry::ProtocolError;
        entry.connection = m_number;
        entry.error = error;
        entry.wire = m_buffer.left(256);
        m_peer.Record(entry);
        Abort();
    }

    void End(const char* reason)
    {
        // A second call does nothing, so a connection gets a single closing entry and its
        // descriptor is not closed twice.
        if (m_fd < 0) {
            return;
        }
        ::close(m_fd);
        m_fd = -1;
        Entry entry;
        entry.kind = Entry::Closed;
        entry.connection = m_number;
        entry.name = reason;
        m_peer.Record(entry);
    }

    CTestPeer& m_peer;
    int m_fd;
    int m_number;
    // Bytes received but not yet decoded; the front is the start of a command, or file data while
    // m_rawRemaining is above zero.
    QByteArray m_buffer;
    bool m_encrypted = false;
    // File bytes still to come; above zero it puts Process into raw mode.
    qint64 m_rawRemaining = 0;
    Entry m_raw;
};

CTestPeer::CTestPeer() = default;

// The configuration is not written after construction, which is why the server thread can read it
// without the lock.
CTestPeer::CTestPeer(Config config) : m_config(std::move(config)) {}

CTestPeer::~CTestPeer()
{
    // Destroying a std::thread that is still joinable terminates the program, so the join must
    // happen before the members go.
    Stop();
}

bool CTestPeer::Start()
{
    if (m_thread.joinable()) {
        return true;
    }
    // Cleared so that the server can start again after Stop. Transcript, scripts and unused
    // releases carry over from the earlier run.
    m_stop = false;
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        m_errorText = QStringLiteral("socket: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_config.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // With port 0 the system picks the port at bind, and getsockname reads the chosen one back for
    // Port().
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 4) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        m_errorText = QStringLiteral("listen on 127.0.0.1: ") + QString::fromLocal8Bit(strerror(errno));
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    // Started last, so the thread sees the finished listening socket and port.
    m_thread = std::thread(&CTestPeer::Run, this);
    return true;
}

void CTestPeer::Stop()
{
    {
        // The flag is atomic, yet it is set under the lock: a waiter that had just tested it but
        // not yet gone to sleep would otherwise miss the notification.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // The thread polls the listening socket, so it has to finish before that socket is closed.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

void CTestPeer::Run()
{
    int connections = 0;
    while (!Stopping()) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const int on = 1;
        // Each write goes out on its own, so pieces reach the client as separate reads.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Served right here on the accepting thread, so further clients wait in the listen
        // backlog. Each connection starts with an empty buffer and encryption off.
        Connection connection(*this, fd, ++connections);
        connection.Serve();
    }
}

void CTestPeer::SetReply(const QByteArray& command, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[command] = std::move(reply);
}

void CTestPeer::QueueReply(const QByteArray& command, Reply reply)
{
    std::lock_guard lock(m_mutex);
    // Queued replies are used up one by one: with A and B queued and C set, four occurrences get
    // A, B, C and C.
    m_queued[command].push_back(std::move(reply));
}

void CTestPeer::Release()
{
    {
        std::lock_guard lock(m_mutex);
        // Counted and not just signalled, so a release that comes before its Hold is kept for it.
        ++m_releases;
    }
    m_changed.notify_all();
}

QList<CTestPeer::Entry> CTestPeer::Transcript() const
{
    std::lock_guard lock(m_mutex);
    // A list of its own: a shared one would be moved about by the server thread's next append
    // after it merely checked (unordered) that the caller had let go of it.
    return QList<Entry>(m_transcript.cbegin(), m_transcript.cend());
}

bool CTestPeer::WaitForEntries(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // A stop wakes the wait as well, so the size is tested again afterwards: stopping with too few
    // entries returns false.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m_transcript.size() >= count || m_stop.load();
    }) && m_transcript.size() >= count;
}

CTestPeer::Reply CTestPeer::ReplyFor(const Entry& command)
{
    {
        std::lock_guard lock(m_mutex);
        auto queued = m_queued.find(command.name);
        if (queued != m_queued.end() && !queued->second.empty()) {
            // Moved out and popped under the lock, so it answers one command only, while a fixed
            // reply is copied and stays.
            Reply reply = std::move(queued->second.front());
            queued->second.pop_front();
            return reply;
        }
        auto fixed = m_replies.find(command.name);
        if (fixed != m_replies.end()) {
            return fixed->second;
        }
    }
    return DefaultReply(command);
}

CTestPeer::Reply CTestPeer::DefaultReply(const Entry& command) const
{
    // A faulty command is answered with its own error text, and no file bytes are expected after
    // it.
    if (!command.error.isEmpty()) {
        Reply reply = Answer({ComError(command.error.toUtf8())});
        reply.acceptsBinary = false;
        return reply;
    }
    if (command.name == "LOGIN") {
        return Never();
    }
    if (command.name == "DOWNLOAD_DELTA") {
        const QByteArray type = command.attributes.value(QStringLiteral("TYPE")).toUtf8();
        const auto download = m_config.downloads.find(type);
        // A type without a stored download, including a missing TYPE attribute, gets an
        // acknowledgement with no children.
        return Answer({download != m_config.downloads.end() ? download->second : DownloadAck(type, {})});
    }
    return Answer({Ack(command.name)});
}

void CTestPeer::Record(Entry entry)
{
    {
        std::lock_guard lock(m_mutex);
        m_transcript.append(std::move(entry));
    }
    m_changed.notify_all();
}

bool CTestPeer::WaitForRelease()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(m_config.holdLimitMs),
                       [&] { return m_releases > 0 || m_stop.load(); });
    // Tests the count and not the result of the wait, so a release that arrives together with a
    // stop or the timeout still counts. Taking one off lets each release free a single Hold.
    if (m_releases > 0) {
        --m_releases;
        return true;
    }
    return false;
}

bool CTestPeer::Sleep(int ms)
{
    std::unique_lock lock(m_mutex);
    // Waits on the condition variable so that Stop cuts the pause short; notifications for new
    // entries or releases only test the flag again. A negative time counts as zero.
    m_changed.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [&] { return m_stop.load(); });
    return !m_stop.load();
}

QByteArray CTestPeer::Ack(const QByteArray& desc, bool accepted)
{
    return R"(<KVNSS_RESPONSE TYPE="ack" DATA=")" + QByteArray(accepted ? "true" : "false") + R"(" DESC=")" +
           EscapeAttribute(desc) + R"("/>)";
}

QByteArray CTestPeer::Log(const QByteArray& desc)
{
    return R"(<KVNSS_RESPONSE TYPE="log" DESC=")" + EscapeAttribute(desc) + R"("/>)";
}

QByteArray CTestPeer::ComError(const QByteArray& desc)
{
    return R"(<KVNSS_RESPONSE TYPE="com_error" DESC=")" + EscapeAttribute(desc) + R"("/>)";
}

QByteArray CTestPeer::DownloadAck(const QByteArray& respType, const QByteArray& children)
{
    // Only the type is escaped. The children go in as they are and must already be XML.
    return R"(<KVNSS_RESPONSE TYPE="ack" DESC="DOWNLOAD_DELTA" RESP_TYPE=")" + EscapeAttribute(respType) + R"(">)" +
           children + "</KVNSS_RESPONSE>";
}

CTestPeer::Reply CTestPeer::Answer(const QList<QByteArray>& messages)
{
    // The reply accepts binary data even if a message says DATA "false", so a script that refuses
    // an upload has to clear acceptsBinary itself.
    return Reply{{SendStep(messages)}, true};
}

CTestPeer::Step CTestPeer::SendStep(const QList<QByteArray>& messages)
{
    return Step{Step::Send, messages, 0, 0};
}

CTestPeer::Step CTestPeer::PiecesStep(const QByteArray& message, qint64 pieceBytes, int pauseMs)
{
    // The count field holds the piece size here, whereas in FloodStep it holds the total number of
    // bytes.
    return Step{Step::SendPieces, {message}, pieceBytes, pauseMs};
}

CTestPeer::Step CTestPeer::JoinedStep(const QList<QByteArray>& messages)
{
    return Step{Step::SendJoined, messages, 0, 0};
}

CTestPeer::Step CTestPeer::RawStep(const QByteArray& bytes)
{
    return Step{Step::SendRaw, {bytes}, 0, 0};
}

CTestPeer::Step CTestPeer::DelayStep(int ms)
{
    return Step{Step::Delay, {}, 0, ms};
}

CTestPeer::Step CTestPeer::HoldStep()
{
    return Step{Step::Hold, {}, 0, 0};
}

CTestPeer::Step CTestPeer::CloseStep()
{
    return Step{Step::Close, {}, 0, 0};
}

CTestPeer::Step CTestPeer::ResetStep()
{
    return Step{Step::Reset, {}, 0, 0};
}

CTestPeer::Step CTestPeer::FloodStep(qint64 bytes)
{
    return Step{Step::Flood, {}, bytes, 0};
}

bool CTestPeer::LoadDownloads(const QString& folder, Config& config)
{
    bool any = false;
    // These names serve both as file names and as map keys, and DefaultReply compares the keys
    // with the TYPE attribute of the request.
    for (const char* type : {"escCPTFavorites", "escICDFavorites", "escPatientsANDVisits"}) {
        QFile file(folder + u'/' + QString::fromLatin1(type) + QStringLiteral(".xml"));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray text = file.readAll().trimmed();
        // A NUL would end the message early on the client's side.
        text.replace('\0', "");
        // Replaces an entry already in the config; a type whose file cannot be opened keeps what
        // it had.
        config.downloads[type] = text;
        any = true;
    }
    return any;
}
