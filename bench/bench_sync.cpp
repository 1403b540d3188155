// Uploads 10,000 changed patient rows to the test server over loopback with the synchronisation
// client (select the rows, frame each UPLOAD_DELTA, wait for and read each acknowledgement). The
// protocol waits for each row's reply, so the limit is one round trip per row: the same socket in the
// same run first sends the same command 2,000 times, taking each reply off the queue without reading
// it, and that round trip gives the limit. Prints both rates, their ratio (target: at least 0.9, exits
// non-zero below it) and where the resident memory goes. The selection of the rows is also timed
// alone against a plain SQLCipher select of the same rows into the same text.
#include "TestPeer.h"

#include "database/DataManagerCreator.h"
#include "database/SqlCeDataManager.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "platform/Settings.h"
#include "sync/SyncClient.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Seed stores this many patients, SelectUploadRows must return exactly as many, and the rates and
// per-row times divide by it.
constexpr int kRows = 10000;
constexpr int kRoundTrips = 2000;
constexpr int kRuns = 5;
constexpr int kSelectRuns = 5;
// The same instant as kSinceText, and the two must change together: main rejects a run whose two
// selections differ. Seed stamps patients 2004-03-02 12:00:00, after it, and visits 2000-01-01,
// before it.
const COleDateTime kSince(2004, 3, 1, 0, 0, 0);
constexpr char kSinceText[] = "2004-03-01 00:00:00";
// The changed-patient cursor's text, as the program runs it.
constexpr char kPatientSql[] =
    "SELECT PATIENT_ID,PATIENT_ACCT_NV,LAST_NAME_NV,FIRST_NAME_NV,DOB_DT,GENDER_TI,PATIENT_PMSH_FIELD,PHONE_NV,"
    "ALLERGIES_NV,PHYSICIAN_NAME_NV,PATIENT_PCPID_FIELD,FLAG_BT,PATIENT_VISIT_UNIQUE_ID,CHARGING_PHYSICIAN_NAME_NV,"
    "VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS FROM PATIENT "
    "WHERE (LASTMODIFIED > ? OR VOLATILE = 1) AND RECORDSTATUS IN ('A','D')";

bool Seed()
{
    // One transaction spans all the saves and the two updates, so the rows are not committed one
    // at a time. It is closed by the COMMIT in the last return, which an earlier failure never
    // reaches.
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
        // The list takes ownership of the visit; the pointer it returns is used to make that visit
        // current before the patient is saved.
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
        // A short write counts as a failure, like a failed wait or lock. When the whole condition
        // passes, the queue is left locked for the pop below.
        if (socket.WriteComm(command.constData(), static_cast<int>(command.size()), -1) != command.size() ||
            socket.WaitForReceive(-1) != SocketWait::Received || !socket.LockQueue(-1)) {
            // No elapsed time is negative, so main can tell this from a measurement.
            return -1;
        }
        socket.PopMessage();
        socket.UnlockQueue();
    }
    // Seconds for the whole loop; main divides by kRoundTrips to get one trip.
    return timer.nsecsElapsed() / 1e9;
}

