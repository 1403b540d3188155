#include "sync/SyncClient.h"

#include "datamodel/ClassKind.h"
#include "datamodel/CodeList.h"
#include "datamodel/DataManager.h"
#include "datamodel/PatientList.h"
#include "datamodel/Preferences.h"
#include "platform/DevicePath.h"
#include "platform/ManualResetEvent.h"
#include "platform/MessageSink.h"
#include "platform/ModificationClock.h"
#include "sync/SocketError.h"
#include "sync/SyncResponse.h"
#include "sync/SyncSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>

using namespace pellix::sync;

namespace {

constexpr char kDictationFolder[] = "\\My Documents\\Pellix";
// How long one look at the queue waits before the client checks the cancel request and the
// connection again.
constexpr int kPollMs = 100;
// UPLOAD_BINARY: its send bound and the wait for its acknowledgement.
constexpr int kBinarySendMs = 1000;
constexpr int kBinaryReplyMs = 10000;
// One write of a dictation file's raw bytes.
constexpr int kRawWriteMs = 10;
// After the user has cancelled, how long LOGOUT waits for the server's answer: the cancel has been
// used up, and a server that never answers must not keep the run going until a second Cancel.
constexpr int kLogoutAfterCancelMs = 2000;

constexpr QByteArrayView kTypeAck = "ack", kTypeLog = "log", kTypeComError = "com_error";
constexpr QByteArrayView kRespPatients = "escPatientsANDVisits", kRespCpt = "escCPTFavorites",
                         kRespIcd = "escICDFavorites";

QString CmdFailure()
{
    return SocketErrorText(QStringLiteral("Cmd failure"));
}

// The line after "TCP/IP connection failure: ...": which server and port, and what is wrong.
QString ConnectFailureReason(const QString& server, const QString& port, int error)
{
    QString reason;
    if (CTcpSocket::ParsePort(port) == 0) {
        reason = QStringLiteral("the port must be a number from 1 to 65535.");
    } else if (error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN || error == WSANO_DATA) {
        reason = QStringLiteral("no server of that name was found.");
    } else if (error == WSAECONNREFUSED) {
        reason = QStringLiteral("nothing accepts connections on that port; is the service running?");
    } else if (error == WSAETIMEDOUT) {
        reason = QStringLiteral("no answer within %1 seconds.").arg(CTcpSocket::kConnectTimeoutMs / 1000);
    } else if (error == WSAEINTR) {
        reason = QStringLiteral("connecting was cancelled.");
    } else {
        reason = SocketErrorMessage(error) + u'.';
    }
    return QStringLiteral("Server \"%1\", port \"%2\": %3").arg(server, port, reason);
}

} // namespace

// On the worker every message that would open a box goes to the message list, except the reply
// document's parse error, which the status view shows on the user-interface thread.
class CSyncClient::CWorkerMessageSink final : public IMessageSink
{
public:
    explicit CWorkerMessageSink(CSyncClient& client) : m_client(client) {}
    int ShowMessage(const QString& text, const QString& caption, unsigned type) override
    {
        if (text == CSyncResponse::ParseErrorText()) {
            if (m_client.m_view != nullptr) {
                m_client.m_view->ShowBox(text, caption, type);
            }
        } else {
            m_client.AddMessage(text);
        }
        return pellix::DefaultAnswer(type);
    }

private:
    CSyncClient& m_client;
};

CSyncClient::CSyncClient(const CPreferences* preferences)
    : m_logLevel(preferences != nullptr ? static_cast<int>(preferences->GetVerbosity()) : 1),
      m_preferences(preferences), m_protocol(preferences != nullptr && preferences->GetAes() != 0)
{
    m_lastSyncTime.SetStatus(COleDateTime::valid);
}

CSyncClient::~CSyncClient() = default;

void CSyncClient::Prepare()
{
    if (m_dataManager == nullptr) {
        m_dataManager = GetDataManager(QStringLiteral("CPatient"));
    }
}

QString CSyncClient::DictationFolder()
{
    return pellix::DevicePath(QString::fromLatin1(kDictationFolder));
}

