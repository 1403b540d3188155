/*
 * Manages the encrypted SQLite file with patients, visits, charges, pick lists and settings. The
 * constructor either opens a file that has all its tables or builds one under a temporary name and
 * publishes it when complete. Loading reads whole tables and matches rows to objects by key.
 * Saving and deleting run in a transaction that inner steps join, and a failed save also puts the
 * keys and states of the objects back. The methods share one connection, which is null whenever no
 * database is open.
 */
#include "database/SqlCeDataManager.h"

#include "database/CipherPageCheck.h"
#include "database/DatabaseSchema.h"
#include "database/RowTransfer.h"
#include "database/Setting.h"
#include "database/SqlStatement.h"
#include "datamodel/Charge.h"
#include "datamodel/ClassKind.h"
#include "datamodel/KeyValue.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "datamodel/PatientVisit.h"
#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "platform/SafeFile.h"
#include "platform/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace pellix::db;

namespace {

constexpr char16_t kDatabaseFile[] = u"\\My Documents\\PELLIX\\pellix.sdf";
// The folder part of kDatabaseFile, created before the file itself; the two paths must stay in
// step.
constexpr char16_t kDatabaseFolder[] = u"\\My Documents\\PELLIX";
// How long SQLite keeps trying for a lock held by another connection before a statement fails as
// busy.
constexpr int kBusyTimeoutMs = 10000;
// The longest seed value in UTF-16 units, as CutText counts them.
constexpr int kSeedValueWidth = 49;
// The new file is built as "pellix.sdf.new-<random>" beside its final name.
constexpr char kNewFileInfix[] = ".new-";

const QString kError = QStringLiteral("Error");

// One pick-list row of a new database. Category and key together identify it, which is also how
// DeletePickListEntry finds a row.
struct SeedRow
{
    int category;
    int key;
    const char16_t* value;
};

// Written only while a new file is built. A row added here does not reach a database that already
// exists.
const SeedRow kSeedRows[] = {
    {2, 1, u"Inpatient"},
    {2, 2, u"Outpatient"},
    {2, 3, u"ER"},
    {2, 4, u"Surgery"},
    {7, 0, u"Female"},
    {7, 1, u"Male"},
    {6, 0, u"ACE"},
    {6, 1, u"Codeine"},
    {6, 2, u"Contrast DYE"},
    {6, 3, u"Erythromycin"},
    {6, 4, u"Morphine"},
    {6, 5, u"NKDA"},
    {6, 6, u"PCN"},
    {6, 7, u"Sulfa"},
    {5, 0, u"Albuterol MDI"},
    {5, 1, u"Albuterol Nebs"},
    {5, 2, u"Atenolol"},
    {5, 3, u"Atrovent MDI"},
    {5, 4, u"Atrovent Nebs"},
    {5, 5, u"Coumadin"},
    {5, 6, u"Diltiazem"},
    {5, 7, u"ECASA"},
    {5, 8, u"Glyburide"},
    {5, 9, u"Heparin"},
    {5, 10, u"Lovenox"},
    {5, 11, u"Metformin"},
    {5, 12, u"Metoprolol"},
    {5, 13, u"Monopril"},
    {5, 14, u"Nifedipine"},
    {5, 15, u"Vasotec"},
    {5, 16, u"Varapamil"},
};

// A message of the data manager, with the failure's reason (when it has one) on a line under it.
void Show(const char* text, unsigned type, HRESULT hr)
{
    QString shown = QString::fromLatin1(text);
    // A failure without a reason shows the plain text alone, with no empty line under it.
    if (const QString reason = FailureReason(hr); !reason.isEmpty()) {
        shown += QLatin1Char('\n') + reason;
    }
    pellix::ShowMessage(shown, kError, type);
}

// A transaction on the connection; joins one that is already open (the creation of a file, a
// patient's save around its visit), and rolls back unless committed.
class CTransaction
{
public:
    // Starts nothing: until Begin succeeds as owner, both Commit and the destructor leave the
    // connection alone.
    explicit CTransaction(sqlite3* db) : m_db(db) {}
    ~CTransaction()
    {
        // Only the owner rolls back. A step that joined an outer transaction must return its
        // failure, so that the outer owner is destroyed without a commit and undoes everything.
        if (m_owner) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    HRESULT Begin()
    {
        // Autocommit is off while a transaction is open. The caller then joins it: m_owner stays
        // false, and its later Commit succeeds without writing anything to disk.
        if (sqlite3_get_autocommit(m_db) == 0) {
            return S_OK;
        }
        // IMMEDIATE takes the write lock at once, so two managers wait for each other (busy
        // timeout) instead of failing half-way through.
        const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        m_owner = rc == SQLITE_OK;
        return HResultFromSqlite(rc, m_db);
    }
    HRESULT Commit()
    {
        if (!m_owner) {
            return S_OK;
        }
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        // Ownership is given up only on success, so after a failed commit the destructor still
        // rolls back.
        if (rc == SQLITE_OK) {
            m_owner = false;
        }
        return HResultFromSqlite(rc, m_db);
    }

private:
    sqlite3* m_db;
    bool m_owner = false;
};

// Keys and record states of a patient, its current visit and the visit's charges, put back when a
// save is rolled back so that the next save writes the same rows again.
class CSaveSnapshot
{
public:
    // Must be made before the save touches the patient. It copies only the CBase part of each
    // object and the keys; the other fields are not changed by a save and need no copy.
    explicit CSaveSnapshot(CPatient& patient)
        : m_patient(patient), m_patientBase(patient), m_patientId(patient.GetPatientId())
    {
        CPatientVisitList& visits = patient.GetVisits();
        // InsertPatient may add a visit to a patient that has none; this count tells Restore which
        // visits are new.
        m_visitCount = visits.GetCount();
        m_current = visits.GetCurrent();
        if (m_current != nullptr) {
            m_visitBase = *m_current;
            m_visitId = m_current->GetVisitId();
            m_visitPatientId = m_current->GetVisitPatientId();
            for (const std::unique_ptr<CCharge>& charge : m_current->GetCharges()) {
                // The charge is held by plain pointer, so it must stay in the visit's list until
                // Restore has run or the snapshot is gone.
                m_charges.push_back(
                    {charge.get(), *charge, charge->GetChargeId(), charge->GetVisitId(), charge->GetPatientId()});
            }
            // Walking the charges marked the visit modified; a clean visit must stay clean.
            static_cast<CBase&>(*m_current) = m_visitBase;
        }
    }

