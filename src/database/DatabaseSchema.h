#pragma once

#include <span>
#include <string>
#include <string_view>

// The tables and indexes of the database file, in the SQLite dialect of SQLCipher. The tables keep
// the names, columns, widths and keys of the handheld's SQL Server CE file; the column list below is
// also what the row transfer cuts texts by.
namespace pellix::db {

enum class ColumnType
{
    Int,      // INT
    Identity, // INT whose value the data manager draws from the table's counter (-1, -2, ...)
    Bit,      // BIT, stored as 0 or 1
    DateTime, // DATETIME, stored as "YYYY-MM-DD HH:MM:SS"
    Text,     // NVARCHAR(width), compared without case
    LongText, // NTEXT, the one column that accepts null
};

struct ColumnDef
{
    const char* name;
    ColumnType type;
    int width = 0;          // characters, for Text
    const char* extra = ""; // constraint or default after NOT NULL
};

struct TableDef
{
    const char* name;
    std::span<const ColumnDef> columns;
    int keyCount; // leading columns that identify a row (the seek key of its primary index)

    // The column of that name (case-insensitive), or null.
    const ColumnDef* Find(std::string_view column) const;
    // The column's index, or -1.
    int IndexOf(std::string_view column) const;
};

const TableDef& PatientTable();
const TableDef& VisitTable();
const TableDef& ChargeTable();
const TableDef& SettingTable();
const TableDef& PickListTable();
// CODE, ICD_FAVORITE, CPT_FAVORITE, MODIFIER and EMCODE share one layout.
const TableDef& CodeTable(std::string_view name);
const TableDef& EntityRelTable();
// The eleven tables in creation order.
std::span<const TableDef* const> AllTables();

// Holds the last identity value handed out per table, so that keys are never reused.
inline constexpr char kIdentityTable[] = "PELLIX_IDENTITY";

struct IndexDef
{
    const char* name;
    const char* table;
    const char* sql; // as SQLite keeps it in sqlite_master
};

// The statements that build a new file, in order: each table with all its indexes, the identity
// counters.
std::span<const std::string> CreationStatements();
// Every index a file has once made; an open builds the ones that are missing.
std::span<const IndexDef> AllIndexes();

// "INSERT INTO T (a,b,...) VALUES (:a,:b,...)" over every column.
std::string InsertStatement(const TableDef& table);
// "UPDATE T SET c=:c,... WHERE k=:k AND ..." over every column after the key, except those named
// in `skip`.
std::string UpdateStatement(const TableDef& table, std::span<const std::string_view> skip = {});
// "SELECT a,b,... FROM T" over every column, in table order.
std::string SelectStatement(const TableDef& table);

} // namespace pellix::db
