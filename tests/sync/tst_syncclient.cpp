/*
 * Runs complete synchronisations between the client, on a worker thread, and a scripted server on
 * loopback, then compares both sides with expected values. A test seeds a database, starts the
 * server, queues the replies that differ from its ordinary ones, starts the worker and, once it
 * has ended, reads the client's messages, result and last synchronisation time. The server's
 * transcript gives the commands as they arrived, and raw SQL gives the tables. The table-driven
 * test sets up its client by hand to vary preferences and settings, while many of the special
 * cases share a struct that wires client, socket, view and cancel event together. That event is
 * shared state: the view or the test sets it, and the client waits on it.
 */
#include "SyncTestSupport.h"

#include "LoopbackServer.h"

#include "../database/DatabaseTestSupport.h"
#include "datamodel/Preferences.h"
#include "platform/ManualResetEvent.h"
#include "platform/RecordingMessageSink.h"
#include "sync/SyncResponse.h"
#include "sync/SyncSettings.h"
#include "sync/SyncSocket.h"

#include <QTest>

#include <chrono>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;
// Test data travels through QVariant, so addColumn and QFETCH need this for the `since` column.
// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(COleDateTime)

using Entry = CTestPeer::Entry;
using Reply = CTestPeer::Reply;

// Whole synchronisations against the test server over loopback, with the real database in a
// temporary device root: what the server received, the messages, the result, the last
// synchronisation time and the tables afterwards.

namespace {

// Expected when the server closes the connection instead of answering HELLO. A malformed answer to
// HELLO gives just "Connection failed", without these lines.
const QStringList kFailedToConnect = {u"Failed to connect"_s,
                                      u"Server (KVNSS) not found"_s,
                                      u"Please make sure the service is running."_s,
                                      u"Also be sure to check your network cable's and "_s,
                                      u"to configure any pass through connections"_s,
                                      u"if necessary (ie USB over ActiveSync)"_s};
// The pair that closes the message list of an exchange that failed after LOGIN. kAbnormal may
// still follow it when the connection itself was lost.
const QStringList kExchangeFailed = {u"Data exchange failed."_s, u"Please check your network connection and retry."_s};
const QString kAbnormal = u"Abnormal disconnection detected"_s;
// Expected before kExchangeFailed when the server hangs up during the upload; a hang-up during the
// download is expected without it.
const QString kDisconnected = u"Cmd failure : Graceful disconnect in progress"_s;

// The status view: records what the worker asked for and, at a chosen picture, asks to cancel.
class CRecordingView : public ISyncStatusView
{
public:
    // The lists are filled under the lock while the worker runs. The tests read them without the
    // lock, which holds up because they do so after the worker's future is ready.
    void SetStatusBitmap(SyncImage image, int bitmapId) override
    {
        const std::lock_guard lock(m_mutex);
        m_bitmaps.append(bitmapId);
        // Setting the event from inside the callback puts the cancel at a repeatable point of the
        // run instead of depending on timing. Pictures for SyncImage::Result are left out, so the
        // closing picture cannot trigger it.
        if (bitmapId == m_cancelAtBitmap && image != SyncImage::Result && m_cancel != nullptr) {
            m_cancel->Set();
        }
    }
    void ShowImage(SyncImage, bool) override {}
    void SetProgress(int position) override
    {
        const std::lock_guard lock(m_mutex);
        m_progress.append(position);
    }
    void ShowBox(const QString& text, const QString&, unsigned) override
    {
        const std::lock_guard lock(m_mutex);
        m_boxes.append(text);
    }