    void Restore()
    {
        CPatientVisitList& visits = m_patient.GetVisits();
        // Visits are added at the tail, so the extra ones are the last. With no visit before and
        // one added by the insert, index 0 is removed and the current visit goes back to null
        // below.
        while (visits.GetCount() > m_visitCount) {
            visits.RemoveAt(visits.GetCount() - 1);
        }
        visits.SetCurrent(m_current);
        if (m_current != nullptr) {
            // Keys go back first and the CBase part last, so whatever the key setters do to the
            // state is overwritten by the saved one.
            for (ChargeState& state : m_charges) {
                state.charge->SetChargeId(state.chargeId);
                state.charge->SetVisitId(state.visitId);
                state.charge->SetPatientId(state.patientId);
                static_cast<CBase&>(*state.charge) = state.base;
            }
            m_current->SetVisitId(m_visitId);
            m_current->SetVisitPatientId(m_visitPatientId);
            // The cast limits the assignment to the base part; what the user entered in the visit
            // stays.
            static_cast<CBase&>(*m_current) = m_visitBase;
        }
        m_patient.SetPatientId(m_patientId);
        static_cast<CBase&>(m_patient) = m_patientBase;
    }

private:
    struct ChargeState
    {
        CCharge* charge;
        CBase base;
        int chargeId;
        int visitId;
        int patientId;
    };

    CPatient& m_patient;
    CBase m_patientBase;
    int m_patientId;
    int m_visitCount = 0;
    CPatientVisit* m_current = nullptr;
    CBase m_visitBase;
    int m_visitId = -1;
    int m_visitPatientId = -1;
    std::vector<ChargeState> m_charges;
};

// Packs both ids into one map key, the visit in the high half and the patient in the low. The
// unsigned cast matters because ids can be negative: visit 5 with patient -1 gives 0x5FFFFFFFF,
// while a sign-extended -1 would set every high bit and lose the visit.
std::int64_t VisitKey(int visitId, int patientId)
{
    return (std::int64_t(visitId) << 32) | std::uint32_t(patientId);
}

// Case is ignored because SQLite does so for table and index names; the queries here write both
// Patient and VISIT.
bool SameName(const QString& a, const char* b)
{
    return a.compare(QLatin1StringView(b), Qt::CaseInsensitive) == 0;
}

} // namespace

CSqlCeDataManager::CSqlCeDataManager(int* started)
{
    // A failed start still yields an object, but one with a null connection. `started`, when
    // given, is how the caller learns of it.
    const HRESULT hr = OpenOrCreate();
    if (started != nullptr) {
        *started = SUCCEEDED(hr) ? 1 : 0;
    }
}

CSqlCeDataManager::~CSqlCeDataManager()
{
    Close();
}

QString CSqlCeDataManager::DatabasePath()
{
    return pellix::DevicePath(QString::fromUtf16(kDatabaseFile));
}

void CSqlCeDataManager::Close()
{
    if (m_db != nullptr) {
        // The kept search statements belong to this connection, so they are replaced by empty ones
        // before it closes. FindCode prepares them again when next needed.
        for (CSqlStatement& statement : m_findStatements) {
            statement = CSqlStatement();
        }
        sqlite3_close_v2(m_db);
        // Null marks the manager as closed, which makes a second Close harmless and lets the other
        // methods answer E_POINTER.
        m_db = nullptr;
    }
}

HRESULT CSqlCeDataManager::OpenOrCreate()
{
    // Both ways below start without a connection, so the method can also be called on a manager
    // that is already open.
    Close();
    if (!HoldsDatabase(DatabasePath())) {
        // All or nothing: the file is built under another name and takes its own name only once it
        // is complete, so a start killed half-way leaves no file that would never open again.
        HRESULT hr = CreateDatabase();
        if (SUCCEEDED(hr)) {
            // Seeds and settings are written inside the transaction that CreateDatabase left open,
            // and each step runs only if the one before it succeeded.
            hr = SeedPickLists();
        }
        if (SUCCEEDED(hr)) {
            CSetting year;
            year.SetName(QStringLiteral("CODE_YEAR"));
            year.SetValue(QStringLiteral("2004"));
            hr = SaveSetting(year);
        }
        if (SUCCEEDED(hr)) {
            CSetting version;
            version.SetName(QStringLiteral("DB_VERSION"));
            version.SetValue(GetDatabaseVersion());
            hr = SaveSetting(version);
        }
        if (SUCCEEDED(hr)) {
            // Ends the transaction begun in CreateDatabase. It must come before PublishNewFile,
            // which closes the connection: SQLite would drop rows that are not yet committed.
            hr = HResultFromSqlite(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), m_db);
        }
        if (SUCCEEDED(hr)) {
            hr = PublishNewFile();
        }
        if (FAILED(hr)) {
            // Closes the connection and removes the temporary file. If the file already has its
            // final name, m_newPath is empty and only the connection is closed.
            DiscardNewFile();
            Show("Could not create new database.", MB_OK, hr);
        }
        return Reported(hr);
    }
    const HRESULT hr = OpenDatabase();
    if (FAILED(hr)) {
        Close();
        Show("Could not open database.", MB_OK, hr);
    }
    return Reported(hr);
}

HRESULT CSqlCeDataManager::Reported(HRESULT hr)
{
    // The result passes through unchanged. A success, or a failure without a reason, leaves the
    // earlier error text in place.
    if (FAILED(hr)) {
        if (const QString reason = FailureReason(hr); !reason.isEmpty()) {
            SetLastErrorText(reason);
        }
    }
    return hr;
}

