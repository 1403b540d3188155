#pragma once

#include "database/DatabaseSchema.h"
#include "platform/OleDateTime.h"

#include <QString>

#include <string_view>

class CBase;
class CCharge;
class CKeyValue;
class CPatient;
class CPatientVisit;
class CSetting;
class CSqlStatement;
struct sqlite3_stmt;

// How values of the data objects are stored in the columns, and the per-class transfers between an
// object and a row.
namespace pellix::db {

// The text of a DATETIME column, "YYYY-MM-DD HH:MM:SS"; a date that is not valid is stored as the
// OLE null date "1899-12-30 00:00:00".
QString DateToTimestamp(const COleDateTime& date);
// The date of a DATETIME text, to whole seconds. 1899-12-30 at any time of day, and a text that is
// not a date, give day 0 with status invalid.
COleDateTime TimestampToDate(QStringView text);

// FLAG_BT: a checked patient is stored as 65535 (the low 16 bits set), else 0; a row reads as
// checked when its low 16 bits are all ones, so -1 does and 1 does not.
int CheckedToFlag(int checked);
int FlagToChecked(int flag);

// BIT columns hold 0 or 1: any non-zero object value is stored as 1, and a stored true reads as 1.
int ToBit(int value);
int FromBit(int stored);

// The text cut to `width` UTF-16 units; a surrogate pair is never split (its first half goes too).
QString CutText(const QString& text, int width);

// The longest extended XML a new patient row takes.
inline constexpr int kExtendedXmlWidth = 32766;

// Binds values to the named parameters (":COLUMN") of a statement over one table; columns the
// statement does not name are left out, which is how a column is "ignored" on update. Texts are
// cut to the column's width.
class CRowWriter
{
public:
    CRowWriter(CSqlStatement& statement, const TableDef& table) : m_statement(statement), m_table(table) {}

    void Int(std::string_view column, int value);
    void Bit(std::string_view column, int value);
    void Text(std::string_view column, const QString& value);
    void Date(std::string_view column, const COleDateTime& value);
    void Null(std::string_view column);

private:
    CSqlStatement& m_statement;
    const TableDef& m_table;
};

// Reads the columns of the current result row by position.
class CRowReader
{
public:
    explicit CRowReader(sqlite3_stmt* statement) : m_stmt(statement) {}

    int Int(int column) const;
    int Bit(int column) const { return FromBit(Int(column)); }
    QString Text(int column) const;
    COleDateTime Date(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* m_stmt;
};

// VOLATILE, DATECREATED, LASTMODIFIED and RECORDSTATUS ("A" on every write).
void WriteCommonColumns(CRowWriter& row, const CBase& object);
// Reads the four columns from `first` on: the flag through its setter, the dates directly.
void ReadCommonColumns(const CRowReader& row, int first, CBase& object);

// Every column of Patient. The key is bound when the statement names it; EXTENDED_XML is null when
// empty and cut to its width.
void WritePatient(CRowWriter& row, const CPatient& patient);
// A row of SelectStatement(PatientTable()).
void ReadPatient(const CRowReader& row, CPatient& patient);

// IS_HISTORY_BT is always 0. The two keys come from the visit itself.
void WriteVisit(CRowWriter& row, const CPatientVisit& visit);
// VISIT_ID, PATIENT_ID, IS_HISTORY_BT, REFERRING_PHYSICIAN_NV ... ASSISTING_NV: the columns of Visit
// before the bookkeeping ones; IS_HISTORY_BT is not read.
void ReadVisit(const CRowReader& row, CPatientVisit& visit);

void WriteCharge(CRowWriter& row, const CCharge& charge);
// CHARGE_KEY ... SOURCE: the columns of CHARGEHDR before the bookkeeping ones.
void ReadCharge(const CRowReader& row, CCharge& charge);

void WriteKeyValue(CRowWriter& row, const CKeyValue& entry);
// CATEGORY_ID, IKEY, VALUE, then the bookkeeping columns.
void ReadKeyValue(const CRowReader& row, CKeyValue& entry);

void WriteSetting(CRowWriter& row, const CSetting& setting);
// NAME_NV, VALUE_NV, then the bookkeeping columns; each marks the setting modified.
void ReadSetting(const CRowReader& row, CSetting& setting);

} // namespace pellix::db
