// Opens a database file holding 100,000 codes through the data manager, interleaved with a plain
// SQLCipher open of the same file with the same key (open, key, one read of the schema so that the
// key is checked), and prints the medians and their ratio; also whether the manager's opens left the
// file's bytes unchanged.
#include "database/SqlCeDataManager.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "platform/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kCodes = 100000;
constexpr int kRuns = 9;

QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool PlainOpen(const QString& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    ok = ok && sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Elapsed(QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    QTextStream out(stdout);
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir root(base + QStringLiteral("/pellix-bench-XXXXXX"));
    qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());

    {
        CSqlCeDataManager creator;
        CCodeMap map;
        for (int i = 1; i <= kCodes; ++i) {
            auto code = std::make_shared<CCode>();
            code->SetCodeId(i);
            code->SetPrevious(i - 1);
            code->SetNext(i + 1);
            code->SetType(i % 3);
            code->SetString1(QString::number(10000 + i));
            code->SetString2(QStringLiteral("Procedure number %1 & its follow-up visit").arg(i));
            map.Insert(i, code);
        }
        if (!creator.IsOpen() || FAILED(creator.ReplaceAll(map, KindCode, 0))) {
            out << "the database could not be filled\n";
            return 1;
        }
    }
    const QString path = CSqlCeDataManager::DatabasePath();
    {
        // The first open after the import is not timed: it may still build what the import left out.
        CSqlCeDataManager first;
    }

    std::vector<double> plain;
    std::vector<double> managed;
    bool ok = true;
    const QByteArray before = FileHash(path);
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        ok = PlainOpen(path) && ok;
        plain.push_back(Elapsed(timer));
        timer.restart();
        {
            CSqlCeDataManager manager;
            ok = manager.IsOpen() && ok;
        }
        managed.push_back(Elapsed(timer));
    }
    const bool unchanged = FileHash(path) == before;

    const double plainMs = Median(plain);
    const double managedMs = Median(managed);
    out << "codes: " << kCodes << ", file " << QFile(path).size() / 1024
        << " KiB, unchanged by the opens: " << (unchanged ? "yes" : "no") << "\n";
    out << "open: CSqlCeDataManager " << QString::number(managedMs, 'f', 1) << " ms, plain SQLCipher "
        << QString::number(plainMs, 'f', 1) << " ms, ratio " << QString::number(managedMs / plainMs, 'f', 2)
        << " (target 1.50)\n";
    return ok ? 0 : 1;
}