int CSyncClient::ThreadProc(CSyncClient* client)
{
    CWorkerMessageSink sink(*client);
    const CScopedThreadMessageSink scoped(&sink);
    client->SetResult(client->Run());
    return 1;
}

QStringList CSyncClient::GetMessages() const
{
    const std::lock_guard lock(m_messagesMutex);
    return m_messages;
}

void CSyncClient::AddMessage(const QString& text)
{
    const std::lock_guard lock(m_messagesMutex);
    m_messages.append(text);
}

void CSyncClient::SetProgress(int position)
{
    if (m_view != nullptr) {
        m_view->SetProgress(position);
    }
}

void CSyncClient::SetStatusBitmap(SyncImage image, int bitmapId)
{
    if (m_view != nullptr) {
        m_view->SetStatusBitmap(image, bitmapId);
    }
}

void CSyncClient::ShowImage(SyncImage image, bool show)
{
    if (m_view != nullptr) {
        m_view->ShowImage(image, show);
    }
}

bool CSyncClient::CanContinue()
{
    if (m_syncEvent == nullptr || !m_syncEvent->IsSet()) {
        return true;
    }
    m_syncEvent->Reset();
    m_cancelled = true;
    return false;
}

HRESULT CSyncClient::Run()
{
    if (m_server.isEmpty() && m_port.isEmpty()) {
        AddMessage(QStringLiteral("Synchronization settings required."));
        return E_INVALIDARG;
    }
    ShowImage(SyncImage::Connect, true);
    ShowImage(SyncImage::Upload, true);
    ShowImage(SyncImage::Download, true);
    ShowImage(SyncImage::Result, false);

    HRESULT result = S_OK;
    if (FAILED(ConnectAndLogin()) || !CanContinue()) {
        AddMessage(QStringLiteral("Connection failed"));
        result = E_FAIL;
    } else {
        bool failed = FAILED(Upload());
        if (!failed && CanContinue()) {
            failed = FAILED(Download());
        }
        int event = 0;
        if (failed) {
            event = m_socket->GetLastEvent();
            AddMessage(QStringLiteral("Data exchange failed."));
            AddMessage(QStringLiteral("Please check your network connection and retry."));
            result = E_FAIL;
        }
        Logout(failed);
        if (event != 0) {
            AddMessage(QStringLiteral("Abnormal disconnection detected"));
        }
    }

    ShowImage(SyncImage::Connect, false);
    ShowImage(SyncImage::Upload, false);
    ShowImage(SyncImage::Download, false);
    SetStatusBitmap(SyncImage::Result, result == S_OK ? IDB_RESULT_SUCCESS : IDB_RESULT_ERROR);
    ShowImage(SyncImage::Result, true);
    return result;
}

bool CSyncClient::Send(const QByteArray& command, int timeoutMs)
{
    m_lastReply = ReplyOutcome::None;
    if (command.isEmpty()) {
        return false;
    }
    const int written = m_socket->WriteComm(command.constData(), static_cast<int>(command.size()), timeoutMs);
    if (written > 0 && written < command.size()) {
        // Half a command on the wire: whatever follows would be read as its rest.
        m_streamBroken = true;
    }
    return written == command.size();
}

void CSyncClient::ReportCommandFailure()
{
    // A malformed reply has had its box; a line blaming the connection would mislead.
    if (m_lastReply != ReplyOutcome::Malformed) {
        AddMessage(CmdFailure());
    }
}

bool CSyncClient::SendAndAwait(const QByteArray& command, const char* name, int lockTimeoutMs)
{
    return Send(command) && WaitForReply(name, lockTimeoutMs);
}