    std::mutex m_mutex;
    QList<int> m_bitmaps;
    QList<int> m_progress;
    QStringList m_boxes;
    // The picture number that triggers the cancel. It has to be set before the worker starts,
    // since it is written without the lock.
    int m_cancelAtBitmap = 0;
    // Not owned; null means that no picture cancels the run. The event has to outlive the worker's
    // calls into the view.
    CManualResetEvent* m_cancel = nullptr;
};

// The bytes of one download fixture, named by cursor type; an empty array when the file cannot be
// opened.
QByteArray Fixture(const char* type)
{
    QFile file(QStringLiteral(PELLIX_FIXTURES_DIR "/peer/") + QLatin1String(type) + u".xml"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A scripted reply that sends nothing and closes the connection, so the client sees its command go
// unanswered.
Reply Drop()
{
    return Reply{{CTestPeer::CloseStep()}, true};
}

// The commands the server received, raw file bytes as "RAW <count>".
QStringList Received(const QList<Entry>& transcript)
{
    // Entries of other kinds, such as the end of the connection, are left out, so the list can be
    // compared directly with Expand().
    QStringList names;
    for (const Entry& entry : transcript) {
        if (entry.kind == Entry::Command) {
            names << QString::fromLatin1(entry.name);
        } else if (entry.kind == Entry::RawData) {
            // The size is that of the bytes on the wire. A dictation of 5000 bytes is expected as
            // "RAW 5000" with AES on as well as off.
            names << u"RAW %1"_s.arg(entry.wire.size());
        }
    }
    return names;
}

// Unfolds the short notation of the expected commands: "LOGIN,UPLOAD_DELTA*3" becomes LOGIN and
// three times UPLOAD_DELTA. An empty text gives an empty list, and a count of 0 drops the command,
// which unreadableRowFailsTheUpload relies on for its row without uploads.
QStringList Expand(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype star = part.indexOf(u'*');
        if (star > 0) {
            for (int i = 0; i < part.mid(star + 1).toInt(); ++i) {
                out << part.left(star);
            }
        } else {
            out << part;
        }
    }
    return out;
}

// The three rows are the fixture's patient and its two charges; the visit is too old to be sent.
const char kUpload[] = "HELLO,LOGIN,START_UPLOAD,UPLOAD_DELTA*3";
const char kDownload[] = "START_DOWNLOAD,DOWNLOAD_DELTA*3,FINISH_DOWNLOAD";

// Gives -1 when the query returns anything but a single row, a value that matches none of the
// expected table texts.
int Count(const CRawDatabase& raw, const char* table)
{
    const QStringList rows = raw.Rows((QByteArray("SELECT COUNT(*) FROM ") + table).constData());
    return rows.size() == 1 ? rows.first().toInt() : -1;
}

// Patient/Visit/CHARGEHDR/CPT_FAVORITE/ICD_FAVORITE rows.
QString Tables()
{
    // Opened anew on each call, so that the counts come from the database file and not from a
    // client's or manager's objects.
    const CRawDatabase raw;
    return u"%1/%2/%3/%4/%5"_s.arg(Count(raw, "Patient"))
        .arg(Count(raw, "Visit"))
        .arg(Count(raw, "CHARGEHDR"))
        .arg(Count(raw, "CPT_FAVORITE"))
        .arg(Count(raw, "ICD_FAVORITE"));
}

// What SeedDatabase() leaves: one patient, one visit, two charges and no favourites. It is also
// the expected state after a run that stored no download, whether that run failed or was cancelled
// before the download.
const QString kBefore = u"1/1/2/0/0"_s;

// Saves `count` more patients, the one at position `longOne` (1-based, 0: none) with an extended XML
// text that needs pages of its own (and with it the columns stored after it); the number of the first page that
// patient's save added to the file (0 without one, -1 on failure). Rows read in the order of the saves.
int SavePatients(int count, int longOne)
{
    // Without free pages, a save's new pages are added at the end of the file.
    if (!CRawDatabase().Exec("VACUUM")) {
        return -1;
    }
    // The temporary connection that ran VACUUM is destroyed at the end of the condition above, so
    // it is gone before the manager opens the same file.
    CSqlCeDataManager manager;
    if (!manager.IsOpen()) {
        return -1;
    }
    int firstPage = 0;
    for (int i = 1; i <= count; ++i) {
        CPatient patient;
        patient.SetAccount(u"NEW-%1"_s.arg(i));
        patient.SetLastName(u"Lowe"_s);
        patient.SetAllergies(u"Penicillin"_s);
        if (i == longOne) {
            // 6000 characters cannot fit in one page of 1024 bytes, so SQLite continues the row on
            // overflow pages. Damaging the first of them makes the end of this row unreadable
            // while the other patients can still be read.
            patient.SetExtendedXml(u"<EXTENDED>%1</EXTENDED>"_s.arg(u"x"_s.repeated(6000)));
        }
        // The visit goes with the patient into the database: five patients saved here and the
        // fixture's one make the six visits counted at the end of unreadableRowFailsTheUpload.
        patient.GetVisits().SetCurrent(patient.GetVisits().AddTail(std::make_unique<CPatientVisit>()));
        // Measured before the save, counting pages of 1024 bytes. Pages are numbered from 1, so a
        // file of 40,960 bytes has 40 pages and the first one added is number 41, hence the + 1
        // below.
        const qint64 pages = QFileInfo(CSqlCeDataManager::DatabasePath()).size() / 1024;
        if (FAILED(manager.SavePatient(patient))) {
            return -1;
        }
        if (i == longOne) {
            firstPage = int(pages) + 1;
        }
    }
    return firstPage;
}
const QString kNotRecognized = u"Warning: Command received from KVNSS not recognized"_s;

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test does not distort the
// measured duration.
qint64 MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Whether the server has received the command.
bool WaitForCommand(const CTestPeer& peer, const QByteArray& name, int timeoutMs = 20000)
{
    // Polls the transcript every 10 ms until the deadline. A command that arrived before the call
    // counts too, so the caller need not begin waiting before the client sends it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        for (const Entry& entry : peer.Transcript()) {
            if (entry.kind == Entry::Command && entry.name == name) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether the server has seen the connection end: the client may close it before the server has
// read the last command, which is still on its way (after a cancel, LOGOUT's wait ends on the
// reply to the command before it).
bool WaitForConnectionEnd(const CTestPeer& peer, int timeoutMs = 20000)
{
    // One deadline covers the whole wait; it is not renewed when further entries arrive.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const QList<Entry> transcript = peer.Transcript();
        // The end of the connection has to be the newest entry; commands before it do not matter.
        if (!transcript.isEmpty() && transcript.last().kind == Entry::Closed) {
            return true;
        }
        // Waits for one entry more than were just seen, within the time that is left: after 5
        // entries it asks for 6. An entry added between the snapshot and this call therefore is
        // not missed, and the loop then looks at the new last entry.
        const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !peer.WaitForEntries(int(transcript.size()) + 1, int(left))) {
            return false;
        }
    }
}

// A client of the device's database for the server and port, on this socket, with this view.
struct CClientRun
{
    // The client gets pointers to the members socket, view and cancel, so the object has to stay
    // where it was built. Prepare() comes last, when server, port, time, socket, view and event
    // are set, and before Start() hands the client to the worker.
    CClientRun(const QString& server, const QString& port)
    {
        client.SetServer(server);
        client.SetPort(port);
        client.SetLastSyncTime(CSyncTestDevice::kLastSync);
        client.SetSocket(&socket);
        client.SetStatusView(&view);
        client.SetSyncEvent(&cancel);
        view.m_cancel = &cancel;
        client.Prepare();
    }
    void Start()
    {
        // The async policy forces a real thread. A deferred future would never report ready, and
        // Ended() would return false however long it waited.
        worker = std::async(std::launch::async, [this] { return CSyncClient::ThreadProc(&client); });
    }
    // Leaves the future untouched, so it can be asked repeatedly: cancelDuringConnect first checks
    // that the run is still going and later that it has ended.
    bool Ended(int timeoutMs)
    {
        return worker.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    }
    // Counts whole messages equal to the text, not parts of messages. Meant for use after the run
    // has ended, as the worker adds to the list.
    int Count(const QString& message) const { return int(client.GetMessages().count(message)); }

    CPreferences preferences;
    CSyncSocket socket;
    CSyncClient client{&preferences};
    CRecordingView view;
    CManualResetEvent cancel;
    // Declared last and so destroyed first. The destructor of a future from std::async waits for
    // its thread, which keeps the client, socket, view and event alive until the worker is done,
    // even when a failed check leaves the test early.
    std::future<int> worker;
};

} // namespace

// Qt Test calls a slot once for each row that its _data partner adds. The test slots build their
// own CSyncTestDevice, so every row starts from a new device root and database and no state passes
// from one row to the next.
class TestSyncClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void run_data();
    void run();
    void encryptionWithoutKeySendsNothing();
    void oversizedReplyFailsTheRun();
    void cancelAfterUploadBinary_data();
    void cancelAfterUploadBinary();
    void cancelDuringConnect();
    void cancelWithSilentServer();
    void connectFailureNamesServerAndPort_data();
    void connectFailureNamesServerAndPort();
    void flood_data();
    void flood();
    void unreadableRowFailsTheUpload_data();
    void unreadableRowFailsTheUpload();
};

