#pragma once

#include "platform/HResult.h"

#include <QByteArrayView>
#include <QString>

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement of a connection, finalized with the object. Values only ever reach the
// statement as bound parameters.
class CSqlStatement
{
public:
    CSqlStatement() = default;
    CSqlStatement(sqlite3* db, std::string_view sql);
    ~CSqlStatement();
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;
    CSqlStatement(CSqlStatement&& other) noexcept;
    CSqlStatement& operator=(CSqlStatement&& other) noexcept;

    // The SQLite result of the preparation.
    int PrepareResult() const { return m_prepareResult; }
    bool IsPrepared() const { return m_stmt != nullptr; }
    sqlite3_stmt* Get() const { return m_stmt; }

    // 1-based; 0 when the statement has no parameter of that name (":NAME").
    int ParameterIndex(std::string_view name) const;
    void BindInt(int index, int value);
    void BindText(int index, const QString& value);
    // UTF-8 text bound without a copy: it must stay unchanged until the statement has run.
    void BindUtf8(int index, QByteArrayView text);
    void BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step();
    // Ready for the next execution, with every parameter unbound.
    void Reset();

    // Runs the statement to its end; S_OK or the failure as an HRESULT.
    HRESULT Execute();

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_prepareResult = 0;
};

// A SQLite result as an HRESULT: unique and other constraint violations DB_E_INTEGRITYVIOLATION,
// memory E_OUTOFMEMORY; a full disk, an I/O error, a file that is no database of this password, a
// damaged, locked, read-only or unopenable file and a refused password each their own (FailureReason
// says why); every other failure E_FAIL. With the connection, an I/O error of a file that may grow no
// further (no space, or past the file-size limit) is the full disk that it is.
HRESULT HResultFromSqlite(int result, sqlite3* db = nullptr);
// The reason of a failure of HResultFromSqlite in words, for the last-error text and the messages;
// empty for results that have none of their own.
QString FailureReason(HRESULT hr);