HRESULT CSyncClient::ConnectAndLogin()
{
    SetStatusBitmap(SyncImage::Connect, IDB_CONNECT_ACTIVE);
    SetProgress(0);
    if (m_socket == nullptr) {
        return E_FAIL;
    }
    // Without a usable key nothing at all goes out, not even the connection.
    if (!m_protocol.IsReady()) {
        AddMessage(m_protocol.ErrorText());
        return E_FAIL;
    }
    if (!m_socket->Connect(m_server, m_port, AF_INET, SOCK_STREAM, m_syncEvent)) {
        const int error = LastSocketError();
        AddMessage(SocketErrorText(QStringLiteral("TCP/IP connection failure: ")));
        AddMessage(ConnectFailureReason(m_server, m_port, error));
        if (error == WSAEINTR) {
            CanContinue(); // the cancel request has been answered
        }
        return E_FAIL;
    }
    SetProgress(30);
    if (!m_socket->StartReceiving()) {
        AddMessage(QStringLiteral("Failed to start secondary thread"));
        return E_FAIL;
    }

    QByteArray command;
    if (FAILED(m_protocol.Hello(command, m_logLevel)) || !Send(command) || !WaitForReply(CSyncProtocol::kHello, 1000)) {
        // A server that answered with a malformed reply was found; its box says what went wrong.
        if (m_lastReply == ReplyOutcome::Malformed) {
            return E_FAIL;
        }
        for (const char* line :
             {"Failed to connect", "Server (KVNSS) not found", "Please make sure the service is running.",
              "Also be sure to check your network cable's and ", "to configure any pass through connections",
              "if necessary (ie USB over ActiveSync)"}) {
            AddMessage(QString::fromLatin1(line));
        }
        return E_FAIL;
    }
    SetProgress(60);

    // LOGIN gets no reply.
    if (FAILED(m_protocol.Login(command, m_lastSyncTime))) {
        AddMessage(m_protocol.ErrorText());
        AddMessage(SocketErrorText(QStringLiteral("Write failure: ")));
        return E_FAIL;
    }
    if (!Send(command) || m_socket->GetLastEvent() != 0) {
        AddMessage(SocketErrorText(QStringLiteral("Write failure: ")));
        return E_FAIL;
    }
    SetStatusBitmap(SyncImage::Connect, IDB_CONNECT_DONE);
    SetProgress(100);
    return S_OK;
}

HRESULT CSyncClient::Upload()
{
    SetStatusBitmap(SyncImage::Upload, IDB_UPLOAD_ACTIVE);
    Prepare();
    m_sentDictation.clear();

    // Each cursor's first row is read now: a cursor that fails at once fails the upload before any
    // row is sent, and the number of batches, which the progress counts, is known. The other rows
    // are read as they are sent.
    struct Batch
    {
        std::unique_ptr<CUploadCursor> cursor;
        QString first;
        int type = 0;
    };
    std::vector<Batch> batches;
    bool failed = m_dataManager == nullptr;
    for (int type = 1; type <= 15 && m_dataManager != nullptr; ++type) {
        if ((kUploadCursorMask & (1u << type)) == 0) {
            continue;
        }
        UploadRowsArgs args;
        args.cursorType = type;
        args.since = m_lastSyncTime;
        Batch batch;
        batch.type = type;
        HRESULT hr = m_dataManager->OpenUploadCursor(args, batch.cursor);
        if (SUCCEEDED(hr)) {
            hr = batch.cursor ? batch.cursor->Next(batch.first) : E_POINTER;
        }
        if (FAILED(hr)) {
            failed = true;
        } else if (hr == S_OK) {
            batches.push_back(std::move(batch));
        }
        SetProgress(static_cast<int>(static_cast<float>(type) * 0.125f * 50.0f));
    }

    QByteArray command;
    m_protocol.StartUpload(command);
    if (!SendAndAwait(command, CSyncProtocol::kStartUpload)) {
        ReportCommandFailure();
        return E_FAIL;
    }
    if (failed) {
        return E_FAIL;
    }

    // Each row is read and its command framed while the previous row's reply is on its way, so that
    // neither costs time of its own; the rows still go one at a time, each after the last one's reply.
    struct Pending
    {
        QByteArray command;
        HRESULT hr = S_OK;
        QString error;
    };
    const auto frame = [this](int type, const QString& row) {
        Pending pending;
        pending.hr = m_protocol.UploadDelta(pending.command, CDataManager::GetCursorName(type), row);
        pending.error = m_protocol.ErrorText();
        return pending;
    };
    Pending next;
    if (!batches.empty()) {
        next = frame(batches.front().type, batches.front().first);
    }
    QString row;
    for (std::size_t batch = 0; batch < batches.size(); ++batch) {
        Batch& current = batches[batch];
        current.first.clear();
        for (;;) {
            const Pending sending = std::move(next);
            if (FAILED(sending.hr)) {
                AddMessage(sending.error);
                AddMessage(CmdFailure());
                return E_FAIL;
            }
            if (!Send(sending.command)) {
                AddMessage(CmdFailure());
                return E_FAIL;
            }
            const HRESULT read = current.cursor->Next(row);
            if (read == S_OK) {
                next = frame(current.type, row);
            } else if (SUCCEEDED(read) && batch + 1 < batches.size()) {
                next = frame(batches[batch + 1].type, batches[batch + 1].first);
            }
            if (!WaitForReply(CSyncProtocol::kUploadDelta, -1)) {
                ReportCommandFailure();
                return E_FAIL;
            }
            m_uploadedTypes |= 1u << current.type;
            // A row that cannot be read fails the upload as a failed selection does, only later:
            // FINISH_UPLOAD is not sent, so the server keeps none of the rows sent before it, and
            // the next synchronisation selects them all again.
            if (FAILED(read)) {
                return E_FAIL;
            }
            if (read != S_OK) {
                break;
            }
        }
        current.cursor.reset();
        SetProgress(
            static_cast<int>(static_cast<float>(batch + 1) / static_cast<float>(batches.size()) * 50.0f + 50.0f));
    }

    if (FAILED(UploadDictation())) {
        return E_FAIL;
    }
    SetProgress(100);

    m_protocol.FinishUpload(command);
    if (!SendAndAwait(command, CSyncProtocol::kFinishUpload)) {
        ReportCommandFailure();
        return E_FAIL;
    }
    // The server keeps the upload only now: a file deleted earlier would be lost with a failed one.
    for (const QString& path : std::as_const(m_sentDictation)) {
        QFile::remove(path);
    }
    m_sentDictation.clear();
    SetStatusBitmap(SyncImage::Upload, IDB_UPLOAD_DONE);
    return S_OK;
}