// An empty `script` leaves the server's ordinary answers in place; other texts are interpreted by
// run(), where "drop X" closes the connection at command X and "cancel N" cancels at picture N.
// `received` uses the notation of Expand(), and an empty one means that no connection is expected.
// `advanced` says whether the last synchronisation time has to move.
void TestSyncClient::run_data()
{
    QTest::addColumn<bool>("aes");
    QTest::addColumn<QString>("script");     // what the server does differently
    QTest::addColumn<COleDateTime>("since"); // the last synchronisation time
    QTest::addColumn<int>("dictation");      // 0 none, 1 one file, 2 a file and an unreadable one
    QTest::addColumn<QString>("received");
    QTest::addColumn<QStringList>("messages"); // {"*"}: any, the connection dropped mid-way
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("tables");
    QTest::addColumn<QStringList>("dictationLeft");

    // Later than the fixture's changes of 2 March 2004, so no row qualifies for the upload and
    // FINISH_UPLOAD directly follows START_UPLOAD.
    const COleDateTime later(2010, 1, 1, 0, 0, 0);
    // Written out, these are 13 commands: HELLO, LOGIN, START_UPLOAD, three rows, FINISH_UPLOAD,
    // START_DOWNLOAD, three DOWNLOAD_DELTA, FINISH_DOWNLOAD and LOGOUT.
    const QString full = u"%1,FINISH_UPLOAD,%2,LOGOUT"_s.arg(kUpload, kDownload);
    // The acknowledged patient and charges are replaced by the download; the visit stays.
    const QString downloaded = u"2/3/0/3/3"_s;
    const QStringList none;
    const QStringList kept = {u"a.wav"_s};

    // Neither server nor port is set, so the run ends before it connects. This is the one row with
    // E_INVALIDARG instead of E_FAIL.
    QTest::newRow("empty settings") << false << u"no settings"_s << CSyncTestDevice::kLastSync << 0 << QString()
                                    << QStringList{u"Synchronization settings required."_s} << int(E_INVALIDARG)
                                    << false << kBefore << none;
    // Nothing was uploaded, so nothing local is replaced: the two downloaded patients with their
    // visits join the existing ones, 1 + 2 = 3 of both, and the two charges stay.
    QTest::newRow("no changed rows") << false << QString() << later << 0
                                     << u"HELLO,LOGIN,START_UPLOAD,FINISH_UPLOAD,%1,LOGOUT"_s.arg(kDownload) << none
                                     << int(S_OK) << true << u"3/3/2/3/3"_s << none;
    QTest::newRow("patient and two charges") << false << QString() << CSyncTestDevice::kLastSync << 0 << full << none
                                             << int(S_OK) << true << downloaded << none;
    QTest::newRow("patient and two charges, AES") << true << QString() << CSyncTestDevice::kLastSync << 0 << full
                                                  << none << int(S_OK) << true << downloaded << none;
    QTest::newRow("log, other command and unrecognised replies skipped")
        << false << u"noise"_s << CSyncTestDevice::kLastSync << 0 << full
        << QStringList{u"Warning: Command received from KVNSS not recognized"_s} << int(S_OK) << true << downloaded
        << none;
    // An acceptance cut short is no acceptance, and nothing but its box reports it.
    QTest::newRow("malformed reply fails its command")
        << false << u"malformed"_s << CSyncTestDevice::kLastSync << 0 << u"HELLO,LOGIN,START_UPLOAD,LOGOUT"_s
        << kExchangeFailed << int(E_FAIL) << false << kBefore << none;
    // A failure at HELLO comes before there is a session, so neither LOGOUT nor the exchange
    // messages are expected, unlike the same malformed reply to START_UPLOAD.
    QTest::newRow("malformed reply to HELLO")
        << false << u"malformed HELLO"_s << CSyncTestDevice::kLastSync << 0 << u"HELLO"_s
        << QStringList{u"Connection failed"_s} << int(E_FAIL) << false << kBefore << none;
    // The file goes out after the rows and before FINISH_UPLOAD. Its removal is expected once that
    // command has been acknowledged.
    QTest::newRow("dictation sent, deleted after FINISH_UPLOAD")
        << true << QString() << CSyncTestDevice::kLastSync << 1
        << u"%1,UPLOAD_BINARY,RAW 5000,FINISH_UPLOAD,%2,LOGOUT"_s.arg(kUpload, kDownload) << none << int(S_OK) << true
        << downloaded << none;
    // The refusal stops the upload at its first row, so the dictation file's turn never comes and
    // it stays. "No error" appears because the server said no while the socket itself worked.
    QTest::newRow("UPLOAD_DELTA refused")
        << false << u"refuse row"_s << CSyncTestDevice::kLastSync << 1
        << u"HELLO,LOGIN,START_UPLOAD,UPLOAD_DELTA,LOGOUT"_s
        << (QStringList{u"Cmd failure : No error"_s} + kExchangeFailed) << int(E_FAIL) << false << kBefore << kept;
    // The upload was already acknowledged, yet the tables are unchanged and the time stands still:
    // uploaded records are replaced when a download succeeds, not when the upload ends.
    QTest::newRow("com_error during START_DOWNLOAD")
        << false << u"com_error"_s << CSyncTestDevice::kLastSync << 0
        << u"%1,FINISH_UPLOAD,START_DOWNLOAD,LOGOUT"_s.arg(kUpload)
        << (QStringList{u"Server EXCEPTION: KVNSS through an exception:"_s, u"Database offline"_s} + kExchangeFailed)
        << int(E_FAIL) << false << kBefore << none;
    // An empty list of favourites is a valid answer. CPT_FAVORITE stays at 0, while the rest of
    // the download is stored as usual.
    QTest::newRow("favourites reply without FAVORITE") << false << u"no favorites"_s << CSyncTestDevice::kLastSync << 0
                                                       << full << none << int(S_OK) << true << u"2/3/0/0/3"_s << none;
    // The cancel arrives after START_UPLOAD, so no row follows it, but the client still takes its
    // leave with LOGOUT.
    QTest::newRow("cancel during upload")
        << false << u"cancel 367"_s << CSyncTestDevice::kLastSync << 0 << u"HELLO,LOGIN,START_UPLOAD,LOGOUT"_s
        << (QStringList{u"Cmd failure : No error"_s} + kExchangeFailed) << int(E_FAIL) << false << kBefore << none;
    // A cancel at this point is not a failure: the result is S_OK, the time advances and no
    // message appears. As no download took place, the local records stay as they were.
    QTest::newRow("cancel between upload and download")
        << false << u"cancel 360"_s << CSyncTestDevice::kLastSync << 0 << u"%1,FINISH_UPLOAD,LOGOUT"_s.arg(kUpload)
        << none << int(S_OK) << true << kBefore << none;
    // The first file has reached the server, but without FINISH_UPLOAD that counts for nothing, so
    // both entries have to remain.
    QTest::newRow("second dictation file unreadable")
        << false << QString() << CSyncTestDevice::kLastSync << 2 << u"%1,UPLOAD_BINARY,RAW 5000,LOGOUT"_s.arg(kUpload)
        << (QStringList{u"Failed to open dictation file."_s} + kExchangeFailed) << int(E_FAIL) << false << kBefore
        << QStringList{u"a.wav"_s, u"b.wav"_s};

    // The connection dropped by the server after each step: every local record stays.
    const QStringList droppedUpload = QStringList{kDisconnected} + kExchangeFailed + QStringList{kAbnormal};
    // No "Cmd failure" line is expected here, in contrast to a drop during the upload.
    const QStringList droppedDownload = kExchangeFailed + QStringList{kAbnormal};
    QTest::newRow("dropped after HELLO") << false << u"drop HELLO"_s << CSyncTestDevice::kLastSync << 1 << u"HELLO"_s
                                         << (kFailedToConnect + QStringList{u"Connection failed"_s}) << int(E_FAIL)
                                         << false << kBefore << kept;
    // How far the client gets before it notices the closed connection can vary, so the messages
    // are left open and run() checks just how they end.
    QTest::newRow("dropped after LOGIN") << true << u"drop LOGIN"_s << CSyncTestDevice::kLastSync << 1
                                         << u"HELLO,LOGIN"_s << QStringList{u"*"_s} << int(E_FAIL) << false << kBefore
                                         << kept;
    QTest::newRow("dropped after START_UPLOAD")
        << false << u"drop START_UPLOAD"_s << CSyncTestDevice::kLastSync << 1 << u"HELLO,LOGIN,START_UPLOAD"_s
        << droppedUpload << int(E_FAIL) << false << kBefore << kept;
    QTest::newRow("dropped after a row") << false << u"drop UPLOAD_DELTA"_s << CSyncTestDevice::kLastSync << 1
                                         << u"HELLO,LOGIN,START_UPLOAD,UPLOAD_DELTA"_s << droppedUpload << int(E_FAIL)
                                         << false << kBefore << kept;
    // The server has received everything, but its acknowledgement is missing. The client must not
    // take the upload as accepted, so the dictation file stays.
    QTest::newRow("dropped after FINISH_UPLOAD") << false << u"drop FINISH_UPLOAD"_s << CSyncTestDevice::kLastSync << 1
                                                 << u"%1,UPLOAD_BINARY,RAW 5000,FINISH_UPLOAD"_s.arg(kUpload)
                                                 << droppedUpload << int(E_FAIL) << false << kBefore << kept;
    // The second pass runs with AES, the others without. The dictation file is gone, as
    // FINISH_UPLOAD was acknowledged, but the tables are unchanged even when two favourites
    // replies had arrived before the drop: a partial download is not stored.
    for (int n = 1; n <= 3; ++n) {
        QTest::addRow("dropped after DOWNLOAD_DELTA %d", n)
            << (n == 2) << u"drop DOWNLOAD_DELTA %1"_s.arg(n) << CSyncTestDevice::kLastSync << 1
            << u"%1,UPLOAD_BINARY,RAW 5000,FINISH_UPLOAD,START_DOWNLOAD,DOWNLOAD_DELTA*%2"_s.arg(kUpload).arg(n)
            << droppedDownload << int(E_FAIL) << false << kBefore << none;
    }
    // All three download replies have arrived, and still nothing is stored: the missing
    // acknowledgement of FINISH_DOWNLOAD fails the whole download.
    QTest::newRow("dropped after FINISH_DOWNLOAD")
        << false << u"drop FINISH_DOWNLOAD"_s << CSyncTestDevice::kLastSync << 1
        << u"%1,UPLOAD_BINARY,RAW 5000,FINISH_UPLOAD,%2"_s.arg(kUpload, kDownload) << droppedDownload << int(E_FAIL)
        << false << kBefore << none;
}