// The plain side of the selection: the same query on a connection of its own, each row rendered as
// the program renders it (" NAME=\"value\" " per non-empty value; INT digits, BIT -1 or 0, text
// escaped, DATETIME as an OLE day number of 15 significant digits), written directly with Qt and the
// standard library. The key is derived before the clock starts, as the program's open does.
struct PlainSelect
{
    // Owned by this struct. Null means that opening or keying failed, and Run then returns false.
    sqlite3* db = nullptr;
    PlainSelect()
    {
        const QByteArray path = QFile::encodeName(CSqlCeDataManager::DatabasePath());
        const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
        // The order matters: the key has to be set before the first statement. Setting it does not
        // read the file, so the count over sqlite_master is what derives the key and shows whether
        // it fits.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK ||
            sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // A failed open can still leave a handle that needs closing. Clearing it afterwards
            // keeps the destructor from closing it twice; closing null does nothing.
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~PlainSelect() { sqlite3_close(db); }

    // Appends to out. The value stands between double quotes, so an apostrophe may pass as it is.
    // Line ends and tabs become character references because an XML reader would otherwise turn
    // them into spaces inside an attribute.
    static void Escaped(QString& out, QStringView text)
    {
        for (const QChar c : text) {
            switch (c.unicode()) {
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
            case u'\r':
                out += u"&#13;";
                break;
            case u'\n':
                out += u"&#10;";
                break;
            case u'\t':
                out += u"&#9;";
                break;
            default:
                out += c;
            }
        }
    }

    // "YYYY-MM-DD hh:mm:ss" as days since 1899-12-30; the null date and anything else 0.
    static void DayNumber(QString& out, std::string_view text)
    {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
        // Reads n characters at a fixed position. The length test comes first, so a text that is
        // too short gives false instead of a read past its end; a date without a time therefore
        // ends up as 0.
        const auto num = [&text](std::size_t at, std::size_t n, int& v) {
            return at + n <= text.size() &&
                   std::from_chars(text.data() + at, text.data() + at + n, v).ec == std::errc();
        };
        double day = 0;
        if (num(0, 4, y) && num(5, 2, mo) && num(8, 2, d) && num(11, 2, h) && num(14, 2, mi) && num(17, 2, sec) &&
            !(y == 1899 && mo == 12 && d == 30)) {
            using namespace std::chrono;
            // 2004-03-02 12:00:00 is 38048 whole days plus 43200 / 86400.0, so 38048.5. The
            // divisor is a double, as integer division would drop the time of day.
            const auto days = sys_days(year(y) / mo / d) - sys_days(year(1899) / 12 / 30);
            day = double(days.count()) + (h * 3600 + mi * 60 + sec) / 86400.0;
        }
        char digits[64];
        char* end = digits;
        // Zero is written directly because its logarithm is minus infinity and gives no digit
        // count.
        if (day == 0) {
            *end++ = '0';
        } else {
            // Decimals are what is left of 15 digits after the integer part: 38048.5 has a
            // logarithm of about 4.58, so 5 integer digits and 10 decimals, written as
            // 38048.5000000000 and trimmed below to 38048.5.
            const int decimals = std::max(0, 15 - (int(std::floor(std::log10(std::fabs(day)))) + 1));
            end = std::to_chars(digits, digits + sizeof digits, day, std::chars_format::fixed, decimals).ptr;
            // Zeros are cut only behind a decimal point, which also stops the loop; without this
            // test a whole number such as 38050 would lose its last digit. The point itself goes
            // when nothing follows it, so midnight gives 38048.
            if (std::find(digits, end, '.') != end) {
                while (end[-1] == '0') {
                    --end;
                }
                if (end[-1] == '.') {
                    --end;
                }
            }
        }
        // to_chars writes no terminating null, so the length comes from end.
        out += QLatin1StringView(digits, end - digits);
    }

    // Appends the rendered rows to rows. True means the cursor was read to its end; a failure
    // midway returns false with the rows read so far still in the list.
    bool Run(QStringList& rows) const
    {
        sqlite3_stmt* statement = nullptr;
        if (db == nullptr || sqlite3_prepare_v2(db, kPatientSql, -1, &statement, nullptr) != SQLITE_OK) {
            return false;
        }
        // Parameters count from 1, columns from 0. SQLITE_STATIC spares a copy, which is fine
        // because the text is a constant that outlives the statement.
        sqlite3_bind_text(statement, 1, kSinceText, -1, SQLITE_STATIC);
        const int count = sqlite3_column_count(statement);
        QStringList names;
        QList<QByteArray> types;
        for (int i = 0; i < count; ++i) {
            names << QString::fromUtf8(sqlite3_column_name(statement, i));
            // The type declared in the table decides the rendering, not the type of the stored
            // value. It is the same for all rows, so it is read once before the loop.
            types << QByteArray(sqlite3_column_decltype(statement, i));
        }
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            QString row;
            row.reserve(256);
            for (int i = 0; i < count; ++i) {
                if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                    continue;
                }
                // The text is fetched before its length: the call may convert the value to UTF-8,
                // and the byte count must be that of the converted text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                const int bytes = sqlite3_column_bytes(statement, i);
                const bool number = types[i] == "INT" || types[i] == "BIT" || types[i] == "DATETIME";
                // An empty text is left out like a null, but a numeric or date column that is not
                // null is written even when its text is empty.
                if (!number && bytes == 0) {
                    continue;
                }
                row += u' ';
                row += names[i];
                row += u"=\"";
                if (types[i] == "INT") {
                    row += QString::number(sqlite3_column_int(statement, i));
                } else if (types[i] == "BIT") {
                    row += sqlite3_column_int(statement, i) != 0 ? u"-1" : u"0";
                } else if (types[i] == "DATETIME") {
                    DayNumber(row, std::string_view(text, std::size_t(bytes)));
                } else {
                    Escaped(row, QString::fromUtf8(text, bytes));
                }
                // With the leading space above, two spaces separate neighbouring attributes. main
                // compares whole rows as strings, so the spacing has to match the program's.
                row += u"\" ";
            }
            rows << row;
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    }
};

// Takes a copy, so the caller's order is kept. The list must not be empty; of five values it gives
// the third smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The field name includes its colon. From a line such as "VmRSS:   5120 kB" the name is cut off,
// the rest trimmed, and the first word gives 5120. Returns -1 when the file or the field is not
// there.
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

