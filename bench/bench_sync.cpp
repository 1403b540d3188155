// Uploads 10,000 changed patient rows to the test server over loopback with the synchronisation
// client (select the rows, frame each UPLOAD_DELTA, wait for and read each acknowledgement). The
// protocol waits for each row's reply, so the limit is one round trip per row: the same socket in the
// same run first sends the same command 2,000 times, taking each reply off the queue without reading
// it, and that round trip gives the limit. Prints both rates, their ratio (target: at least 0.9, exits
// non-zero below it) and where the resident memory goes.
#include "TestPeer.h"

#include "database/DataManagerCreator.h"
#include "database/SqlCeDataManager.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "sync/SyncClient.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRows = 10000;
constexpr int kRoundTrips = 2000;
constexpr int kRuns = 5;
const COleDateTime kSince(2004, 3, 1, 0, 0, 0);

bool Seed()
{
    CSqlCeDataManager manager;
    if (!manager.IsOpen() || FAILED(manager.ExecuteSql("BEGIN"))) {
        return false;
    }
    for (int i = 0; i < kRows; ++i) {
        CPatient patient;
        patient.SetAccount(QStringLiteral("ACC-%1").arg(i));
        patient.SetLastName(QStringLiteral("Lowe"));
        patient.SetFirstName(QStringLiteral("Ada"));
        patient.SetPhone(QStringLiteral("555-0100"));
        patient.SetAllergies(QStringLiteral("Penicillin"));
        auto* visit = patient.GetVisits().AddTail(std::make_unique<CPatientVisit>());
        patient.GetVisits().SetCurrent(visit);
        if (FAILED(manager.SavePatient(patient))) {
            return false;
        }
    }
    // Only the patients are changed rows.
    return SUCCEEDED(manager.ExecuteSql("UPDATE Patient SET VOLATILE = 0, LASTMODIFIED = '2004-03-02 12:00:00'")) &&
           SUCCEEDED(manager.ExecuteSql("UPDATE Visit SET VOLATILE = 0, LASTMODIFIED = '2000-01-01 00:00:00'")) &&
           SUCCEEDED(manager.ExecuteSql("COMMIT"));
}

// Seconds for `count` plain round trips of `command`: write it, wait for a message, take it off.
double RoundTrips(CSyncSocket& socket, const QByteArray& command, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (socket.WriteComm(command.constData(), static_cast<int>(command.size()), -1) != command.size() ||
            socket.WaitForReceive(-1) != SocketWait::Received || !socket.LockQueue(-1)) {
            return -1;
        }
        socket.PopMessage();
        socket.UnlockQueue();
    }
    return timer.nsecsElapsed() / 1e9;
}

long ResidentKilobytes(const char* field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
    RegisterSqlCeDataManagerCreator();
    if (!Seed()) {
        std::fprintf(stderr, "could not build the database\n");
        return 1;
    }

    const long seeded = ResidentKilobytes();
    CTestPeer peer;
    if (!peer.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(peer.ErrorText()));
        return 1;
    }
    CSyncSocket socket;
    if (!socket.Connect(QStringLiteral("127.0.0.1"), QString::number(peer.Port()), AF_INET, SOCK_STREAM) ||
        !socket.StartReceiving()) {
        std::fprintf(stderr, "could not connect\n");
        return 1;
    }

    // A representative row: the first the cursor gives.
    QByteArray command;
    double selectSeconds = 0;
    {
        CSqlCeDataManager manager;
        UploadRowsArgs args;
        args.cursorType = 1;
        args.since = kSince;
        UploadRowArray rows;
        CSyncProtocol protocol;
        QElapsedTimer select;
        select.start();
        const HRESULT selected = manager.SelectUploadRows(args, rows);
        selectSeconds = select.nsecsElapsed() / 1e9;
        std::printf("selecting the rows: %.3f s\n", selectSeconds);
        qint64 rowBytes = 0;
        for (const QString& row : rows) {
            rowBytes += row.size() * 2;
        }
        std::printf("the %lld selected rows hold %lld KiB of text\n", static_cast<long long>(rows.size()),
                    rowBytes / 1024);
        if (FAILED(selected) || rows.size() != kRows ||
            FAILED(protocol.UploadDelta(command, CDataManager::GetCursorName(1), rows.first()))) {
            std::fprintf(stderr, "the changed rows were not selected\n");
            return 1;
        }
    }

    // The machine's load moves the round trip from run to run: each run compares its upload with the
    // round trips measured just before and just after it, and the median run is reported.
    struct Run
    {
        double trip = 0;
        double upload = 0;
        double ratio = 0;
    };
    std::vector<Run> runs;
    for (int run = 0; run < kRuns; ++run) {
        const double before = RoundTrips(socket, command, kRoundTrips);
        CSyncClient client(nullptr);
        client.SetSocket(&socket);
        client.SetLastSyncTime(kSince);
        client.Prepare();
        QElapsedTimer timer;
        timer.start();
        const HRESULT hr = client.Upload();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double after = RoundTrips(socket, command, kRoundTrips);
        if (before < 0 || after < 0 || FAILED(hr) || client.GetUploadedTypes() != (1u << 1)) {
            std::fprintf(stderr, "upload failed: %s\n", qPrintable(client.GetMessages().join(u" / ")));
            return 1;
        }
        const double trip = (before + after) / 2 / kRoundTrips;
        runs.push_back({trip, seconds, (kRows / seconds) / (1.0 / trip)});
    }
    const long afterRuns = ResidentKilobytes();
    const long peak = ResidentKilobytes("VmHWM:");
    const qsizetype entries = peer.Transcript().size();
    qint64 transcriptBytes = 0;
    qint64 attributes = 0;
    qint64 attributeBytes = 0;
    for (const CTestPeer::Entry& entry : peer.Transcript()) {
        transcriptBytes += entry.wire.size() + entry.body.size() + entry.name.size();
        for (auto it = entry.attributes.cbegin(); it != entry.attributes.cend(); ++it) {
            ++attributes;
            attributeBytes += (it.key().size() + it.value().size()) * 2;
        }
    }
    socket.Stop();
    peer.Stop();
    FreeDataManagerCache();
    const long stopped = ResidentKilobytes();

    for (const Run& run : runs) {
        std::printf("round trip %.1f us (limit %.0f rows/s); upload of %d rows %.3f s, %.0f rows/s; ratio %.2f\n",
                    run.trip * 1e6, 1.0 / run.trip, kRows, run.upload, kRows / run.upload, run.ratio);
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ratio < b.ratio; });
    const Run& median = runs[runs.size() / 2];
    const bool held = median.ratio >= 0.9;
    std::printf("median of %d runs: ratio to the round-trip limit %.2f (target: at least 0.90) %s; the client adds "
                "%.1f us a row over the round trip (selecting the rows, measured alone before the runs, took %.1f us a "
                "row)\n",
                kRuns, median.ratio, held ? "holds" : "MISSED", (median.upload / kRows - median.trip) * 1e6,
                selectSeconds / kRows * 1e6);
    std::printf(
        "resident memory: %ld KiB with the database seeded; %ld KiB after the runs, peak %ld KiB; the test "
        "server's transcript keeps every command it got (%lld entries: %lld KiB of wire and body bytes, and %lld "
        "decoded attributes with %lld KiB of UTF-16 text, each in a map node with two strings of its own); "
        "%ld KiB once the server is stopped (the allocator keeps the freed pages)\n",
        seeded, afterRuns, peak, static_cast<long long>(entries), transcriptBytes / 1024,
        static_cast<long long>(attributes), attributeBytes / 1024, stopped);
    return held ? 0 : 1;
}