// The order matters: the database is seeded before the client opens it, the server is started
// before its port can be read, and replies are queued before the worker can send the commands they
// belong to. Results are compared after the worker has ended and the server has seen the
// connection close.
void TestSyncClient::run()
{
    QFETCH(bool, aes);
    QFETCH(QString, script);
    QFETCH(COleDateTime, since);
    QFETCH(int, dictation);
    QFETCH(QString, received);
    QFETCH(QStringList, messages);
    QFETCH(int, result);
    QFETCH(bool, advanced);
    QFETCH(QString, tables);
    QFETCH(QStringList, dictationLeft);

    CRecordingMessageSink boxes;
    const CScopedMessageSink scopedBoxes(&boxes);
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    QCOMPARE(Tables(), kBefore);
    // Stored for the rows without AES too, so that the preference alone decides whether bodies are
    // encrypted.
    QVERIFY(CSyncTestDevice::SetSyncKey(CSyncTestDevice::kKey));
    if (dictation >= 1) {
        QVERIFY(CSyncTestDevice::AddDictation(u"a.wav"_s, 5000));
    }
    if (dictation == 2) {
        // A folder with a dictation file's name: it is found by the search for *.wav but cannot be
        // opened as a file. DictationFiles() lists folders as well, so it shows up in
        // `dictationLeft`.
        QVERIFY(QDir(CSyncClient::DictationFolder()).mkdir(u"b.wav"_s));
    }

    CTestPeer& peer = device.StartPeer();
    QVERIFY2(peer.Port() != 0, qPrintable(peer.ErrorText()));
    CRecordingView view;
    CManualResetEvent cancel;
    view.m_cancel = &cancel;
    if (script == u"noise") {
        // Information and another command's acknowledgement; then, in one read, two messages without
        // the root (one line for both), and the acknowledgement.
        peer.QueueReply("START_UPLOAD",
                        Reply{{CTestPeer::SendStep({CTestPeer::Log("busy"), CTestPeer::Ack("HELLO", false)}),
                               CTestPeer::JoinedStep({"<OTHER/>", "<OTHER/>", CTestPeer::Ack("START_UPLOAD")})},
                              true});
    } else if (script.startsWith(u"malformed")) {
        // The reply would accept the command, but its element is never closed, so it does not
        // parse. A client that looked only at DATA="true" would wrongly carry on.
        const QByteArray command = script == u"malformed" ? "START_UPLOAD" : "HELLO";
        peer.QueueReply(command,
                        CTestPeer::Answer({R"(<KVNSS_RESPONSE TYPE="ack" DATA="true" DESC=")" + command + R"(">)"}));
    } else if (script == u"refuse row") {
        peer.QueueReply("UPLOAD_DELTA", CTestPeer::Answer({CTestPeer::Ack("UPLOAD_DELTA", false)}));
    } else if (script == u"com_error") {
        peer.QueueReply("START_DOWNLOAD", CTestPeer::Answer({CTestPeer::ComError("Database offline")}));
    } else if (script == u"no favorites") {
        // Queued once, so it answers the first DOWNLOAD_DELTA; the later ones get the ordinary
        // fixtures.
        peer.QueueReply("DOWNLOAD_DELTA", CTestPeer::Answer({CTestPeer::DownloadAck("escCPTFavorites", {})}));
    } else if (script.startsWith(u"cancel ")) {
        // "cancel " has 7 characters, so "cancel 367" gives 367.
        view.m_cancelAtBitmap = script.mid(7).toInt();
    } else if (script.startsWith(u"drop DOWNLOAD_DELTA ")) {
        // This branch has to come before the general "drop " one, which would take "DOWNLOAD_DELTA
        // 2" for the name of a command. The prefix has 20 characters, and the number follows it.
        const int n = script.mid(20).toInt();
        const char* types[] = {"escCPTFavorites", "escICDFavorites"};
        // Queued replies are used in turn. For n = 3 the first two requests get the two favourites
        // fixtures and the third finds the connection closed; with two names in the array, n may
        // be 3 at most.
        for (int i = 1; i < n; ++i) {
            peer.QueueReply("DOWNLOAD_DELTA", CTestPeer::Answer({Fixture(types[i - 1])}));
        }
        peer.QueueReply("DOWNLOAD_DELTA", Drop());
    } else if (script.startsWith(u"drop ")) {
        peer.QueueReply(script.mid(5).toLatin1(), Drop());
    }

    CPreferences preferences;
    preferences.SetAes(aes ? 1 : 0);
    CSyncSocket socket;
    CSyncClient client(&preferences);
    if (script != u"no settings") {
        client.SetServer(u"127.0.0.1"_s);
        client.SetPort(QString::number(peer.Port()));
    }
    client.SetLastSyncTime(since);
    client.SetSocket(&socket);
    client.SetStatusView(&view);
    client.SetSyncEvent(&cancel);
    client.Prepare();
    auto worker = std::async(std::launch::async, [&client] { return CSyncClient::ThreadProc(&client); });
    QVERIFY2(worker.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the run did not end");
    // A run that failed to connect leaves its socket to its owner.
    socket.Stop();
    // Without a connection there would be no end of it to see, and the wait would run into its
    // time limit.
    if (!received.isEmpty()) {
        QVERIFY2(WaitForConnectionEnd(peer), "the server did not see the connection end");
    }

    QCOMPARE(client.GetResult(), HRESULT(result));
    if (messages != QStringList{u"*"_s}) {
        QCOMPARE(client.GetMessages(), messages);
    } else {
        QVERIFY(client.GetMessages().contains(u"Connection failed"_s) || client.GetMessages().endsWith(kAbnormal));
    }
    QCOMPARE(client.GetLastSyncTime() != since, advanced);
    if (advanced) {
        // Day numbers count in days, so 1/24 is one hour: the new time has to be about the
        // present, not merely different from `since`.
        QVERIFY(qAbs(client.GetLastSyncTime().GetDayNumber() - COleDateTime::GetCurrentTime().GetDayNumber()) <
                1.0 / 24);
    }
    const QList<Entry> transcript = peer.Transcript();
    // A failed comparison of lists shows little of the context and leaves the function, so the
    // transcript is printed beforehand, with the first 200 bytes of each body.
    if (Received(transcript) != Expand(received)) {
        qWarning() << Received(transcript);
        for (const Entry& e : transcript) {
            qWarning() << e.name << e.body.left(200);
        }
    }
    QCOMPARE(Received(transcript), Expand(received));
    for (const Entry& entry : transcript) {
        QVERIFY2(entry.error.isEmpty(), qPrintable(entry.error));
        // HELLO announces whether encryption follows and therefore has to be readable itself, even
        // with AES on. The commands checked in the next branch must be encrypted exactly when AES
        // is chosen.
        if (entry.kind == Entry::Command && entry.name == "HELLO") {
            QCOMPARE(entry.attributes.value(u"ENCRYPT"_s), aes ? u"1"_s : u"0"_s);
            QVERIFY(!entry.encrypted);
        } else if (entry.kind == Entry::Command &&
                   (entry.name == "LOGIN" || entry.name == "UPLOAD_DELTA" || entry.name == "DOWNLOAD_DELTA")) {
            QCOMPARE(entry.encrypted, aes);
        }
    }
    // Confined to rows with the ordinary answers and the fixture's time, where the upload is known
    // to run to its end.
    if (script.isEmpty() && since == CSyncTestDevice::kLastSync) {
        // The patient, then its two charges; the old visit is not uploaded.
        QStringList types;
        for (const Entry& entry : transcript) {
            if (entry.name == "UPLOAD_DELTA") {
                types << entry.attributes.value(u"TYPE"_s);
            }
        }
        QCOMPARE(types,
                 (QStringList{u"escUploadPatientCursor"_s, u"escUploadChargeCursor"_s, u"escUploadChargeCursor"_s}));
        // The value has one bit per type of cursor, not per row, so the two charges share a bit: 2
        // + 16384 = 16386.
        QCOMPARE(client.GetUploadedTypes(), (1u << 1) | (1u << 14));
    }
    QCOMPARE(Tables(), tables);
    QCOMPARE(CSyncTestDevice::DictationFiles(), dictationLeft);
    // The worker opened no box; only a malformed reply reaches the status view's box.
    QCOMPARE(boxes.Messages().size(), 0);
    QCOMPARE(view.m_boxes,
             script.startsWith(u"malformed") ? QStringList{CSyncResponse::ParseErrorText()} : QStringList());
    // The row with E_INVALIDARG is left out of both branches, so nothing is asserted about its
    // pictures.
    if (result == S_OK) {
        QCOMPARE(view.m_bitmaps.last(), CSyncClient::IDB_RESULT_SUCCESS);
        QCOMPARE(view.m_progress.last(), 100);
    } else if (result == E_FAIL) {
        QCOMPARE(view.m_bitmaps.last(), CSyncClient::IDB_RESULT_ERROR);
    }
}

// AES is chosen but no key is stored. The run has to fail before it opens a connection rather than
// fall back to plain text. ThreadProc is called directly on the test's thread, as there is no
// server answer to wait for.
void TestSyncClient::encryptionWithoutKeySendsNothing()
{
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    CTestPeer& peer = device.StartPeer();
    CPreferences preferences;
    preferences.SetAes(1);
    CSyncSocket socket;
    CSyncClient client(&preferences);
    client.SetServer(u"127.0.0.1"_s);
    client.SetPort(QString::number(peer.Port()));
    client.SetLastSyncTime(CSyncTestDevice::kLastSync);
    client.SetSocket(&socket);
    client.Prepare();
    QCOMPARE(CSyncClient::ThreadProc(&client), 1);
    QCOMPARE(client.GetResult(), E_FAIL);
    const QStringList messages = client.GetMessages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.first().contains(u"SyncKey"_s) && messages.first().contains(u"Nothing was sent"_s),
             qPrintable(messages.first()));
    QCOMPARE(messages.last(), u"Connection failed"_s);
    QVERIFY(!socket.IsOpen());
    // Gives the server time to record anything that might have been sent; an immediate look could
    // find the transcript empty merely because it was too early.
    QTest::qWait(50);
    QVERIFY(peer.Transcript().isEmpty());
    QCOMPARE(Tables(), kBefore);
}