HRESULT CSyncClient::UploadDictation()
{
    const QDir folder(DictationFolder());
    // Like the handheld's file search, the pattern matches folders too: they cannot be opened.
    const QStringList names =
        folder.entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            AddMessage(QStringLiteral("Failed to open dictation file."));
            return E_FAIL;
        }
        QByteArray command;
        if (FAILED(m_protocol.UploadBinary(command, static_cast<std::uint64_t>(file.size()), name))) {
            AddMessage(m_protocol.ErrorText());
            return E_FAIL;
        }
        if (!Send(command, kBinarySendMs)) {
            return E_FAIL;
        }
        if (!WaitForReply(CSyncProtocol::kUploadBinary, kBinaryReplyMs)) {
            // Only a plain refusal leaves the server waiting for the next command; after a cancel or
            // an unreadable answer it may be reading the file's bytes, and would take LOGOUT for them.
            if (m_lastReply != ReplyOutcome::Refused) {
                m_streamBroken = true;
            }
            return E_FAIL;
        }
        if (!SendFileBytes(file)) {
            // The server counts the missing bytes still to come: nothing more it would understand
            // can be said on this connection.
            m_streamBroken = true;
            return E_FAIL;
        }
        m_sentDictation.append(path);
    }
    return S_OK;
}

bool CSyncClient::SendFileBytes(QFile& file)
{
    QByteArray block(CSyncProtocol::kTransferCapacity, '\0');
    for (;;) {
        const qint64 count = file.read(block.data(), block.size());
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        int sent = 0;
        while (sent < count) {
            if (!CanContinue()) {
                return false;
            }
            const int written =
                m_socket->WriteComm(block.constData() + sent, static_cast<int>(count) - sent, kRawWriteMs);
            if (written < 0 || m_socket->GetAbandonedEvent().IsSet()) {
                AddMessage(SocketErrorText(QStringLiteral("WriteComm error: ")));
                return false;
            }
            sent += written;
        }
    }
}