// Seeds the database, connects one socket to the test server, times the selection and frames a
// sample command, then measures uploads between round trips on that same socket. Exit code 1
// stands both for a failed step and for a missed target.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    // Set before Seed opens the database. The folder is removed when root goes out of scope at the
    // end of main.
    qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
    RegisterSqlCeDataManagerCreator();
    if (!Seed()) {
        std::fprintf(stderr, "could not build the database\n");
        return 1;
    }

    // Taken before the server exists, so the later figures include what its transcript holds.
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

    // A representative row: the first the cursor gives. The program's selection and the plain one,
    // interleaved, each on a connection of its own opened before the clock starts.
    QByteArray command;
    // Declared outside the block, like command, because both are used after it. The block frees
    // the selected rows before the uploads start.
    double selectSeconds = 0;
    {
        std::vector<double> program;
        std::vector<double> plain;
        UploadRowArray rows;
        for (int run = 0; run < kSelectRuns; ++run) {
            CSqlCeDataManager manager;
            UploadRowsArgs args;
            // The number of the patient cursor: the same 1 goes to GetCursorName below and is the
            // bit expected from GetUploadedTypes.
            args.cursorType = 1;
            args.since = kSince;
            // Emptied before the clock starts, so freeing the previous run's rows is not timed.
            rows.clear();
            QElapsedTimer select;
            select.start();
            const HRESULT selected = manager.SelectUploadRows(args, rows);
            program.push_back(select.nsecsElapsed() / 1e9);
            if (FAILED(selected) || rows.size() != kRows) {
                std::fprintf(stderr, "the changed rows were not selected\n");
                return 1;
            }
            const PlainSelect plainSelect;
            QStringList plainRows;
            select.restart();
            const bool ran = plainSelect.Run(plainRows);
            plain.push_back(select.nsecsElapsed() / 1e9);
            // The ratio means something only if both sides produced the same text, so any
            // difference in content or order ends the benchmark.
            if (!ran || plainRows != rows) {
                std::fprintf(stderr, "the plain select did not give the program's rows\n");
                return 1;
            }
        }
        selectSeconds = Median(program);
        const double plainSeconds = Median(plain);
        std::printf("selecting the rows (medians of %d interleaved runs): %.3f s, %.1f us a row; a plain SQLCipher "
                    "select of the same rows into the same text %.3f s, %.1f us a row; ratio %.2f\n",
                    kSelectRuns, selectSeconds, selectSeconds / kRows * 1e6, plainSeconds, plainSeconds / kRows * 1e6,
                    selectSeconds / plainSeconds);
        qint64 rowBytes = 0;
        for (const QString& row : rows) {
            // Two bytes for each UTF-16 unit; the string objects themselves are not counted.
            rowBytes += row.size() * 2;
        }
        std::printf("the %lld selected rows hold %lld KiB of text\n", static_cast<long long>(rows.size()),
                    rowBytes / 1024);
        CSyncProtocol protocol;
        // first() needs a row, which the size check in the loop has ensured.
        if (FAILED(protocol.UploadDelta(command, CDataManager::GetCursorName(1), rows.first()))) {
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
        // A new client for each run starts without the messages and uploaded types of the last
        // one. It is prepared before the clock starts, so the time covers Upload alone.
        CSyncClient client(nullptr);
        client.SetSocket(&socket);
        client.SetLastSyncTime(kSince);
        client.Prepare();
        QElapsedTimer timer;
        timer.start();
        const HRESULT hr = client.Upload();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double after = RoundTrips(socket, command, kRoundTrips);
        // Exactly the patient bit must be set. Had another type been sent too, kRows would no
        // longer be the number of rows uploaded.
        if (before < 0 || after < 0 || FAILED(hr) || client.GetUploadedTypes() != (1u << 1)) {
            std::fprintf(stderr, "upload failed: %s\n", qPrintable(client.GetMessages().join(u" / ")));
            return 1;
        }
        // With 0.10 s before and 0.12 s after, the mean 0.11 s over 2000 trips is 55 us. An upload
        // of 0.6 s is then 16667 rows/s against a limit of 18182, a ratio of 0.92.
        const double trip = (before + after) / 2 / kRoundTrips;
        runs.push_back({trip, seconds, (kRows / seconds) / (1.0 / trip)});
    }
    const long afterRuns = ResidentKilobytes();
    // VmHWM is the highest resident size the process has reached, so it also covers the seeding
    // and the selections.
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
    // Sorted after the runs are printed in the order they were measured. Whole runs are sorted by
    // ratio, so the trip and upload times reported for the median belong to one run.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ratio < b.ratio; });
    const Run& median = runs[runs.size() / 2];
    const bool held = median.ratio >= 0.9;
    // The added time is the upload time per row less one trip: 60 us less 55 us gives 5 us.
    std::printf("median of %d runs: ratio to the round-trip limit %.2f (target: at least 0.90) %s; the client adds "
                "%.1f us a row over the round trip (it selects each row while the previous row's reply is on its way; "
                "selecting the rows, measured alone before the runs, took %.1f us a row)\n",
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