void TestSyncClient::oversizedReplyFailsTheRun()
{
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    // Set before the client exists, so the limit is in place for its run. The flood of 100,000
    // bytes queued below is far beyond it.
    QVERIFY(CSyncTestDevice::SetDword(u"MaxMessageBytes"_s, 4096));
    CTestPeer& peer = device.StartPeer();
    peer.QueueReply("START_UPLOAD", Reply{{CTestPeer::FloodStep(100000)}, true});
    CPreferences preferences;
    CSyncSocket socket;
    CSyncClient client(&preferences);
    client.SetServer(u"127.0.0.1"_s);
    client.SetPort(QString::number(peer.Port()));
    client.SetLastSyncTime(CSyncTestDevice::kLastSync);
    client.SetSocket(&socket);
    client.Prepare();
    auto worker = std::async(std::launch::async, [&client] { return CSyncClient::ThreadProc(&client); });
    QVERIFY(worker.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    QCOMPARE(client.GetResult(), E_FAIL);
    QCOMPARE(client.GetMessages(),
             (QStringList{u"A reply from the server was larger than 4096 bytes (the MaxMessageBytes setting); the "
                          "connection was closed."_s,
                          u"Cmd failure : Message too long"_s} +
              kExchangeFailed + QStringList{kAbnormal}));
    // The reply broke off the upload, so the time has to stay put; otherwise the next run would
    // pass over the rows not yet sent.
    QCOMPARE(client.GetLastSyncTime(), CSyncTestDevice::kLastSync);
    QCOMPARE(Tables(), kBefore);
}

// Cancel once the server has taken UPLOAD_BINARY: it then reads the file's bytes, and would take a
// LOGOUT for more of them, so the client closes the connection instead of waiting for an answer
// that cannot come. Either way the run ends at once and the file stays.
void TestSyncClient::cancelAfterUploadBinary_data()
{
    QTest::addColumn<bool>("ackHeld"); // the acknowledgement held back; else the file's bytes unread
    QTest::newRow("while its acknowledgement is on its way") << true;
    QTest::newRow("while the file's bytes go out") << false;
}

void TestSyncClient::cancelAfterUploadBinary()
{
    QFETCH(bool, ackHeld);
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    // Far more than the loopback buffers hold, so the bytes wait for the server.
    QVERIFY(CSyncTestDevice::AddDictation(u"a.wav"_s, ackHeld ? 5000 : 32 << 20));
    CTestPeer& peer = device.StartPeer();
    const QByteArray ack = CTestPeer::Ack("UPLOAD_BINARY");
    // The order of the two steps decides what the client is waiting for: with the hold first it
    // waits for the acknowledgement, with the hold second it has the acknowledgement and is
    // writing 33,554,432 bytes that nobody reads.
    peer.QueueReply("UPLOAD_BINARY", ackHeld ? Reply{{CTestPeer::HoldStep(), CTestPeer::SendStep({ack})}, true}
                                             : Reply{{CTestPeer::SendStep({ack}), CTestPeer::HoldStep()}, true});
    CClientRun run(u"127.0.0.1"_s, QString::number(peer.Port()));
    run.Start();
    QVERIFY(WaitForCommand(peer, "UPLOAD_BINARY"));
    if (!ackHeld) {
        QTest::qWait(200); // the client is writing into full buffers
    }
    const auto cancelled = Clock::now();
    run.cancel.Set();
    // Here the acknowledgement arrives just after the cancel, and the client must not start
    // sending the file because of it. In the other case the server stays on hold, so the cancel
    // alone has to end the blocked write.
    if (ackHeld) {
        peer.Release();
    }
    const bool ended = run.Ended(1000);
    const qint64 ms = MsSince(cancelled);
    // Frees the server from its hold before the checks, any of which may leave the function.
    peer.Release();
    QVERIFY2(ended, "the run did not end within a second of the cancel");
    QVERIFY2(ms < 1000, qPrintable(u"%1 ms"_s.arg(ms)));
    QCOMPARE(run.client.GetResult(), E_FAIL);
    QCOMPARE(run.client.GetMessages(), kExchangeFailed);
    QVERIFY(!run.socket.IsOpen());
    QVERIFY(!Received(peer.Transcript()).contains(u"LOGOUT"_s));
    QCOMPARE(CSyncTestDevice::DictationFiles(), QStringList{u"a.wav"_s});
    QCOMPARE(run.client.GetLastSyncTime(), CSyncTestDevice::kLastSync);
    QCOMPARE(Tables(), kBefore);
}

// A server that never answers the connect: Cancel ends the run at once, and the messages name the
// server and the port.
void TestSyncClient::cancelDuringConnect()
{
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    CStuckListener listener;
    QVERIFY(listener.Port() != 0);
    CClientRun run(u"127.0.0.1"_s, listener.PortText());
    run.Start();
    // Proves that the worker really is waiting in the connect; had it already ended, the cancel
    // below would test nothing.
    QVERIFY(!run.Ended(300)); // waiting for the server
    const auto cancelled = Clock::now();
    run.cancel.Set();
    const bool ended = run.Ended(1000);
    const qint64 ms = MsSince(cancelled);
    QVERIFY2(ended && ms < 1000, qPrintable(u"%1 ms"_s.arg(ms)));
    QCOMPARE(run.client.GetResult(), E_FAIL);
    QCOMPARE(run.client.GetMessages(),
             (QStringList{u"TCP/IP connection failure:  : Interrupted system call"_s,
                          u"Server \"127.0.0.1\", port \"%1\": connecting was cancelled."_s.arg(listener.Port()),
                          u"Connection failed"_s}));
    QVERIFY(!run.cancel.IsSet()); // the request was answered
    QCOMPARE(run.view.m_bitmaps.last(), CSyncClient::IDB_RESULT_ERROR);
}

// Cancel while the server answers nothing at all: the cancel is used up by the wait for
// START_UPLOAD, and the wait for LOGOUT's answer then ends on its own.
void TestSyncClient::cancelWithSilentServer()
{
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    CTestPeer& peer = device.StartPeer();
    // The hold is released after the time has been taken, so no answer from the server can help
    // the run to end.
    peer.QueueReply("START_UPLOAD", Reply{{CTestPeer::HoldStep()}, true});
    CClientRun run(u"127.0.0.1"_s, QString::number(peer.Port()));
    run.Start();
    QVERIFY(WaitForCommand(peer, "START_UPLOAD"));
    const auto cancelled = Clock::now();
    run.cancel.Set();
    // Waits longer than the 3 seconds allowed below, so that a run that is slightly too slow still
    // ends and its duration appears in the failure text.
    const bool ended = run.Ended(4000);
    const qint64 ms = MsSince(cancelled);
    peer.Release();
    QVERIFY2(ended && ms < 3000, qPrintable(u"%1 ms"_s.arg(ms)));
    QCOMPARE(run.client.GetResult(), E_FAIL);
    const QStringList messages = run.client.GetMessages();
    QCOMPARE(messages.size(), 3);
    // The rest of this line is left open; just the two lines after it are fixed.
    QVERIFY2(messages.first().startsWith(u"Cmd failure : "_s), qPrintable(messages.first()));
    QCOMPARE(messages.mid(1), kExchangeFailed);
    QCOMPARE(run.client.GetLastSyncTime(), CSyncTestDevice::kLastSync);
}

// The connect's own line stays; the next says which server and port, and what is wrong with them.
void TestSyncClient::connectFailureNamesServerAndPort_data()
{
    // The messages are those before the closing "Connection failed", which the test appends
    // itself. In the "refused" row the %1 stands for the port, known only at run time.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port"); // "refused": a port on which nothing listens
    QTest::addColumn<QStringList>("messages");
    const QString portRule = u"the port must be a number from 1 to 65535."_s;
    QTest::newRow("port abc") << u"127.0.0.1"_s << u"abc"_s
                              << QStringList{u"TCP/IP connection failure:  : Invalid argument"_s,
                                             u"Server \"127.0.0.1\", port \"abc\": "_s + portRule};
    QTest::newRow("no port") << u"127.0.0.1"_s << QString()
                             << QStringList{u"TCP/IP connection failure:  : Invalid argument"_s,
                                            u"Server \"127.0.0.1\", port \"\": "_s + portRule};
    QTest::newRow("port beyond 65535") << u"localhost"_s << u"70000"_s
                                       << QStringList{u"TCP/IP connection failure:  : Invalid argument"_s,
                                                      u"Server \"localhost\", port \"70000\": "_s + portRule};
    QTest::newRow("nothing listens")
        << u"127.0.0.1"_s << u"refused"_s
        << QStringList{u"TCP/IP connection failure:  : Connection refused"_s,
                       u"Server \"127.0.0.1\", port \"%1\": nothing accepts connections on that port; is the service "
                       "running?"_s};
}

void TestSyncClient::connectFailureNamesServerAndPort()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QStringList, messages);
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    // Bound without listening and kept, so nothing else takes the port meanwhile.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is 0, so the system picks a free one, and getsockname() reads back
    // which. As the socket never listens, a connection to that port is refused.
    QCOMPARE(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Puts the real port into both the setting and the expected text. ntohs is needed because the
    // address holds it in network byte order.
    if (port == u"refused"_s) {
        port = QString::number(ntohs(address.sin_port));
        messages.last() = messages.last().arg(port);
    }
    CClientRun run(server, port);
    run.Start();
    const bool ended = run.Ended(5000);
    ::close(holder);
    QVERIFY(ended);
    QCOMPARE(run.client.GetResult(), E_FAIL);
    QCOMPARE(run.client.GetMessages(), messages + QStringList{u"Connection failed"_s});
}