void CSqlCeDataManager::DiscardNewFile()
{
    // The connection goes first, so SQLite has let go of the file and its journal before they are
    // removed. With no temporary file pending, closing is all that happens.
    Close();
    if (!m_newPath.isEmpty()) {
        QFile::remove(m_newPath);
        QFile::remove(m_newPath + QStringLiteral("-journal"));
        m_newPath.clear();
    }
}

bool CSqlCeDataManager::HoldsDatabase(const QString& path)
{
    // False makes OpenOrCreate put a new file in this place, so every doubtful case answers true:
    // a file that cannot be opened or read to its end is kept.
    QFile file(path);
    if (!file.exists()) {
        return false;
    }
    // A file that cannot be read is left to the open, which says why.
    if (!file.open(QIODevice::ReadOnly)) {
        return true;
    }
    // Empty, or nothing but zero bytes: no header was ever written, so there is nothing to lose.
    QByteArray block(64 * 1024, Qt::Uninitialized);
    // Stops at the first byte that is not zero, which for a file with data normally lies in the
    // first block. Only a file of nothing but zeros is read to its end.
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            return true;
        }
        if (got == 0) {
            return false;
        }
        if (std::any_of(block.constData(), block.constData() + got, [](char c) { return c != 0; })) {
            return true;
        }
    }
}

namespace {

// Opens (or creates) the file and applies the key; the connection is returned even on failure so
// that the caller closes it.
int OpenKeyed(const QString& path, int flags, sqlite3*& db)
{
    // Set first, so the caller never sees an old handle. SQLite can hand out a connection even
    // when the open fails, and that one has to be closed too.
    db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    // Both settings come before the key, so they hold for each statement run on this connection.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const QByteArray password = pellix::settings::DatabasePassword().toUtf8();
    if (password.isEmpty()) {
        // SQLCipher takes an empty key as "no encryption": patient data would lie on disk in the clear.
        // The setting is also empty when its value does not read: the default is not guessed.
        return SQLITE_AUTH;
    }
    // The key must be given before any other use of the file. A wrong one is not noticed here but
    // at the first read, which is why OpenDatabase goes on to query the schema.
    return sqlite3_key(db, password.constData(), int(password.size()));
}

} // namespace

HRESULT CSqlCeDataManager::CreateDatabase()
{
    // Success leaves an open connection inside an uncommitted transaction, for OpenOrCreate to
    // fill and commit. If a creation statement fails, the file also stays, and OpenOrCreate
    // discards it.
    DiscardNewFile();
    if (!pellix::EnsureDeviceFolder(QString::fromUtf16(kDatabaseFolder))) {
        return HRESULT_FROM_WIN32(ERROR_OPEN_FAILED);
    }
    const QString path = DatabasePath();
    RemoveStaleNewFiles(path);
    // Patient data: the new file is readable by its owner only (SQLite would make it 0644). Its
    // journal takes the same permissions.
    int fd = -1;
    // O_EXCL makes the open fail on a name in use, so a file of another start is never taken over.
    // Only that failure draws a new random name, up to 100 times; any other error ends the loop at
    // once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_newPath = path + QLatin1String(kNewFileInfix) + QString::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(QFile::encodeName(m_newPath).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        // Kept before anything else runs, as later calls may change errno.
        const int error = errno;
        m_newPath.clear();
        // A full disk or a used-up quota gets the result of a full database, so it can be told
        // apart from a file that cannot be created for other reasons.
        return error == ENOSPC || error == EDQUOT ? HResultFromSqlite(SQLITE_FULL)
                                                  : HRESULT_FROM_WIN32(ERROR_OPEN_FAILED);
    }
    ::close(fd);
    // No create flag is needed: the file exists already with its restricted permissions, and
    // SQLite treats an empty file as a new database.
    int rc = OpenKeyed(m_newPath, SQLITE_OPEN_READWRITE, m_db);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        // Taken before DiscardNewFile, which closes the connection that the result is derived
        // from.
        const HRESULT hr = HResultFromSqlite(rc, m_db);
        DiscardNewFile();
        return hr;
    }
    // All tables and indexes go into the one open transaction; the first statement that fails ends
    // the creation.
    for (const std::string& statement : CreationStatements()) {
        const HRESULT hr = ExecuteSql(statement);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

void CSqlCeDataManager::RemoveStaleNewFiles(const QString& path)
{
    // What a start killed while creating the file left; one younger than a minute may still be
    // under construction by another start of the program.
    const QFileInfo target(path);
    QDir folder = target.absoluteDir();
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-60);
    // Matches names such as "pellix.sdf.new-1a2b" and the journals beside them, but not the
    // database itself.
    const QString pattern = target.fileName() + QLatin1String(kNewFileInfix) + QLatin1Char('*');
    for (const QFileInfo& stale : folder.entryInfoList({pattern}, QDir::Files | QDir::Hidden)) {
        // Both times are in UTC, so a change of the local clock for summer time does not alter a
        // file's age.
        if (stale.lastModified().toUTC() < old) {
            folder.remove(stale.fileName());
        }
    }
}