HRESULT CSyncClient::Download()
{
    Prepare();
    m_download = DownloadArgs();
    m_downloadedFavorites.clear();
    m_downloadedPatients.clear();
    // Emptied only inside the transaction that stores the download.
    if ((m_uploadedTypes & (1u << 14)) != 0) {
        m_download.emptyKinds.push_back(KindCharge);
    }
    if ((m_uploadedTypes & (1u << 2)) != 0) {
        m_download.emptyKinds.push_back(KindPatientVisit);
    }
    if ((m_uploadedTypes & (1u << 1)) != 0) {
        m_download.emptyKinds.push_back(KindPatient);
    }
    SetStatusBitmap(SyncImage::Download, IDB_DOWNLOAD_ACTIVE);
    SetProgress(0);

    QByteArray command;
    m_protocol.StartDownload(command);
    if (!SendAndAwait(command, CSyncProtocol::kStartDownload)) {
        return E_FAIL;
    }
    SetProgress(20);
    int position = 20;
    for (const DownloadType type :
         {DownloadType::CptFavorites, DownloadType::IcdFavorites, DownloadType::PatientsAndVisits}) {
        if (FAILED(m_protocol.DownloadDelta(command, type)) || !SendAndAwait(command, CSyncProtocol::kDownloadDelta)) {
            return E_FAIL;
        }
        position += 20;
        SetProgress(position);
    }
    m_protocol.FinishDownload(command);
    if (!SendAndAwait(command, CSyncProtocol::kFinishDownload)) {
        return E_FAIL;
    }
    if (m_dataManager == nullptr) {
        return E_FAIL;
    }
    const HRESULT stored = m_dataManager->StoreDownload(m_download);
    const bool patientFailed = m_download.failedPatient >= 0;
    m_download = DownloadArgs();
    m_downloadedFavorites.clear();
    m_downloadedPatients.clear();
    if (FAILED(stored)) {
        if (patientFailed) {
            AddMessage(QStringLiteral("Failed to synchronize patient"));
        }
        AddMessage(QStringLiteral("The download could not be stored; the records on this device are unchanged."));
        return E_FAIL;
    }
    SetProgress(100);
    SetStatusBitmap(SyncImage::Download, IDB_DOWNLOAD_DONE);
    return S_OK;
}

HRESULT CSyncClient::Logout(bool failed)
{
    SetProgress(0);
    QByteArray command;
    m_protocol.Logout(command);
    // Any one message ends the wait; so do the end of the connection and a cancel. Out of step with
    // the server, there is no logging out: the connection is closed.
    if (!m_streamBroken && Send(command)) {
        m_socket->WaitForReceive(m_cancelled ? kLogoutAfterCancelMs : -1, m_syncEvent);
    }
    SetProgress(50);
    if (!failed) {
        // Not before the stamps of what was stored in this run, even with the clock put back; changes
        // from now on are stamped after it.
        m_lastSyncTime = pellix::ModificationTime();
        pellix::KeepModificationsAfter(m_lastSyncTime);
    }
    m_socket->Stop();
    SetProgress(100);
    return S_OK;
}

void CSyncClient::NoteAbandonment()
{
    const int error = m_socket->GetAbandonError();
    if (m_abandonReported || (error != WSAEMSGSIZE && error != WSAENOBUFS)) {
        return;
    }
    m_abandonReported = true;
    if (error == WSAEMSGSIZE) {
        AddMessage(QStringLiteral("A reply from the server was larger than %1 bytes (the MaxMessageBytes setting); "
                                  "the connection was closed.")
                       .arg(m_socket->GetMaxMessageBytes()));
    } else {
        AddMessage(QStringLiteral("The server sent more than %1 messages (or %2 bytes) without waiting for the "
                                  "program; the connection was closed.")
                       .arg(CMessageQueue::kMaxMessages)
                       .arg(2ull * m_socket->GetMaxMessageBytes()));
    }
}

bool CSyncClient::WaitForReply(const char* name, int lockTimeoutMs)
{
    m_lastReply = AwaitReply(name, lockTimeoutMs);
    return m_lastReply == ReplyOutcome::Accepted;
}

