/*
 * Wraps one SQLite statement from preparation to finalization and turns SQLite result codes into
 * HRESULTs and readable reasons. The constructor compiles the SQL and keeps the result, values are
 * bound by 1-based index, and the statement then runs row by row through Step or to its end
 * through Execute. Bind calls report nothing back, so failures surface in the prepare result, Step
 * or Execute. FailureReason switches on the same constants HResultFromSqlite returns, so the two
 * must be changed together.
 */
#include "database/SqlStatement.h"

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <utility>

CSqlStatement::CSqlStatement(sqlite3* db, std::string_view sql)
{
    // The length is passed explicitly, so the view needs no terminating zero.
    m_prepareResult = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr);
    if (m_prepareResult != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

CSqlStatement::~CSqlStatement()
{
    sqlite3_finalize(m_stmt);
}

// The source is left with a null handle, so its destructor finalizes nothing.
CSqlStatement::CSqlStatement(CSqlStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_prepareResult(other.m_prepareResult)
{
}

CSqlStatement& CSqlStatement::operator=(CSqlStatement&& other) noexcept
{
    // Without this check a self-move would finalize the statement and then keep the dead handle.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_prepareResult = other.m_prepareResult;
    }
    return *this;
}

int CSqlStatement::ParameterIndex(std::string_view name) const
{
    char buffer[64];
    // Two extra bytes hold the colon and the terminating zero, so names of up to 62 characters
    // fit; a longer one gives 0, like an unknown name.
    if (m_stmt == nullptr || name.size() + 2 > sizeof buffer) {
        return 0;
    }
    buffer[0] = ':';
    name.copy(buffer + 1, name.size());
    buffer[name.size() + 1] = '\0';
    return sqlite3_bind_parameter_index(m_stmt, buffer);
}

void CSqlStatement::BindInt(int index, int value)
{
    sqlite3_bind_int(m_stmt, index, value);
}

void CSqlStatement::BindText(int index, const QString& value)
{
    // The file holds UTF-8: converted here once, rather than bound as UTF-16 for SQLite to convert.
    const QByteArray text = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array is gone when this
    // method returns.
    sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void CSqlStatement::BindUtf8(int index, QByteArrayView text)
{
    // An empty text is bound as one, never as NULL.
    sqlite3_bind_text(m_stmt, index, text.data() != nullptr ? text.data() : "", int(text.size()), SQLITE_STATIC);
}

void CSqlStatement::BindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
}

int CSqlStatement::Step()
{
    return m_stmt == nullptr ? SQLITE_MISUSE : sqlite3_step(m_stmt);
}

void CSqlStatement::Reset()
{
    if (m_stmt != nullptr) {
        sqlite3_reset(m_stmt);
        // sqlite3_reset alone keeps the bound values, which would carry over into the next
        // execution.
        sqlite3_clear_bindings(m_stmt);
    }
}

HRESULT CSqlStatement::Execute()
{
    // A null handle with SQLITE_OK means nothing was ever compiled, for instance a
    // default-constructed or moved-from object; that ends as E_FAIL.
    if (m_stmt == nullptr) {
        return HResultFromSqlite(m_prepareResult == SQLITE_OK ? SQLITE_MISUSE : m_prepareResult);
    }
    int result = SQLITE_ROW;
    // Rows are stepped over and discarded.
    while (result == SQLITE_ROW) {
        result = sqlite3_step(m_stmt);
    }
    // Bindings survive this reset, so a second Execute runs with the same values.
    sqlite3_reset(m_stmt);
    return result == SQLITE_DONE ? S_OK : HResultFromSqlite(result, sqlite3_db_handle(m_stmt));
}

namespace {

constexpr HRESULT kDiskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
constexpr HRESULT kIoError = HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
constexpr HRESULT kCorrupt = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
constexpr HRESULT kCannotOpen = HRESULT_FROM_WIN32(ERROR_OPEN_FAILED);
constexpr HRESULT kAccessDenied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
constexpr HRESULT kLocked = HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);
constexpr HRESULT kPasswordSetting = HRESULT_FROM_WIN32(ERROR_INVALID_PASSWORD);

} // namespace

HRESULT HResultFromSqlite(int result, sqlite3* db)
{
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, becomes 19,
    // SQLITE_CONSTRAINT.
    switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return S_OK;
    case SQLITE_CONSTRAINT:
        return DB_E_INTEGRITYVIOLATION;
    case SQLITE_NOMEM:
        return E_OUTOFMEMORY;
    case SQLITE_FULL:
        return kDiskFull;
    case SQLITE_IOERR:
        // Compares the whole code, since the mask has already reduced it to SQLITE_IOERR.
        if (result == SQLITE_IOERR_NOMEM) {
            return E_OUTOFMEMORY;
        }
        if (db != nullptr && (sqlite3_system_errno(db) == ENOSPC || sqlite3_system_errno(db) == EFBIG)) {
            return kDiskFull;
        }
        return kIoError;
    case SQLITE_NOTADB:
        return DB_SEC_E_AUTH_FAILED;
    case SQLITE_CORRUPT:
        return kCorrupt;
    case SQLITE_CANTOPEN:
        return kCannotOpen;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return kAccessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kLocked;
    case SQLITE_AUTH:
        return kPasswordSetting; // no authorizer is installed: only the refused password setting gives it
    default:
        return E_FAIL;
    }
}

QString FailureReason(HRESULT hr)
{
    // Success, E_FAIL, E_OUTOFMEMORY and DB_E_INTEGRITYVIOLATION fall to the empty default, so
    // callers need their own wording for them.
    switch (hr) {
    case kDiskFull:
        return QStringLiteral("The disk is full: there is no room left to write the database.");
    case kIoError:
        return QStringLiteral("The database file could not be read or written (input/output error).");
    case DB_SEC_E_AUTH_FAILED:
        return QStringLiteral("The password does not open this file, or it is not a Pellix database.");
    case kCorrupt:
        return QStringLiteral("The database file is damaged.");
    case kCannotOpen:
        return QStringLiteral("The database file or its folder cannot be opened.");
    case kAccessDenied:
        return QStringLiteral("The database file is read-only or may not be written.");
    case kLocked:
        return QStringLiteral("The database is locked by another connection.");
    case kPasswordSetting:
        return QStringLiteral("The DatabasePassword value in registry.ini is empty or cannot be read.");
    default:
        return QString();
    }
}