HRESULT CSqlCeDataManager::PublishNewFile()
{
    // The database must be closed before it is moved, so that SQLite has finished with the file
    // under its old name. It is opened again under the final name at the end.
    Close();
    const QByteArray from = QFile::encodeName(m_newPath);
    const QString path = DatabasePath();
    const QByteArray to = QFile::encodeName(path);
    // Every page on the disk before the name moves, so the name never stands for a cut file.
    const int fd = ::open(from.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Kept before the descriptor is closed, since closing may change errno.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return error == ENOSPC || error == EDQUOT ? HResultFromSqlite(SQLITE_FULL) : HResultFromSqlite(SQLITE_IOERR);
    }
    ::close(fd);
    // There are three ways to the final name. A file without content is replaced by a rename. A
    // free name is taken by a hard link, which fails instead of replacing a file that appeared
    // meanwhile. Where linking fails for another reason, a rename is the fallback. The value is 0
    // only when one of them worked.
    int moved = -1;
    if (QFileInfo::exists(path)) {
        // A file that holds no database: a journal beside it belongs to nothing and would be played
        // into the new file.
        QFile::remove(path + QStringLiteral("-journal"));
        moved = std::rename(from.constData(), to.constData());
    } else if ((moved = ::link(from.constData(), to.constData())) == 0) {
        // The link takes no name that another start has taken meanwhile; that one is then opened.
        ::unlink(from.constData());
    } else if (errno == EEXIST) {
        ::unlink(from.constData());
        // The other start's database is used from here on. This one, with its seeds, has just been
        // removed, so there is nothing left to discard.
        m_newPath.clear();
        return OpenDatabase();
    } else {
        moved = std::rename(from.constData(), to.constData()); // a file system without hard links
    }
    if (moved != 0) {
        // m_newPath is still set, so OpenOrCreate's DiscardNewFile removes the unpublished file.
        return HRESULT_FROM_WIN32(ERROR_OPEN_FAILED);
    }
    // The temporary name is gone, so a failure from here on has no file to discard and the
    // published database stays.
    m_newPath.clear();
    pellix::SyncFolderOf(path);
    const int rc = OpenKeyed(path, SQLITE_OPEN_READWRITE, m_db);
    if (rc != SQLITE_OK) {
        // The result is read from the connection before Close sets it to null.
        const HRESULT hr = HResultFromSqlite(rc, m_db);
        Close();
        return hr;
    }
    return S_OK;
}

HRESULT CSqlCeDataManager::OpenDatabase()
{
    // Accepts the file only if the key reads it and the identity table and all tables of AllTables
    // are there. Each failure below leaves the connection closed.
    Close();
    int rc = OpenKeyed(DatabasePath(), SQLITE_OPEN_READWRITE, m_db);
    if (rc != SQLITE_OK) {
        Close();
        return HResultFromSqlite(rc);
    }
    // A wrong key or a file that is no database fails here; an empty file opens as an empty
    // database, which is not ours either.
    std::vector<QString> tables;
    // Name and SQL text of each index, which EnsureIndexes compares with the definitions.
    std::vector<std::pair<QString, QString>> indexes;
    {
        // The block ends the statement's life before the connection is closed or indexes are
        // changed. This is also the first read of the file, where a wrong key shows.
        CSqlStatement schema(m_db, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'index')");
        while ((rc = schema.Step()) == SQLITE_ROW) {
            // SQLite's automatic indexes have no SQL and give an empty text. That does no harm,
            // since EnsureIndexes looks up only the names it defines.
            const CRowReader row(schema.Get());
            if (row.Text(0) == QLatin1StringView("table")) {
                tables.push_back(row.Text(1));
            } else {
                indexes.emplace_back(row.Text(1), row.Text(2));
            }
        }
        // With a wrong key the query already fails while being prepared; that error says more than
        // the result of stepping a statement that does not exist.
        if (!schema.IsPrepared()) {
            rc = schema.PrepareResult();
        }
    }
    if (rc != SQLITE_DONE) {
        Close();
        const HRESULT hr = HResultFromSqlite(rc);
        // SQLCipher gives a damaged first page the answer of a wrong password.
        if (hr == DB_SEC_E_AUTH_FAILED &&
            PasswordReadsOtherPages(DatabasePath(), pellix::settings::DatabasePassword().toUtf8())) {
            return HResultFromSqlite(SQLITE_CORRUPT);
        }
        return hr;
    }
    auto has = [&tables](const char* table) {
        for (const QString& name : tables) {
            if (SameName(name, table)) {
                return true;
            }
        }
        return false;
    };
    // One missing table is enough to refuse the file; tables beyond the expected ones do not
    // matter.
    bool complete = has(kIdentityTable);
    for (const TableDef* table : AllTables()) {
        complete = complete && has(table->name);
    }
    if (!complete) {
        Close();
        return DB_SEC_E_AUTH_FAILED; // a database, but not ours
    }
    // The result does not decide the open: a database whose indexes could not be brought up to
    // date is still used.
    EnsureIndexes(indexes);
    return S_OK;
}

HRESULT CSqlCeDataManager::EnsureIndexes(const std::vector<std::pair<QString, QString>>& present)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // An open that finds every index as it should be writes nothing: the file stays as it was.
    std::vector<const IndexDef*> missing;
    std::vector<const IndexDef*> different;
    // Names are compared without case, but the SQL must match character for character. Changing
    // even a space in an index's definition makes the next open drop and rebuild it.
    for (const IndexDef& index : AllIndexes()) {
        const auto found = std::find_if(present.begin(), present.end(),
                                        [&index](const auto& entry) { return SameName(entry.first, index.name); });
        if (found == present.end()) {
            missing.push_back(&index);
        } else if (found->second != QLatin1StringView(index.sql)) {
            different.push_back(&index);
        }
    }
    if (missing.empty() && different.empty()) {
        return S_OK;
    }
    // One transaction, so another manager never sees the file without its indexes. Failures are
    // ignored: an index that cannot be built now is tried again at the next open.
    CTransaction transaction(m_db);
    transaction.Begin();
    for (const IndexDef* index : different) {
        // The old index has to go first, because its name would block the new one.
        ExecuteSql(std::string("DROP INDEX IF EXISTS ") + index->name);
        ExecuteSql(index->sql);
    }
    for (const IndexDef* index : missing) {
        ExecuteSql(index->sql);
    }
    return transaction.Commit();
}

