#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// A scriptable synchronisation server on 127.0.0.1 for tests and for trying the program by hand. It
// decodes the client's command stream on its own (plain commands, HELLO, framed bodies in clear or
// AES-128-CBC, the raw bytes after an accepted UPLOAD_BINARY), checks every body, records a transcript,
// and answers each command from a script. Messages to the client end with a NUL byte. One connection
// is served at a time; every wait is bounded and ends on Stop.
class CTestPeer
{
public:
    // One thing the server does in answer to a command.
    struct Step
    {
        enum Kind
        {
            Send,       // each message with its NUL, one write per message
            SendPieces, // the message with its NUL in writes of `count` bytes, `ms` apart
            SendJoined, // all messages, each with its NUL, in one write
            SendRaw,    // the bytes of the first message exactly as they are, no NUL added
            Delay,      // waits `ms`
            Hold,       // waits until Release (or the hold limit, or Stop)
            Close,      // shuts the connection down in order (FIN)
            Reset,      // aborts the connection (RST)
            Flood,      // `count` bytes without a NUL, in large writes
        };
        Kind kind = Send;
        QList<QByteArray> messages;
        qint64 count = 0;
        int ms = 0;
    };

    struct Reply
    {
        QList<Step> steps; // none: the command is never answered
        // After UPLOAD_BINARY: whether the raw file bytes are expected next.
        bool acceptsBinary = true;
    };

    struct Entry
    {
        enum Kind
        {
            Command,       // one decoded command
            RawData,       // the file bytes after an accepted UPLOAD_BINARY
            ProtocolError, // the stream could not be decoded; the server reset the connection
            Closed,        // the connection ended; the name says how ("peer closed", "server reset", ...)
        };
        Kind kind = Command;
        int connection = 0;                // 1 for the first connection served
        QByteArray name;                   // the command word
        QByteArray wire;                   // the bytes exactly as received
        QByteArray body;                   // plain: the body text; encrypted: the decrypted text
        bool encrypted = false;            // the body came framed with a length and ciphertext
        bool endsWithCr = false;           // the body text ends with a carriage return
        bool wellFormed = false;           // the body (without the command word of UPLOAD_BINARY) is one XML element
        QByteArray element;                // the body's element name
        QMap<QString, QString> attributes; // its attributes, decoded from Windows-1252
        QString error;                     // what is wrong with the command or the stream; empty when nothing
    };

    struct Config
    {
        QByteArray key;                             // 16 bytes; without it encrypted bodies are not decrypted
        quint16 port = 0;                           // 0: any free port
        int holdLimitMs = 10000;                    // a Hold never waits longer
        qint64 maxBodyBytes = 1 << 20;              // a longer body is a protocol error
        qint64 maxRawBytes = 64ll << 20;            // a longer UPLOAD_BINARY file is a protocol error
        std::map<QByteArray, QByteArray> downloads; // DOWNLOAD_DELTA reply per TYPE (default replies)
    };

    CTestPeer();
    explicit CTestPeer(Config config);
    ~CTestPeer();
    CTestPeer(const CTestPeer&) = delete;
    CTestPeer& operator=(const CTestPeer&) = delete;

    // Listens on 127.0.0.1 and starts serving; false with ErrorText() when it cannot.
    bool Start();
    // Ends every wait, closes the sockets and joins the server thread.
    void Stop();
    quint16 Port() const { return m_port; }
    QString ErrorText() const { return m_errorText; }

    // The reply to every occurrence of the command (by its word) that has no queued reply.
    void SetReply(const QByteArray& command, Reply reply);
    // Replies for the next occurrences of the command, in order, before the one of SetReply.
    void QueueReply(const QByteArray& command, Reply reply);
    // Lets one Hold (the current one or the next) go on.
    void Release();

    QList<Entry> Transcript() const;
    // Waits until the transcript holds at least `count` entries; false after timeoutMs.
    bool WaitForEntries(int count, int timeoutMs) const;

    // Without a script: LOGIN gets no answer; DOWNLOAD_DELTA gets the download of its TYPE (an empty
    // acknowledgement of that type when there is none); every other command is acknowledged with
    // DATA "true".
    Reply DefaultReply(const Entry& command) const;

    // Message texts; attribute values are escaped.
    static QByteArray Ack(const QByteArray& desc, bool accepted = true);
    static QByteArray Log(const QByteArray& desc);
    static QByteArray ComError(const QByteArray& desc);
    static QByteArray DownloadAck(const QByteArray& respType, const QByteArray& children);

    static Reply Answer(const QList<QByteArray>& messages);
    static Reply Never() { return {}; }
    static Step SendStep(const QList<QByteArray>& messages);
    static Step PiecesStep(const QByteArray& message, qint64 pieceBytes, int pauseMs);
    static Step JoinedStep(const QList<QByteArray>& messages);
    static Step RawStep(const QByteArray& bytes);
    static Step DelayStep(int ms);
    static Step HoldStep();
    static Step CloseStep();
    static Step ResetStep();
    static Step FloodStep(qint64 bytes);

    // Loads "<TYPE>.xml" for the three download types from a folder into the config's downloads;
    // false when the folder holds none of them.
    static bool LoadDownloads(const QString& folder, Config& config);

private:
    class Connection;
    friend class Connection;

    void Run();
    void Serve(int fd, int connection);
    Reply ReplyFor(const Entry& command);
    void Record(Entry entry);
    // Waits for a release; false when stopped or the hold limit passed.
    bool WaitForRelease();
    bool Sleep(int ms);
    bool Stopping() const { return m_stop.load(); }

    Config m_config;
    int m_listenFd = -1;
    quint16 m_port = 0;
    QString m_errorText;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<QByteArray, std::deque<Reply>> m_queued;
    std::map<QByteArray, Reply> m_replies;
    QList<Entry> m_transcript;
    int m_releases = 0;
};