// A server flooding the client in answer to START_UPLOAD: malformed messages give one box for the
// command, which they fail; messages that are no reply give one line however many come; past the
// queue's bound the connection is abandoned. Either way the run ends.
void TestSyncClient::flood_data()
{
    // Both kinds of message come in a number below the queue's bound of 4096 and in one far above
    // it.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("count");
    QTest::newRow("2,000 empty messages") << QByteArray() << 2000;
    QTest::newRow("400,000 empty messages") << QByteArray() << 400000;
    QTest::newRow("2,000 unrecognised messages") << QByteArray("<OTHER/>") << 2000;
    QTest::newRow("400,000 unrecognised messages") << QByteArray("<OTHER/>") << 400000;
}

void TestSyncClient::flood()
{
    QFETCH(QByteArray, message);
    QFETCH(int, count);
    CRecordingMessageSink boxes;
    const CScopedMessageSink scopedBoxes(&boxes);
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    CTestPeer& peer = device.StartPeer();
    // A zero byte ends a message, so an empty message is a lone zero byte. "<OTHER/>" takes 9
    // bytes with it, which makes 400,000 of them 3,600,000 bytes.
    const QByteArray one = message + '\0';
    peer.QueueReply(
        "START_UPLOAD",
        Reply{{CTestPeer::RawStep(one.repeated(count)), CTestPeer::SendStep({CTestPeer::Ack("START_UPLOAD")})}, true});
    CClientRun run(u"127.0.0.1"_s, QString::number(peer.Port()));
    run.Start();
    QVERIFY2(run.Ended(60000), "the run did not end");
    const QStringList messages = run.client.GetMessages();
    QCOMPARE(boxes.Messages().size(), 0);
    const bool malformed = message.isEmpty();
    QCOMPARE(run.view.m_boxes, malformed ? QStringList{CSyncResponse::ParseErrorText()} : QStringList());
    // The warning is given once for the command, not once per message: 2,000 unrecognised messages
    // still give a single line.
    QCOMPARE(run.Count(kNotRecognized), malformed ? 0 : 1);
    if (malformed) {
        // The first message fails START_UPLOAD: the rest is never read.
        QCOMPARE(run.client.GetResult(), E_FAIL);
        QCOMPARE(messages.mid(0, 2), kExchangeFailed);
        // Whether the client also notices a lost connection depends on how much of the flood is
        // still coming in, so both endings are accepted.
        QVERIFY(messages.size() == 2 || (messages.size() == 3 && messages.last() == kAbnormal));
    } else if (run.client.GetResult() == S_OK) {
        // Read as fast as it came: the acknowledgement after the flood is taken.
        QCOMPARE(messages, QStringList{kNotRecognized});
    } else {
        // The queue filled up.
        QCOMPARE(count, 400000);
        // 2,000 messages stay below the bound of 4096, so only the large flood may end here. It
        // need not: a client that reads quickly enough takes the branch above.
        QCOMPARE(messages,
                 (QStringList{kNotRecognized,
                              u"The server sent more than 4096 messages (or %1 bytes) without waiting for the program; "
                              "the connection was closed."_s.arg(2ull * pellix::settings::kDefaultMaxMessageBytes),
                              u"Cmd failure : No buffer space available"_s} +
                  kExchangeFailed + QStringList{kAbnormal}));
    }
}

