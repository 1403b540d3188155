// Times loading one category of 10,000 codes and finding ICD-9 codes by their texts among 20,000,
// through the data manager, without the text indexes (a file of an older build before its next open)
// and with them, beside plain SQLite running the program's own statements on the same file (texts as
// UTF-8), in interleaved runs; medians. Exits non-zero when FindCode is past its target.
#include "database/SqlCeDataManager.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "platform/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Ids are laid out so the two code sets never meet: the category row is 1, its codes are 2 to
// 10,001, the category's exclusive upper bound is 10,002, and the ICD-9 codes run from 20,001 to
// 40,000. Raising kCategoryCodes to 20,000 or more would run into kFirstIcd.
constexpr int kCategoryCodes = 10000;
constexpr int kIcdCodes = 20000;
constexpr int kFirstIcd = 20001;
constexpr int kIndexedLookups = 2000;
// Kept far below kIndexedLookups because without a text index a lookup has to search through the
// table's rows.
constexpr int kScanLookups = 30;

// Parameter indexes count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed
// because utf8 is destroyed on return, before the statement is stepped.
void Bind(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Gives each n below kIcdCodes a text of its own: 0 becomes 100.00, 12,345 becomes 223.45 and
// 19,999 becomes 299.99. The zero padding keeps 5 (100.05) apart from 50 (100.50).
QString IcdCode(int n)
{
    return QStringLiteral("%1.%2").arg(100 + n / 100).arg(n % 100, 2, 10, QLatin1Char('0'));
}

QString IcdDescription(int n)
{
    return QStringLiteral("Diagnosis description number %1").arg(n);
}

// Category 1 with codes 2 to 10,001, then the ICD-9 codes; row 1's PREVIOUSRECORD bounds the category.
bool FillCodes()
{
    // The file and its CODE table must exist already, since SQLITE_OPEN_READWRITE alone does not
    // create a file; main therefore constructs a data manager first.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(CSqlCeDataManager::DatabasePath()).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    // The key has to be set before the first statement touches the file, or SQLCipher cannot read
    // its pages.
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO CODE VALUES (?,?,-1,?,?,?,0,'2004-01-01 00:00:00','2004-01-01 00:00:00','A')",
                       -1, &insert, nullptr);
    // One transaction around all 30,001 inserts avoids a commit for each row.
    bool ok = insert != nullptr && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Once ok is false, later calls still bind and reset but no longer step, so the first failure
    // is kept to the end. The reset lets the next call bind new values.
    auto add = [&](int id, int previous, int type, const QString& string1, const QString& string2) {
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_int(insert, 2, previous);
        sqlite3_bind_int(insert, 3, type);
        Bind(insert, 4, string1);
        Bind(insert, 5, string2);
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    };
    add(1, kCategoryCodes + 2, 0, QStringLiteral("CAT"), QStringLiteral("Large category"));
    for (int id = 2; id < kCategoryCodes + 2; ++id) {
        add(id, -1, 2, QStringLiteral("C%1").arg(id), QStringLiteral("Procedure %1").arg(id));
    }
    for (int n = 0; n < kIcdCodes; ++n) {
        add(kFirstIcd + n, -1, 4, IcdCode(n), IcdDescription(n));
    }
    // COMMIT stands on the left of && so that it runs even when an insert has failed; the earlier
    // failure still makes the result false.
    ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    return ok;
}

constexpr int kRuns = 7;

// Takes a copy, so the caller's order is untouched. The list must not be empty; with an odd count
// the result is the true middle, index 3 of 7 or index 1 of 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Medians of `runs` rounds, each running ours and then the plain side, so both meet the same load.
std::pair<double, double> Interleaved(const std::function<void()>& ours, const std::function<void()>& plain, int runs)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(Milliseconds(ours));
        b.push_back(Milliseconds(plain));
    }
    return {Median(a), Median(b)};
}

