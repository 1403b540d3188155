// Times loading one category of 10,000 codes and finding ICD-9 codes by their texts among 20,000,
// through the data manager, without the text indexes (a file of an older build before its next open)
// and with them, beside plain SQLite statements doing the same reads on the same file.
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

namespace {

constexpr int kCategoryCodes = 10000;
constexpr int kIcdCodes = 20000;
constexpr int kFirstIcd = 20001;
constexpr int kIndexedLookups = 2000;
constexpr int kScanLookups = 30;

void Bind(sqlite3_stmt* stmt, int index, const QString& text)
{
    sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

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
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(CSqlCeDataManager::DatabasePath()).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO CODE VALUES (?,?,-1,?,?,?,0,'2004-01-01 00:00:00','2004-01-01 00:00:00','A')",
                       -1, &insert, nullptr);
    bool ok = insert != nullptr && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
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
    ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    return ok;
}

double Milliseconds(const std::function<void()>& work, int runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Loads the categories, opens category 1 and loads its codes; the count of codes loaded.
int LoadCategory(CSqlCeDataManager& manager)
{
    CCodeMap categories;
    manager.LoadByKind(categories, KindCategory, -1, -1);
    categories.SetCurrent(categories.Lookup(1));
    CCodeMap codes;
    codes.SetParent(&categories);
    return FAILED(manager.LoadByKind(codes, KindCode, -1, -1)) ? -1 : codes.GetCount();
}

// Looks `count` ICD-9 codes up by their texts, spread over the table; the number found.
int FindByTexts(CSqlCeDataManager& manager, int count)
{
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const int n = int((long long)(i)*7919 % kIcdCodes);
        FindCodeArgs args{IcdCode(n), IcdDescription(n), qint16(KindCode)};
        std::shared_ptr<CCode> code;
        if (manager.FindCode(args, code) == S_OK && code->GetCodeId() == kFirstIcd + n) {
            ++found;
        }
    }
    return found;
}

// The plain program's reads: the categories, then the category's codes, every column.
int PlainLoadCategory(sqlite3* db)
{
    int rows = 0;
    for (const char* sql :
         {"SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE WHERE TYPE < 2 ORDER BY ID",
          "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE WHERE TYPE = 2 AND ID < "
          "10002 AND ID > 1 ORDER BY ID"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        volatile long long sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < 4; ++i) {
                sink = sink + sqlite3_column_int(stmt, i);
            }
            for (int i = 4; i < 6; ++i) {
                const void* text = sqlite3_column_text16(stmt, i);
                sink = sink + QString(static_cast<const QChar*>(text), sqlite3_column_bytes16(stmt, i) / 2).size();
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    return rows - 1;
}

int PlainFindByTexts(sqlite3* db, int count)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE WHERE STRING1 = ? AND "
                       "STRING2 = ?",
                       -1, &stmt, nullptr);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const int n = int((long long)(i)*7919 % kIcdCodes);
        Bind(stmt, 1, IcdCode(n));
        Bind(stmt, 2, IcdDescription(n));
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == kFirstIcd + n) {
            ++found;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return found;
}

sqlite3* OpenRaw()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(CSqlCeDataManager::DatabasePath()).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    return db;
}

QString Ratio(double ours, double plain)
{
    return QStringLiteral(", plain ") + QString::number(plain, 'f', 3) + QStringLiteral(" ms, ratio ") +
           QString::number(ours / plain, 'f', 2);
}

QString Ms(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

int main()
{
    QTextStream out(stdout);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir root(base + QStringLiteral("/pellix-bench-XXXXXX"));
    qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());

    bool ok = true;
    {
        CSqlCeDataManager fresh;
        if (!fresh.IsOpen() || !FillCodes()) {
            out << "the database could not be filled\n";
            return 1;
        }
        sqlite3* raw = OpenRaw();
        sqlite3_exec(raw,
                     "DROP INDEX IX_CODE_STRING1; DROP INDEX IX_CODE_STRING1_STRING2; DROP INDEX IX_CODE_TYPE; "
                     "DROP INDEX IX_CODE_ID_TYPE",
                     nullptr, nullptr, nullptr);
        int scanFound = 0;
        const double scan = Milliseconds([&] { scanFound = FindByTexts(fresh, kScanLookups); }, 1);
        const double plainScan = Milliseconds([&] { PlainFindByTexts(raw, kScanLookups); }, 1);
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
    const double load = Milliseconds([&] { loaded = LoadCategory(manager); }, 5);
    const double plainLoad = Milliseconds([&] { PlainLoadCategory(raw); }, 5);
    out << "load a category: " << Ms(load) << " ms for " << loaded << " codes" << Ratio(load, plainLoad) << "\n";
    int indexedFound = 0;
    const double indexed = Milliseconds([&] { indexedFound = FindByTexts(manager, kIndexedLookups); }, 3);
    const double plainIndexed = Milliseconds([&] { PlainFindByTexts(raw, kIndexedLookups); }, 3);
    sqlite3_close_v2(raw);
    out << "find by texts, with the indexes: " << Ms(indexed / kIndexedLookups) << " ms per lookup over " << kIcdCodes
        << " ICD-9 codes (" << indexedFound << "/" << kIndexedLookups << " found)"
        << Ratio(indexed / kIndexedLookups, plainIndexed / kIndexedLookups) << "\n";
    ok = ok && loaded == kCategoryCodes && indexedFound == kIndexedLookups;
    return ok ? 0 : 1;
}