// A row that cannot be read once rows have gone out (here a damaged page of the file) fails the
// upload as a failed selection does: no further row, no dictation file and no FINISH_UPLOAD, so the
// server keeps nothing of this upload; every local record stays and the last synchronisation time
// is kept, so the next synchronisation sends every row again.
void TestSyncClient::unreadableRowFailsTheUpload_data()
{
    QTest::addColumn<int>("unreadable"); // which of the new patients cannot be read
    QTest::addColumn<int>("rowsSent");
    // The fixture's patient comes first.
    QTest::newRow("before any row went out") << 0 << 0;
    // Patient NEW-3 is the unreadable one; ACC-1, NEW-1 and NEW-2 come before it, which makes
    // three rows sent.
    QTest::newRow("the fourth of six rows") << 3 << 3;
}

void TestSyncClient::unreadableRowFailsTheUpload()
{
    QFETCH(int, unreadable);
    QFETCH(int, rowsSent);
    CSyncTestDevice device;
    QVERIFY(device.SeedDatabase());
    QVERIFY(CSyncTestDevice::AddDictation(u"a.wav"_s, 5000));
    int damaged = 0;
    if (unreadable == 0) {
        // The first patient's row: the cursor fails before START_UPLOAD.
        QCOMPARE(SavePatients(5, 0), 0);
        // Reading the table starts at its root page, so with that page damaged not even the first
        // row can be reached.
        damaged = CRawDatabase().Value("SELECT rootpage FROM sqlite_master WHERE name = 'Patient'").toInt();
    } else {
        damaged = SavePatients(5, unreadable);
    }
    // A connection that stays open may answer from pages it holds in memory. Dropping the cached
    // managers before the damage makes the client read the file itself.
    FreeDataManagerCache();
    // Rules out the -1 of a failed save and the 0 of no long row, and also page 1, which holds
    // SQLite's file header and schema.
    QVERIFY(damaged > 1);
    QVERIFY(DamageDatabasePage(damaged));
    if (unreadable != 0) {
        // Only that patient's row is unreadable.
        const CRawDatabase raw;
        const QStringList others =
            raw.Rows(qPrintable(u"SELECT * FROM Patient WHERE PATIENT_ACCT_NV <> 'NEW-%1'"_s.arg(unreadable)));
        QCOMPARE(others.size(), 5);
        QVERIFY2(!others.last().startsWith(u"ERROR: "_s), qPrintable(others.last()));
        // LASTMODIFIED is stored after the long text, so reading it has to follow the damaged
        // page, while the account in the condition is still found.
        const QStringList row = raw.Rows(
            qPrintable(u"SELECT LASTMODIFIED FROM Patient WHERE PATIENT_ACCT_NV = 'NEW-%1'"_s.arg(unreadable)));
        QVERIFY2(row.size() == 1 && row.first().startsWith(u"ERROR: "_s), qPrintable(row.join(u' ')));
    }

    CTestPeer& peer = device.StartPeer();
    CClientRun run(u"127.0.0.1"_s, QString::number(peer.Port()));
    run.Start();
    QVERIFY2(run.Ended(20000), "the run did not end");
    QVERIFY(WaitForConnectionEnd(peer));
    QCOMPARE(run.client.GetResult(), E_FAIL);
    QCOMPARE(run.client.GetMessages(), kExchangeFailed);
    // For 0 rows Expand() drops UPLOAD_DELTA altogether. LOGOUT is still expected, since the
    // failure is a local one and the connection is intact.
    QCOMPARE(Received(peer.Transcript()), Expand(u"HELLO,LOGIN,START_UPLOAD,UPLOAD_DELTA*%1,LOGOUT"_s.arg(rowsSent)));
    QStringList accounts;
    for (const Entry& entry : peer.Transcript()) {
        if (entry.name == "UPLOAD_DELTA") {
            accounts << entry.attributes.value(u"PATIENT_ACCT_NV"_s);
        }
    }
    // The rows go out in the order of the saves. mid(0, 0) gives an empty list for the case
    // without uploads.
    QCOMPARE(accounts, (QStringList{u"ACC-1"_s, u"NEW-1"_s, u"NEW-2"_s}.mid(0, rowsSent)));
    QCOMPARE(run.client.GetLastSyncTime(), CSyncTestDevice::kLastSync);
    QCOMPARE(CSyncTestDevice::DictationFiles(), QStringList{u"a.wav"_s});
    QCOMPARE(run.view.m_bitmaps.last(), CSyncClient::IDB_RESULT_ERROR);
    FreeDataManagerCache();
    const CRawDatabase raw;
    // One visit from the fixture and five from SavePatients(). Patient is not counted, as its own
    // root page may be the damaged one.
    QCOMPARE(raw.Value("SELECT COUNT(*) FROM Visit"), u"6"_s);
    QCOMPARE(raw.Value("SELECT COUNT(*) FROM CHARGEHDR"), u"2"_s);
}

// The tests need an event loop but no display, so this main function creates a QCoreApplication.
// The include after it supplies the meta-object code for the Q_OBJECT class defined in this source
// file.
QTEST_GUILESS_MAIN(TestSyncClient)
#include "tst_syncclient.moc"