// Loads the categories, opens category 1 and loads its codes; the count of codes loaded.
int LoadCategory(CSqlCeDataManager& manager)
{
    CCodeMap categories;
    manager.LoadByKind(categories, KindCategory, -1, -1);
    categories.SetCurrent(categories.Lookup(1));
    CCodeMap codes;
    codes.SetParent(&categories);
    // A failed load gives -1, which can never equal kCategoryCodes, so main reports it as a
    // failure.
    return FAILED(manager.LoadByKind(codes, KindCode, -1, -1)) ? -1 : codes.GetCount();
}

// Looks `count` ICD-9 codes up by their texts, spread over the table; the number found.
int FindByTexts(CSqlCeDataManager& manager, int count)
{
    int found = 0;
    for (int i = 0; i < count; ++i) {
        // Stepping by 7919, which shares no factor with 20,000, visits rows far apart and repeats
        // none within 20,000 lookups: 0, 7919, 15,838, then 23,757 wrapped to 3757.
        // PlainFindByTexts uses the same sequence, so both sides look up the same codes.
        const int n = int((long long)(i)*7919 % kIcdCodes);
        FindCodeArgs args{IcdCode(n), IcdDescription(n), qint16(KindCode)};
        std::shared_ptr<CCode> code;
        // A hit counts only when the id is the one FillCodes gave this text, so finding some other
        // row does not pass.
        if (manager.FindCode(args, code) == S_OK && code->GetCodeId() == kFirstIcd + n) {
            ++found;
        }
    }
    return found;
}

// The plain program's reads, in the program's own statements: the categories, then the category's
// codes, every column, texts as stored (UTF-8).
int PlainLoadCategory(sqlite3* db)
{
    int rows = 0;
    // The unary plus in +TYPE keeps SQLite from using an index on TYPE for that condition, leaving
    // the ID range to drive the search.
    for (const char* sql :
         {"SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE WHERE TYPE < 2 ORDER BY ID ASC",
          "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE WHERE +TYPE = 2 AND ID < ? AND ID > ? "
          "ORDER BY ID ASC"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // Both statements get these bindings. The first has no parameters, so there the calls only
        // return an error that is ignored; in the second they select ids 2 to 10,001.
        sqlite3_bind_int(stmt, 1, kCategoryCodes + 2);
        sqlite3_bind_int(stmt, 2, 1);
        // Being volatile, the sum forces the column reads and text conversions to happen although
        // nobody uses it.
        volatile long long sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < 4; ++i) {
                sink = sink + sqlite3_column_int(stmt, i);
            }
            for (int i = 4; i < 6; ++i) {
                // The text is fetched before its byte count, so that sqlite3_column_bytes reports
                // the length of the UTF-8 form.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                sink = sink + QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)).size();
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    // Leaves out the category row that the first statement returns: 10,001 rows read give 10,000
    // codes.
    return rows - 1;
}

// FindCode's statement, prepared once and bound again for every lookup, as a plain program would.
int PlainFindByTexts(sqlite3* db, int count)
{
    // Prepared inside the call, so its plan follows the indexes present at that moment: none on
    // the texts in main's first measurement, the rebuilt ones in the last.
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE WHERE STRING1 = ? AND "
                       "STRING2 = ? ORDER BY STRING1, STRING2, rowid LIMIT 1",
                       -1, &stmt, nullptr);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const int n = int((long long)(i)*7919 % kIcdCodes);
        Bind(stmt, 1, IcdCode(n));
        Bind(stmt, 2, IcdDescription(n));
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == kFirstIcd + n) {
            volatile long long sink = 0;
            for (int c = 1; c < 4; ++c) {
                sink = sink + sqlite3_column_int(stmt, c);
            }
            for (int c = 4; c < 6; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                sink = sink + QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)).size();
            }
            ++found;
        }
        // A statement that has returned a row must be reset before it can be bound again in the
        // next round.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return found;
}

// The caller owns the connection and closes it. SQLCipher derives the key at the first access to
// the file, not here, so that cost falls on the first statement run.
sqlite3* OpenRaw()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(CSqlCeDataManager::DatabasePath()).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    return db;
}