CSyncClient::ReplyOutcome CSyncClient::AwaitReply(const char* name, int lockTimeoutMs)
{
    if (m_socket == nullptr) {
        return ReplyOutcome::Abandoned;
    }
    const QByteArrayView awaited(name);
    // One document serves every wait: it is reset for each message, and building it reads the
    // owner's name from the registry file, which would cost more than the reply itself.
    if (!m_response) {
        m_response = std::make_unique<CSyncResponse>();
    }
    CSyncResponse& response = *m_response;
    // A server that keeps sending what is not a reply gets one line per command, not one per message.
    bool unrecognisedReported = false;
    const int lastError = LastSocketError();
    for (;;) {
        if (!CanContinue()) {
            return ReplyOutcome::Cancelled;
        }
        const SocketWait wait = m_socket->WaitForReceive(kPollMs, m_syncEvent);
        if (wait == SocketWait::Abandoned) {
            NoteAbandonment();
            return ReplyOutcome::Abandoned;
        }
        if (wait == SocketWait::TimedOut) {
            // The poll's own time limit is no failure of the command.
            SetLastSocketError(lastError);
        }
        if (wait != SocketWait::Received || !m_socket->LockQueue(lockTimeoutMs)) {
            continue;
        }
        const std::optional<QByteArray> message = m_socket->PopMessage();
        if (!message) {
            m_socket->UnlockQueue();
            continue;
        }
        std::optional<ReplyOutcome> outcome;
        response.Parse(*message);
        if (response.IsMalformed()) {
            // The box is its report. The server has answered, and what it meant cannot be known:
            // waiting on for another answer would hang until the user cancels.
            outcome = ReplyOutcome::Malformed;
        } else if (!response.HasRoot()) {
            if (!unrecognisedReported) {
                unrecognisedReported = true;
                AddMessage(QStringLiteral("Warning: Command received from KVNSS not recognized"));
            }
        } else if (response.GetType() == kTypeLog) {
            // information only
        } else if (response.GetType() == kTypeComError) {
            AddMessage(QStringLiteral("Server EXCEPTION: KVNSS through an exception:"));
            AddMessage(QString::fromUtf8(response.GetDesc()));
            outcome = ReplyOutcome::Refused;
        } else if (response.GetType() == kTypeAck && response.GetDesc() == awaited) {
            if (awaited == CSyncProtocol::kDownloadDelta) {
                const QByteArray& respType = response.GetRespType();
                if (respType == kRespPatients) {
                    outcome = ApplyPatients(response) != 0 ? ReplyOutcome::Accepted : ReplyOutcome::Refused;
                } else if (respType == kRespCpt || respType == kRespIcd) {
                    outcome = ApplyFavorites(response) != 0 ? ReplyOutcome::Accepted : ReplyOutcome::Refused;
                }
            } else if (response.GetData() == "true") {
                outcome = ReplyOutcome::Accepted;
            } else if (response.GetData() == "false") {
                outcome = ReplyOutcome::Refused;
            }
        }
        m_socket->UnlockQueue();
        if (outcome) {
            return *outcome;
        }
    }
}

int CSyncClient::ApplyPatients(CSyncResponse& response)
{
    CPatientList* patients = response.GetPatients();
    if (patients == nullptr || patients->IsEmpty()) {
        return 1;
    }
    m_downloadedPatients.push_back(response.TakePatients());
    DownloadArgs::Part part;
    part.patients = m_downloadedPatients.back().get();
    m_download.parts.push_back(part);
    return 1;
}

int CSyncClient::ApplyFavorites(CSyncResponse& response)
{
    DownloadArgs::Part part;
    if (response.GetCptFavorites() != nullptr && !response.GetCptFavorites()->IsEmpty()) {
        m_downloadedFavorites.push_back(response.TakeCptFavorites());
        part.cptFavorites = m_downloadedFavorites.back().get();
    } else if (response.GetIcdFavorites() != nullptr && !response.GetIcdFavorites()->IsEmpty()) {
        m_downloadedFavorites.push_back(response.TakeIcdFavorites());
        part.icdFavorites = m_downloadedFavorites.back().get();
    } else {
        return 1;
    }
    m_download.parts.push_back(part);
    return 1;
}