HRESULT CSqlCeDataManager::DropTableIndexes(const char* table)
{
    // Stops at the first failure. Indexes dropped before it stay dropped unless the caller holds a
    // transaction and rolls it back.
    for (const IndexDef& index : AllIndexes()) {
        if (qstricmp(index.table, table) == 0) {
            const HRESULT hr = ExecuteSql(std::string("DROP INDEX IF EXISTS ") + index.name);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT CSqlCeDataManager::CreateTableIndexes(const char* table)
{
    // Goes through the same list as DropTableIndexes, so it puts back what that method removed for
    // the table.
    for (const IndexDef& index : AllIndexes()) {
        if (qstricmp(index.table, table) == 0) {
            const HRESULT hr = ExecuteSql(index.sql);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT CSqlCeDataManager::ExecuteSql(std::string_view sql)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // Suits SQL without parameters: the statement is prepared, run and released within this one
    // call.
    return CSqlStatement(m_db, sql).Execute();
}

HRESULT CSqlCeDataManager::SeedPickLists()
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement insert(m_db, InsertStatement(PickListTable()));
    // A failed prepare is caught here, and the loop then ends before its first row.
    HRESULT hr = HResultFromSqlite(insert.PrepareResult());
    for (const SeedRow& seed : kSeedRows) {
        if (FAILED(hr)) {
            break;
        }
        CKeyValue entry;
        // The entry is a temporary object that only carries the values to WriteKeyValue, so the
        // seeds are stored like any other pick-list row.
        entry.SetValue(CutText(QString::fromUtf16(seed.value), kSeedValueWidth));
        entry.SetCategory(seed.category);
        entry.SetKey(seed.key);
        entry.SetVolatile(1);
        CRowWriter row(insert, PickListTable());
        WriteKeyValue(row, entry);
        // Both dates are the entry's creation time.
        row.Date("LASTMODIFIED", entry.GetCreated());
        hr = insert.Execute();
        // One prepared insert serves all seeds, and it must be reset before the next row can be
        // bound.
        insert.Reset();
    }
    return hr;
}

HRESULT CSqlCeDataManager::SaveSetting(const CSetting& setting)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement update(m_db, UpdateStatement(SettingTable()));
    CRowWriter updateRow(update, SettingTable());
    WriteSetting(updateRow, setting);
    HRESULT hr = update.Execute();
    // SQLite reports how many rows the update changed. None means the setting has no row yet, and
    // only then is it inserted; a failed update returns at once.
    if (FAILED(hr) || sqlite3_changes(m_db) > 0) {
        return hr;
    }
    CSqlStatement insert(m_db, InsertStatement(SettingTable()));
    CRowWriter insertRow(insert, SettingTable());
    WriteSetting(insertRow, setting);
    return insert.Execute();
}

HRESULT CSqlCeDataManager::NextIdentity(const char* table, int& id)
{
    // Ids count downwards: a LAST_ID of -5 gives the new id -6 and is stored as -6. The callers
    // run this inside their transaction, so no other writer can take the same id and a rollback
    // also gives it back.
    const std::string select = std::string("SELECT LAST_ID FROM ") + kIdentityTable + " WHERE TABLE_NAME = ?";
    CSqlStatement query(m_db, select);
    query.BindText(1, QString::fromLatin1(table));
    const int rc = query.Step();
    if (rc != SQLITE_ROW) {
        // Finding no row means the table has no counter, which has to be a failure although SQLite
        // itself reports no error.
        return rc == SQLITE_DONE ? E_FAIL : HResultFromSqlite(rc);
    }
    const int last = CRowReader(query.Get()).Int(0);
    // One below the smallest int would overflow, so the numbering ends here with a failure.
    if (last == std::numeric_limits<int>::min()) {
        return E_FAIL;
    }
    id = last - 1;
    const std::string set = std::string("UPDATE ") + kIdentityTable + " SET LAST_ID = ? WHERE TABLE_NAME = ?";
    CSqlStatement update(m_db, set);
    update.BindInt(1, id);
    update.BindText(2, QString::fromLatin1(table));
    return update.Execute();
}

// ---- patients, visits and charges ----

HRESULT CSqlCeDataManager::LoadAllPatients(CPatientList& patients)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // One read transaction: patients, visits and charges come from the same state of the file. Inside
    // a transaction of someone else's, that one is used: committing it here would commit their work.
    const bool ownTransaction =
        sqlite3_get_autocommit(m_db) != 0 && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Patients already in the list stay untouched; those loaded now start at this index, and only
    // they receive visits and charges.
    const int first = patients.GetCount();
    HRESULT hr = S_OK;
    const COleDateTime::CHeldTime now; // one clock reading stamps every object of the load
    {
        CSqlStatement scan(m_db, SelectStatement(PatientTable()) + " ORDER BY PATIENT_ID");
        // A statement that could not be prepared skips the loop and leaves its error in rc.
        int rc = scan.IsPrepared() ? SQLITE_ROW : scan.PrepareResult();
        while (rc == SQLITE_ROW && (rc = scan.Step()) == SQLITE_ROW) {
            auto patient = std::make_unique<CPatient>();
            CPatient::BeginLoad(*patient);
            ReadPatient(CRowReader(scan.Get()), *patient);
            CPatient::EndLoad(*patient);
            // The count is taken after the patient was added, so the first one in an empty list
            // gets 1.
            patients.AddTail(std::move(patient))->SetId(patients.GetCount());
        }
        if (rc != SQLITE_DONE) {
            ReportRowStatus();
            hr = HResultFromSqlite(rc);
        }
    }
    // Runs even after the patient scan broke off, so the patients read so far still get their
    // visits. The scan's own error takes precedence in the result.
    const HRESULT visits = LoadVisitsAndCharges(patients, first);
    if (ownTransaction) {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    return Reported(FAILED(hr) ? hr : visits);
}

HRESULT CSqlCeDataManager::LoadVisitsAndCharges(CPatientList& patients, int first)
{
    // Whole tables in one pass each, matched by key, instead of one query per patient and visit.
    std::unordered_map<int, CPatient*> byId;
    for (int i = first; i < patients.GetCount(); ++i) {
        CPatient* patient = patients.GetAt(i);
        // Patients are found by id from here on. If an id came twice, emplace would keep the first
        // patient.
        byId.emplace(patient->GetPatientId(), patient);
        patient->SetState(StateLoading);
    }
    if (byId.empty()) {
        return S_OK;
    }
    {
        // Insertion order, so a patient with several Visit rows keeps the one written last.
        CSqlStatement query(m_db, "SELECT VISIT_ID, PATIENT_ID, IS_HISTORY_BT, REFERRING_PHYSICIAN_NV,LOCATION_NV, "
                                  "ROOM_NV, NOTES_NV, DOA_DT, DISCHARGE_DT, MEDICATION_NV,VISIT_TYPE_NV, COMPLAINT_NV, "
                                  "IS_DELETED_BT, VISIT_CHARGES_FIELD, ASSISTING_NV FROM VISIT ORDER BY rowid");
        int rc = query.IsPrepared() ? SQLITE_ROW : query.PrepareResult();
        while (rc == SQLITE_ROW && (rc = query.Step()) == SQLITE_ROW) {
            const CRowReader row(query.Get());
            const auto found = byId.find(row.Int(1));
            // A visit row whose patient was not loaded in this call is ignored.
            if (found == byId.end()) {
                continue;
            }
            CPatientVisitList& visits = found->second->GetVisits();
            CPatientVisit* visit = visits.GetCurrent();
            // A further row of the same patient is read into the visit already there, so two rows
            // leave one visit with the values of the second.
            if (visit == nullptr) {
                visit = visits.AddTail(std::make_unique<CPatientVisit>());
                visits.SetCurrent(visit);
            }
            visit->SetState(StateLoading);
            ReadVisit(row, *visit);
            visit->SetState(StateLoaded);
        }
        if (rc != SQLITE_DONE) {
            ReportRowStatus();
            return HResultFromSqlite(rc);
        }
    }
    std::unordered_map<std::int64_t, CPatientVisit*> visitsByKey;
    std::vector<CPatientVisit*> loading;
    for (int i = first; i < patients.GetCount(); ++i) {
        CPatient* patient = patients.GetAt(i);
        patient->SetState(StateLoaded);
        for (const std::unique_ptr<CPatientVisit>& visit : patient->GetVisits()) {
            visit->SetState(StateLoading);
            // Emptied first, so the charges read below do not add to ones already in the list.
            visit->GetCharges().DeleteAll();
            // A charge must match in both ids, as visit and patient together form the key.
            visitsByKey.emplace(VisitKey(visit->GetVisitId(), visit->GetVisitPatientId()), visit.get());
            loading.push_back(visit.get());
        }
    }
    // Stored dates run from year to second, so text order is date order. The rowid settles equal
    // dates, which keeps the list in the same order at every load.
    CSqlStatement query(m_db, "SELECT CHARGE_KEY,VISIT_ID,PATIENT_ID,CPT_ID,MOD_ID,ICD_ID1,ICD_ID2,ICD_ID3,ICD_ID4,"
                              "PROC_DATE_DT,CHARGE_RESPONSIBILITY_FIELD,CHARGE_ATTENDING_FIELD,SOURCE FROM CHARGEHDR "
                              "ORDER BY PROC_DATE_DT, rowid");
    int rc = query.IsPrepared() ? SQLITE_ROW : query.PrepareResult();
    while (rc == SQLITE_ROW && (rc = query.Step()) == SQLITE_ROW) {
        const CRowReader row(query.Get());
        const auto found = visitsByKey.find(VisitKey(row.Int(1), row.Int(2)));
        // Charges of unknown visits are skipped, including those of an earlier visit row that a
        // later one replaced.
        if (found == visitsByKey.end()) {
            continue;
        }
        CCharge* charge = found->second->GetCharges().AddTail(std::make_unique<CCharge>());
        charge->SetState(StateLoading);
        ReadCharge(row, *charge);
        charge->SetState(StateLoaded);
    }
    // Done before the error check, so the visits leave the loading state even when reading the
    // charges broke off.
    for (CPatientVisit* visit : loading) {
        visit->SetState(StateLoaded);
    }
    if (rc != SQLITE_DONE) {
        ReportRowStatus();
        return HResultFromSqlite(rc);
    }
    return DB_S_ENDOFROWSET;
}

HRESULT CSqlCeDataManager::SavePatient(CPatient& patient)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // Nothing is written for a stored patient that is not dirty, and its visit is not looked at
    // either.
    if (patient.IsStored() && !patient.IsDirty()) {
        return S_OK;
    }
    // Taken before the insert or update, both of which assign keys and change states as they go.
    CSaveSnapshot snapshot(patient);
    const HRESULT hr = patient.IsStored() ? UpdatePatient(patient) : InsertPatient(patient);
    if (FAILED(hr)) {
        // The called method's transaction object is already gone here, so rows it owned are rolled
        // back and the objects now follow the file.
        snapshot.Restore();
    }
    return Reported(hr);
}

HRESULT CSqlCeDataManager::InsertPatient(CPatient& patient)
{
    // Writes the patient, then the visit, then the charges, because each needs the keys made
    // before it. Every early return lets the transaction object roll back the whole save.
    CPatientVisitList& visits = patient.GetVisits();
    CPatientVisit* visit = visits.GetCurrent();
    if (visit == nullptr) {
        // A patient with visits but none current takes its first one.
        visit = visits.IsEmpty() ? visits.AddTail(std::make_unique<CPatientVisit>()) : visits.GetAt(0);
        visits.SetCurrent(visit);
    }
    CTransaction transaction(m_db);
    if (const HRESULT begun = transaction.Begin(); FAILED(begun)) {
        Show("Unable to start transaction", MB_OK | MB_ICONEXCLAMATION, begun);
        return begun;
    }
    CSqlStatement insert(m_db, InsertStatement(PatientTable()));
    if (!insert.IsPrepared()) {
        const HRESULT hr = HResultFromSqlite(insert.PrepareResult());
        Show("Failed to open patient table via index", MB_OK | MB_ICONEXCLAMATION, hr);
        return hr;
    }
    int patientId = 0;
    HRESULT hr = NextIdentity("Patient", patientId);
    if (SUCCEEDED(hr)) {
        // Set on the patient before the row is written, since WritePatient takes the key from the
        // object.
        patient.SetPatientId(patientId);
        CRowWriter row(insert, PatientTable());
        WritePatient(row, patient);
        hr = insert.Execute();
    }
    // This case shows no message box; it leaves a text about the duplicate account for the caller
    // to present.
    if (hr == DB_E_INTEGRITYVIOLATION) {
        ReportRowStatus();
        SetLastErrorText(QStringLiteral("A column violated an integrity constraint.\nDuplicate values are not "
                                        "allowed for the `Account' column.\n"));
        return hr;
    }
    if (FAILED(hr)) {
        Show("Patient insert failed", MB_OK | MB_ICONEXCLAMATION, hr);
        ReportRowStatus();
        return hr;
    }
    hr = InsertVisit(*visit, patientId);
    if (FAILED(hr)) {
        Show("Visit insert failed", MB_OK | MB_ICONEXCLAMATION, hr);
        ReportRowStatus();
        return hr;
    }
    // The charges go in with the patient, so a save that reports success has written them.
    hr = SaveCharges(*visit, patientId);
    if (FAILED(hr)) {
        Show("Failed to save patient visit information", MB_OK | MB_ICONEXCLAMATION, hr);
        return hr;
    }
    hr = transaction.Commit();
    if (FAILED(hr)) {
        Show("Patient insert failed", MB_OK | MB_ICONEXCLAMATION, hr);
        return hr;
    }
    // Marked saved only after the commit, when the rows are really in the file.
    visit->SetState(StateSaved);
    return hr;
}

HRESULT CSqlCeDataManager::InsertVisit(CPatientVisit& visit, int patientId)
{
    // Needs the caller's transaction, as NextIdentity does. The state of the visit is left to the
    // caller.
    CSqlStatement insert(m_db, InsertStatement(VisitTable()));
    if (!insert.IsPrepared()) {
        return HResultFromSqlite(insert.PrepareResult());
    }
    int visitId = 0;
    HRESULT hr = NextIdentity("Visit", visitId);
    if (FAILED(hr)) {
        return hr;
    }
    // Both keys are set before WriteVisit, which reads them from the visit.
    visit.SetVisitPatientId(patientId);
    visit.SetVisitId(visitId);
    CRowWriter row(insert, VisitTable());
    WriteVisit(row, visit);
    return insert.Execute();
}

HRESULT CSqlCeDataManager::UpdatePatient(CPatient& patient)
{
    CTransaction transaction(m_db);
    if (const HRESULT begun = transaction.Begin(); FAILED(begun)) {
        Show("Failed to start transaction", MB_OK, begun);
        return begun;
    }
    // EXTENDED_XML comes from the server and is never rewritten by the device.
    const std::string_view skip[] = {"EXTENDED_XML"};
    CSqlStatement update(m_db, UpdateStatement(PatientTable(), skip));
    if (!update.IsPrepared()) {
        const HRESULT hr = HResultFromSqlite(update.PrepareResult());
        Show("Failed to OpenRowset on patient index", MB_OK, hr);
        return hr;
    }
    CRowWriter row(update, PatientTable());
    // Binds all columns as for an insert; the one left out of this update has no parameter and is
    // passed over.
    WritePatient(row, patient);
    HRESULT hr = update.Execute();
    if (FAILED(hr)) {
        Show("Failed to update rows from patient IRowset", MB_OK, hr);
        return hr;
    }
    // An update that matches no row is no error for SQLite, so the count shows that the patient's
    // row is gone. Returning here rolls back.
    if (sqlite3_changes(m_db) == 0) {
        Show("Failed to seek on patient index", MB_OK, DB_E_NOTFOUND);
        return DB_E_NOTFOUND;
    }
    hr = SaveVisit(patient);
    if (FAILED(hr)) {
        Show("Failed to save patient visit information", MB_OK | MB_ICONEXCLAMATION, hr);
        return hr;
    }
    hr = transaction.Commit();
    if (FAILED(hr)) {
        Show("Failed to update rows from patient IRowset", MB_OK, hr);
    }
    return hr;
}

HRESULT CSqlCeDataManager::SaveVisit(CPatient& patient)
{
    CPatientVisit* visit = patient.GetVisits().GetCurrent();
    // Only the current visit is saved. If it is not dirty, its charges are not checked either.
    if (visit == nullptr || !visit->IsDirty()) {
        return S_OK;
    }
    HRESULT hr = S_OK;
    if (!visit->IsStored()) {
        // A visit added to a stored patient has no row yet.
        hr = InsertVisit(*visit, patient.GetPatientId());
    } else {
        CSqlStatement update(m_db, UpdateStatement(VisitTable()));
        CRowWriter row(update, VisitTable());
        WriteVisit(row, *visit);
        // Replaces the patient id that WriteVisit has just bound from the visit, so the row is
        // written for the patient being saved.
        row.Int("PATIENT_ID", patient.GetPatientId());
        hr = update.Execute();
        if (SUCCEEDED(hr) && sqlite3_changes(m_db) == 0) {
            hr = DB_E_NOTFOUND;
        }
    }
    if (FAILED(hr)) {
        ReportRowStatus();
        return hr;
    }
    // Comes after the visit, because a new visit has its id only then and new charges copy it.
    hr = SaveCharges(*visit, patient.GetPatientId());
    if (SUCCEEDED(hr)) {
        // A visit counts as saved only when its charges were written too.
        visit->SetState(StateSaved);
    }
    return hr;
}

HRESULT CSqlCeDataManager::SaveCharges(CPatientVisit& visit, int patientId)
{
    CChargeList& charges = visit.GetCharges();
    // Each statement is prepared when the first charge needs it and reused for the rest, so a
    // visit without changed charges prepares none.
    std::optional<CSqlStatement> insert;
    std::optional<CSqlStatement> update;
    HRESULT hr = S_OK;
    for (const std::unique_ptr<CCharge>& charge : charges) {
        if (!charge->IsDirty()) {
            continue;
        }
        if (charge->IsStored()) {
            if (!update) {
                update.emplace(m_db, UpdateStatement(ChargeTable()));
            }
            CRowWriter row(*update, ChargeTable());
            WriteCharge(row, *charge);
            hr = update->Execute();
            update->Reset();
            // The reset does not affect this count. Zero means the charge has no row in the file
            // any more, which is turned into a failure.
            if (SUCCEEDED(hr) && sqlite3_changes(m_db) == 0) {
                hr = DB_E_NOTFOUND;
            }
        } else {
            if (!insert) {
                insert.emplace(m_db, InsertStatement(ChargeTable()));
            }
            int chargeId = 0;
            hr = NextIdentity("CHARGEHDR", chargeId);
            if (SUCCEEDED(hr)) {
                // A new charge belongs to the visit it is saved with.
                charge->SetVisitId(visit.GetVisitId());
                charge->SetPatientId(patientId);
                charge->SetChargeId(chargeId);
                CRowWriter row(*insert, ChargeTable());
                WriteCharge(row, *charge);
                hr = insert->Execute();
                insert->Reset();
            }
        }
        if (FAILED(hr)) {
            ReportRowStatus();
            return hr;
        }
        // Set before the transaction commits; if a later step fails, the snapshot in SavePatient
        // puts the old state back.
        charge->SetState(StateSaved);
    }
    return hr;
}

HRESULT CSqlCeDataManager::DeletePatient(CPatient& patient)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // Without stored rows there is nothing to delete, and marking the object detached is enough.
    if (!patient.IsStored()) {
        patient.SetState(StateDetached);
        return S_OK;
    }
    CTransaction transaction(m_db);
    HRESULT hr = transaction.Begin();
    if (SUCCEEDED(hr)) {
        // A Patient row that is already gone still leaves its visit and charges to delete.
        hr = ExecuteDelete("DELETE FROM Patient WHERE PATIENT_ID = ?", {patient.GetPatientId()});
    }
    if (SUCCEEDED(hr)) {
        CPatientVisit* visit = patient.GetVisits().GetCurrent();
        // DeleteVisit makes its own transaction object, which joins the one above, so nothing is
        // final until the commit below.
        hr = visit != nullptr ? DeleteVisit(*visit) : S_OK;
    }
    if (SUCCEEDED(hr)) {
        const HRESULT committed = transaction.Commit();
        // A failed commit replaces the result; otherwise the result of the deletes is kept.
        hr = FAILED(committed) ? committed : hr;
    }
    return Reported(hr);
}

HRESULT CSqlCeDataManager::DeleteVisit(CPatientVisit& visit)
{
    // Owns the transaction when called from Delete and joins the outer one when called from
    // DeletePatient. Either way the visit and its listed charges go together or not at all.
    CTransaction transaction(m_db);
    HRESULT hr = transaction.Begin();
    if (SUCCEEDED(hr)) {
        hr = ExecuteDelete("DELETE FROM VISIT WHERE VISIT_ID = ? AND PATIENT_ID = ?",
                           {visit.GetVisitId(), visit.GetVisitPatientId()});
    }
    for (const std::unique_ptr<CCharge>& charge : visit.GetCharges()) {
        if (FAILED(hr)) {
            break;
        }
        hr = DeleteCharge(*charge);
    }
    if (SUCCEEDED(hr)) {
        const HRESULT committed = transaction.Commit();
        hr = FAILED(committed) ? committed : hr;
    }
    return hr;
}

HRESULT CSqlCeDataManager::DeleteCharge(const CCharge& charge)
{
    // All three ids must match, so a charge whose visit or patient id differs from the stored row
    // deletes nothing.
    return ExecuteDelete("DELETE FROM CHARGEHDR WHERE CHARGE_KEY = ? AND PATIENT_ID = ? AND VISIT_ID = ?",
                         {charge.GetChargeId(), charge.GetPatientId(), charge.GetVisitId()});
}

HRESULT CSqlCeDataManager::DeletePickListEntry(const CKeyValue& entry)
{
    return ExecuteDelete("DELETE FROM PICKLIST WHERE CATEGORY_ID = ? AND IKEY = ?",
                         {entry.GetCategory(), entry.GetKey()});
}

HRESULT CSqlCeDataManager::ExecuteDelete(std::string_view sql, std::initializer_list<int> keys)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement statement(m_db, sql);
    // SQLite numbers parameters from 1, and the keys must be given in the order of the question
    // marks.
    int index = 1;
    for (int key : keys) {
        statement.BindInt(index++, key);
    }
    return statement.Execute();
}