QString Ms(double value)
{
    return QString::number(value, 'f', 3);
}

QString Ratio(double ours, double plain)
{
    return QStringLiteral(", plain ") + Ms(plain) + QStringLiteral(" ms, ratio ") +
           QString::number(ours / plain, 'f', 2);
}

} // namespace

int main()
{
    QTextStream out(stdout);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir root(base + QStringLiteral("/pellix-bench-XXXXXX"));
    // Must be set before the first data manager or DatabasePath call, so that the database is made
    // in the temporary folder.
    qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());

    bool ok = true;
    {
        // The block ends this manager's life before the second one is constructed, which is what
        // makes the later open a fresh one. Its constructor also has to precede FillCodes, which
        // needs the table.
        CSqlCeDataManager fresh;
        if (!fresh.IsOpen() || !FillCodes()) {
            out << "the database could not be filled\n";
            return 1;
        }
        // The indexes are dropped after filling, through a separate connection, while fresh stays
        // open for its lookups.
        sqlite3* raw = OpenRaw();
        sqlite3_exec(raw,
                     "DROP INDEX IX_CODE_STRING1; DROP INDEX IX_CODE_STRING1_STRING2; DROP INDEX IX_CODE_TYPE; "
                     "DROP INDEX IX_CODE_ID_TYPE",
                     nullptr, nullptr, nullptr);
        int scanFound = 0;
        // Each side does 30 lookups in a round, and the median round is divided by 30 for the time
        // per lookup.
        const auto [scan, plainScan] = Interleaved([&] { scanFound = FindByTexts(fresh, kScanLookups); },
                                                   [&] { PlainFindByTexts(raw, kScanLookups); }, 3);
        sqlite3_close_v2(raw);
        out << "find by texts, no text index: " << Ms(scan / kScanLookups) << " ms per lookup over " << kIcdCodes
            << " ICD-9 codes (" << scanFound << "/" << kScanLookups << " found)"
            << Ratio(scan / kScanLookups, plainScan / kScanLookups) << "\n";
        ok = ok && scanFound == kScanLookups;
    }

    // Reopening builds the missing indexes.
    CSqlCeDataManager manager;
    sqlite3* raw = OpenRaw();
    int loaded = 0;
    // Every round overwrites loaded, so the check at the end sees the last round's count.
    const auto [load, plainLoad] =
        Interleaved([&] { loaded = LoadCategory(manager); }, [&] { PlainLoadCategory(raw); }, kRuns);
    out << "load a category: " << Ms(load) << " ms for " << loaded << " codes" << Ratio(load, plainLoad) << "\n";
    int indexedFound = 0;
    const auto [indexed, plainIndexed] = Interleaved([&] { indexedFound = FindByTexts(manager, kIndexedLookups); },
                                                     [&] { PlainFindByTexts(raw, kIndexedLookups); }, kRuns);
    sqlite3_close_v2(raw);
    // Both medians cover the same 2000 lookups, so their ratio equals the ratio per lookup: 24 ms
    // against 20 ms gives 1.20, which still holds.
    const double findRatio = indexed / plainIndexed;
    out << "FindCode with the indexes: " << Ms(indexed / kIndexedLookups) << " ms per lookup over " << kIcdCodes
        << " ICD-9 codes (" << indexedFound << "/" << kIndexedLookups << " found)"
        << Ratio(indexed / kIndexedLookups, plainIndexed / kIndexedLookups) << " (target: ratio at most 1.20) "
        << (findRatio <= 1.2 ? "holds" : "MISSED") << "\n";
    out << "medians of " << kRuns << " interleaved runs (3 without the indexes)\n";
    ok = ok && loaded == kCategoryCodes && indexedFound == kIndexedLookups;
    // Wrong counts fail the run as well as a missed ratio; the category load and the unindexed
    // lookups have no time limit and are only reported.
    return ok && findRatio <= 1.2 ? 0 : 1;
}
