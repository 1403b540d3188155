#pragma once

#include "datamodel/DataSet.h"
#include "datamodel/QueryArgs.h"
#include "platform/HResult.h"
#include "platform/OleDateTime.h"
#include "sync/SyncProtocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class CCodeList;
class CManualResetEvent;
class QFile;
class CPatientList;
class CPreferences;
class CSyncResponse;
class CSyncSocket;

// The pictures of the synchronisation dialog that the client changes.
enum class SyncImage
{
    Connect,  // control 1046
    Upload,   // control 1047
    Download, // control 1048
    Result,   // control 1050
};

// Where the client shows how far it got: the dialog's step images and progress bar. Called on the
// worker thread, so an implementation on widgets hands every call to its own thread and returns at
// once; nothing here waits for the user.
class ISyncStatusView
{
public:
    virtual ~ISyncStatusView() = default;
    virtual void SetStatusBitmap(SyncImage image, int bitmapId) = 0;
    virtual void ShowImage(SyncImage image, bool show) = 0;
    // 0 to 100.
    virtual void SetProgress(int position) = 0;
    // A box for the user (only the reply document's parse error comes here); the worker goes on.
    virtual void ShowBox(const QString& text, const QString& caption, unsigned type) = 0;
};

// One synchronisation with the server, run on a worker thread: connect and log in, upload the changed
// rows and the dictation files, download the favourites and the patients, log out. The dialog wires in
// its socket, its status view and its cancel event; the client collects messages for the message list
// and, on success, advances the last synchronisation time.
//
// Nothing local is lost when a run fails part-way: the download is stored, with the acknowledged
// tables emptied, in one transaction only after FINISH_DOWNLOAD was accepted, and a dictation file is
// deleted only after FINISH_UPLOAD was accepted. Every wait for the server, the connect included,
// ends when the connection is abandoned or the user cancels. A malformed reply fails its command; a
// message that is no reply is reported once per command. When the command stream is out of step
// with the server (a file's bytes cut short, half a command sent), the connection is closed without
// LOGOUT, whose answer could never come; after a cancel, LOGOUT waits for its answer two seconds at
// most.
class CSyncClient : public CDataSet
{
public:
    // Step images and the result images.
    static constexpr int IDB_CONNECT_ACTIVE = 361, IDB_CONNECT_DONE = 362, IDB_DOWNLOAD_ACTIVE = 364,
                         IDB_DOWNLOAD_DONE = 365, IDB_UPLOAD_ACTIVE = 367, IDB_UPLOAD_DONE = 360,
                         IDB_RESULT_SUCCESS = 381, IDB_RESULT_ERROR = 369;
    // The cursor types uploaded, as a mask: 1, 2 and 9 to 14.
    static constexpr unsigned kUploadCursorMask = 0x7E06;

    // Server, port, encryption and verbosity come from the preferences (not owned; null: no
    // encryption, log level 1). With encryption the key is the SyncKey setting.
    explicit CSyncClient(const CPreferences* preferences);
    ~CSyncClient() override;

    void SetServer(const QString& server) { m_server = server; }
    void SetPort(const QString& port) { m_port = port; }
    void SetLastSyncTime(const COleDateTime& time) { m_lastSyncTime = time; }
    COleDateTime GetLastSyncTime() const { return m_lastSyncTime; }

    // Not owned; set on the user-interface thread before the worker starts.
    void SetSocket(CSyncSocket* socket) { m_socket = socket; }
    void SetStatusView(ISyncStatusView* view) { m_view = view; }
    void SetSyncEvent(CManualResetEvent* event) { m_syncEvent = event; }
    // Opens the data manager on the calling thread (the user-interface thread), so that a failure
    // to open the database is shown there and not from the worker.
    void Prepare();

    // The worker's body: Run, with every message the worker would show collected instead (only the
    // reply document's parse error goes on to the status view); the result is stored. Returns 1.
    static int ThreadProc(CSyncClient* client);
    HRESULT GetResult() const { return m_result; }
    void SetResult(HRESULT result) { m_result = result; }

    // The messages for the message list, in the order added.
    QStringList GetMessages() const;
    void AddMessage(const QString& text);
    // Bit t is set once a row of upload cursor type t was acknowledged.
    unsigned GetUploadedTypes() const { return m_uploadedTypes; }

    // The worker's operations.
    HRESULT Run();
    HRESULT ConnectAndLogin();
    HRESULT Upload();
    HRESULT Download();
    HRESULT Logout(bool failed);
    HRESULT UploadDictation();
    // Waits for the reply to the command: true when it accepts it; false when it refuses it, on a
    // com_error, a malformed reply, a cancel, or the end of the connection. `lockTimeoutMs` bounds
    // each wait for the queue lock only (negative: none).
    bool WaitForReply(const char* name, int lockTimeoutMs);
    // Keep the download of an accepted reply for the one transaction after FINISH_DOWNLOAD; 1 kept.
    int ApplyPatients(CSyncResponse& response);
    int ApplyFavorites(CSyncResponse& response);
    // False once when the user asked to cancel (the request is consumed).
    bool CanContinue();

    // The folder of the dictation files.
    static QString DictationFolder();

private:
    class CWorkerMessageSink;

    // How the last wait for a reply ended.
    enum class ReplyOutcome
    {
        None, // no wait since the last command went out
        Accepted,
        Refused,   // DATA "false", a com_error, or a download that could not be kept
        Malformed, // a reply that does not parse (its box has been shown)
        Cancelled,
        Abandoned,
    };

    ReplyOutcome AwaitReply(const char* name, int lockTimeoutMs);
    bool Send(const QByteArray& command, int timeoutMs = -1);
    bool SendAndAwait(const QByteArray& command, const char* name, int lockTimeoutMs = -1);
    bool SendFileBytes(QFile& file);
    // "Cmd failure" with the error text, unless the reply was malformed.
    void ReportCommandFailure();
    void SetProgress(int position);
    void SetStatusBitmap(SyncImage image, int bitmapId);
    void ShowImage(SyncImage image, bool show);
    void NoteAbandonment();

    int m_logLevel = 1;
    CSyncSocket* m_socket = nullptr;
    QString m_server;
    QString m_port;
    COleDateTime m_lastSyncTime{0.0};
    unsigned m_uploadedTypes = 0;
    CDataManager* m_dataManager = nullptr;
    ISyncStatusView* m_view = nullptr;
    const CPreferences* m_preferences;
    CSyncProtocol m_protocol;
    HRESULT m_result = S_OK;
    CManualResetEvent* m_syncEvent = nullptr;

    std::unique_ptr<CSyncResponse> m_response;
    mutable std::mutex m_messagesMutex;
    QStringList m_messages;
    bool m_abandonReported = false;
    ReplyOutcome m_lastReply = ReplyOutcome::None;
    // The server may be reading something other than the next command.
    bool m_streamBroken = false;
    // A cancel request has been consumed.
    bool m_cancelled = false;

    // Dictation files sent in this run, deleted once FINISH_UPLOAD is accepted.
    QStringList m_sentDictation;
    // What the download brought, stored after FINISH_DOWNLOAD.
    std::vector<std::unique_ptr<CCodeList>> m_downloadedFavorites;
    std::vector<std::unique_ptr<CPatientList>> m_downloadedPatients;
    DownloadArgs m_download;
};