HRESULT CSqlCeDataManager::Delete(CBase& object, int kind)
{
    // The kind names the expected class and the cast checks it; an object of another class gives
    // E_INVALIDARG before the file is touched.
    switch (kind) {
    case KindPatient:
        if (auto* patient = dynamic_cast<CPatient*>(&object)) {
            // Not wrapped in Reported, because DeletePatient does that itself.
            return DeletePatient(*patient);
        }
        return E_INVALIDARG;
    case KindPatientVisit:
        if (auto* visit = dynamic_cast<CPatientVisit*>(&object)) {
            // The connection is checked here because DeleteVisit begins a transaction on it
            // straight away; the other deletes check it on their own.
            return m_db == nullptr ? E_POINTER : Reported(DeleteVisit(*visit));
        }
        return E_INVALIDARG;
    case KindCharge:
        if (auto* charge = dynamic_cast<CCharge*>(&object)) {
            return Reported(DeleteCharge(*charge));
        }
        return E_INVALIDARG;
    case KindKeyValue:
        if (auto* entry = dynamic_cast<CKeyValue*>(&object)) {
            return Reported(DeletePickListEntry(*entry));
        }
        return E_INVALIDARG;
    case KindEntityRel:
        return Reported(DeleteEntityRel(object));
    default:
        return E_FAIL;
    }
}

// ---- operations of later steps ----

HRESULT CSqlCeDataManager::ReservedOk()
{
    return S_OK;
}

HRESULT CSqlCeDataManager::ReservedFail()
{
    // Does not go through Reported, so the last error text stays as it was.
    return E_FAIL;
}
