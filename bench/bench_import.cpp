// Imports a generated code-set file of 100,000 codes into CODE through the code map and the data
// manager (read the file, then replace the table in one transaction), beside a plain expat parse
// of the same file and a plain SQLite insert of the same rows by the same strategy (one transaction,
// the same cache, the indexes dropped and built again) on the same kind of keyed file, in interleaved
// runs; prints the medians and their ratio, and exits non-zero past the target.
#include "database/DatabaseSchema.h"
#include "database/SqlCeDataManager.h"
#include "datamodel/ClassKind.h"
#include "datamodel/CodeMap.h"
#include "platform/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <expat.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kCodes = 100000;
constexpr int kRuns = 7;

bool WriteCodeSet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<es>\n";
    for (int i = 1; i <= kCodes; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "\t<e id=\"" + n + "\" p=\"" + QByteArray::number(i - 1) + "\" n=\"" + QByteArray::number(i + 1) +
                "\" t=\"" + QByteArray::number(i % 3) + "\" s1=\"" + QByteArray::number(10000 + i) +
                "\" s2=\"Procedure number " + n + " &amp; its follow-up visit\"/>\n";
    }
    text += "</es>\n";
    return file.write(text) == text.size();
}

struct PlainRow
{
    int id = 0;
    int previous = 0;
    int next = 0;
    int type = 0;
    std::string string1;
    std::string string2;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    if (std::string_view(name) != "e") {
        return;
    }
    auto& rows = *static_cast<std::vector<PlainRow>*>(data);
    PlainRow row;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        const std::string_view key(a[0]);
        const QByteArray value(a[1]);
        if (key == "id") {
            row.id = value.toInt();
        } else if (key == "p") {
            row.previous = value.toInt();
        } else if (key == "n") {
            row.next = value.toInt();
        } else if (key == "t") {
            row.type = value.toInt();
        } else if (key == "s1") {
            row.string1 = a[1];
        } else if (key == "s2") {
            row.string2 = a[1];
        }
    }
    rows.push_back(std::move(row));
}

std::vector<PlainRow> PlainParse(const QString& path)
{
    std::vector<PlainRow> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    const QByteArray text = file.readAll();
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &rows);
    XML_SetStartElementHandler(parser, OnStart);
    XML_Parse(parser, text.constData(), int(text.size()), 1);
    XML_ParserFree(parser);
    return rows;
}

// The program's strategy in plain SQLite: one transaction with the same 64 MiB cache, the table's
// indexes dropped, the rows inserted (texts as UTF-8), the same indexes built again.
bool PlainInsert(const std::vector<PlainRow>& rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(CSqlCeDataManager::DatabasePath()).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    std::string drop;
    std::string create;
    for (const pellix::db::IndexDef& index : pellix::db::AllIndexes()) {
        if (qstricmp(index.table, "CODE") == 0) {
            drop += std::string("DROP INDEX IF EXISTS ") + index.name + ";";
            create += std::string(index.sql) + ";";
        }
    }
    bool ok = sqlite3_exec(db, "PRAGMA cache_size = -65536; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "DELETE FROM CODE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO CODE VALUES (?,?,?,?,?,?,1,'1990-01-01 00:00:00',"
                                  "'1990-01-01 00:00:00','A')",
                                  -1, &insert, nullptr) == SQLITE_OK;
    for (const PlainRow& row : rows) {
        if (!ok) {
            break;
        }
        sqlite3_bind_int(insert, 1, row.id);
        sqlite3_bind_int(insert, 2, row.previous);
        sqlite3_bind_int(insert, 3, row.next);
        sqlite3_bind_int(insert, 4, row.type);
        sqlite3_bind_text(insert, 5, row.string1.data(), int(row.string1.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, row.string2.data(), int(row.string2.size()), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Elapsed(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString Line(const char* what, double ours, double plain)
{
    return QStringLiteral("%1: ours %2 ms, plain %3 ms, ratio %4\n")
        .arg(QLatin1StringView(what))
        .arg(ours, 0, 'f', 1)
        .arg(plain, 0, 'f', 1)
        .arg(ours / plain, 0, 'f', 2);
}

} // namespace

int main()
{
    QTextStream out(stdout);
    // A memory-backed folder where there is one, so that the commits measure the work, not the disk.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir managerRoot(base + QStringLiteral("/pellix-bench-XXXXXX"));
    QTemporaryDir plainRoot(base + QStringLiteral("/pellix-bench-XXXXXX"));
    const QString file = managerRoot.filePath(QStringLiteral("codes.xml"));
    if (!WriteCodeSet(file)) {
        out << "the code-set file could not be written\n";
        return 1;
    }

    // Both files are made by the data manager, so the plain insert meets the same table with the same
    // indexes. The runs alternate, so that both sides see the same load of the machine.
    qputenv("PELLIX_DEVICE_ROOT", plainRoot.path().toUtf8());
    {
        CSqlCeDataManager schemaOnly;
    }
    qputenv("PELLIX_DEVICE_ROOT", managerRoot.path().toUtf8());
    CSqlCeDataManager manager;
    if (!manager.IsOpen()) {
        out << "the database did not open\n";
        return 1;
    }

    std::vector<double> plainParse, plainInsert, plainTotal, ourParse, ourInsert, ourTotal;
    bool plainOk = true;
    std::size_t plainRows = 0;
    HRESULT result = S_OK;
    int imported = 0;
    for (int run = 0; run < kRuns; ++run) {
        qputenv("PELLIX_DEVICE_ROOT", plainRoot.path().toUtf8());
        QElapsedTimer timer;
        timer.start();
        const std::vector<PlainRow> rows = PlainParse(file);
        plainParse.push_back(Elapsed(timer));
        QElapsedTimer insertTimer;
        insertTimer.start();
        plainOk = PlainInsert(rows) && plainOk;
        plainInsert.push_back(Elapsed(insertTimer));
        plainTotal.push_back(Elapsed(timer));
        plainRows = rows.size();

        qputenv("PELLIX_DEVICE_ROOT", managerRoot.path().toUtf8());
        timer.restart();
        CCodeMap map;
        const int read = map.LoadFromXmlFile(file);
        imported = map.GetCount();
        ourParse.push_back(Elapsed(timer));
        insertTimer.restart();
        const HRESULT hr = read == 0 ? manager.ReplaceAll(map, KindCode, 1) : E_FAIL;
        ourInsert.push_back(Elapsed(insertTimer));
        ourTotal.push_back(Elapsed(timer));
        result = FAILED(hr) ? hr : result;
    }

    const double ratio = Median(ourTotal) / Median(plainTotal);
    out << "codes: " << kCodes << ", imported: " << imported << ", plain rows: " << plainRows << "; medians of "
        << kRuns << " interleaved runs\n";
    out << Line("import (LoadFromXmlFile + ReplaceAll against expat + SQLite)", Median(ourTotal), Median(plainTotal))
        << Line("  parse", Median(ourParse), Median(plainParse))
        << Line("  insert", Median(ourInsert), Median(plainInsert)) << "target: import ratio at most 1.10 "
        << (ratio <= 1.1 ? "holds" : "MISSED") << "\n";
    return SUCCEEDED(result) && plainOk && imported == kCodes && plainRows == std::size_t(kCodes) && ratio <= 1.1 ? 0
                                                                                                                  : 1;
}
