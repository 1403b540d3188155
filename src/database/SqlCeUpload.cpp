#include "database/SqlCeDataManager.h"

#include "database/RowTransfer.h"
#include "database/SqlStatement.h"
#include "datamodel/XmlText.h"

#include <QByteArray>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

using namespace pellix::db;

namespace {

constexpr std::string_view kPatientSql =
    "SELECT PATIENT_ID,PATIENT_ACCT_NV,LAST_NAME_NV,FIRST_NAME_NV,DOB_DT,GENDER_TI,PATIENT_PMSH_FIELD,PHONE_NV,"
    "ALLERGIES_NV,PHYSICIAN_NAME_NV,PATIENT_PCPID_FIELD,FLAG_BT,PATIENT_VISIT_UNIQUE_ID,CHARGING_PHYSICIAN_NAME_NV,"
    "VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS FROM PATIENT "
    "WHERE (LASTMODIFIED > ? OR VOLATILE = 1) AND RECORDSTATUS IN ('A','D')";

constexpr std::string_view kVisitSql =
    "SELECT VISIT_ID,PATIENT_ID,IS_HISTORY_BT,REFERRING_PHYSICIAN_NV,LOCATION_NV,ROOM_NV,NOTES_NV,DOA_DT,"
    "DISCHARGE_DT,MEDICATION_NV,VISIT_TYPE_NV,COMPLAINT_NV,IS_DELETED_BT,VISIT_CHARGES_FIELD,ASSISTING_NV,"
    "VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS FROM VISIT "
    "WHERE (LASTMODIFIED > ? OR VOLATILE = 1) AND RECORDSTATUS IN ('A','D')";

#define PELLIX_CODE_CURSOR(table)                                                                                      \
    "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2,VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS "         \
    "FROM " table " WHERE LASTMODIFIED > ? AND RECORDSTATUS IN ('A','D') AND VOLATILE = 1"

constexpr std::string_view kCodeSql = PELLIX_CODE_CURSOR("CODE");
constexpr std::string_view kModifierSql = PELLIX_CODE_CURSOR("MODIFIER");
constexpr std::string_view kEMCodeSql = PELLIX_CODE_CURSOR("EMCODE");
constexpr std::string_view kICDFavoriteSql = PELLIX_CODE_CURSOR("ICD_FAVORITE");
constexpr std::string_view kCPTFavoriteSql = PELLIX_CODE_CURSOR("CPT_FAVORITE");

#undef PELLIX_CODE_CURSOR

constexpr std::string_view kPickListSql =
    "SELECT CATEGORY_ID,IKEY,VALUE,VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS FROM PICKLIST "
    "WHERE LASTMODIFIED > ? AND RECORDSTATUS IN ('A','D') AND VOLATILE = 1";

// The charge cursors below join a code table on a charge's slot. A slot of -1 is empty: it names
// no code, even where a code table holds a row under -1 (a database from before such rows were
// kept out), so no row with that id is joined.

// One row per code and changed charge that names it: the procedure of a charge from the code
// tree, and each of its diagnoses.
constexpr std::string_view kChargeCPTDescSql =
    "SELECT C.ID,C.STRING1,C.STRING2 FROM CODE C, CHARGEHDR CH "
    "WHERE ((C.ID = CH.CPT_ID AND CH.SOURCE = 1) OR C.ID = CH.ICD_ID1 OR C.ID = CH.ICD_ID2 "
    "OR C.ID = CH.ICD_ID3 OR C.ID = CH.ICD_ID4) AND C.ID <> -1 "
    "AND CH.LASTMODIFIED > ? AND CH.RECORDSTATUS IN ('A','D') AND CH.VOLATILE = 1";

constexpr std::string_view kChargeModDescSql =
    "SELECT ID,STRING1,STRING2 FROM MODIFIER, CHARGEHDR CH WHERE ID = CH.MOD_ID AND ID <> -1 AND CH.LASTMODIFIED > ? "
    "AND CH.RECORDSTATUS IN ('A','D') AND CH.VOLATILE = 1";

constexpr std::string_view kChargeEMDescSql =
    "SELECT ID,STRING1,STRING2 FROM EMCODE, CHARGEHDR CH WHERE ID = CH.CPT_ID AND ID <> -1 AND CH.SOURCE  = 3 "
    "AND CH.LASTMODIFIED > ? AND CH.RECORDSTATUS IN ('A','D') AND CH.VOLATILE = 1";

constexpr std::string_view kChargeCPTFavDescSql =
    "SELECT ID,STRING1,STRING2 FROM CPT_FAVORITE, CHARGEHDR CH WHERE ID = CH.CPT_ID AND ID <> -1 AND CH.SOURCE  = 2 "
    "AND CH.LASTMODIFIED > ? AND CH.RECORDSTATUS IN ('A','D') AND CH.VOLATILE = 1";

#define PELLIX_ICD_FAV_CURSOR(slot)                                                                                    \
    "SELECT C.ID,C.STRING1,C.STRING2 FROM ICD_FAVORITE C, CHARGEHDR CH WHERE C.ID = CH.ICD_ID" slot                    \
    " AND C.ID <> -1 AND CH.LASTMODIFIED > ? AND CH.RECORDSTATUS IN ('A','D') AND CH.VOLATILE = 1 "

// One query per diagnosis slot, run in slot order.
constexpr std::array<std::string_view, 4> kChargeICDFavDescSql = {
    PELLIX_ICD_FAV_CURSOR("1"), PELLIX_ICD_FAV_CURSOR("2"), PELLIX_ICD_FAV_CURSOR("3"), PELLIX_ICD_FAV_CURSOR("4")};

#undef PELLIX_ICD_FAV_CURSOR

constexpr std::string_view kChargeSql =
    "SELECT CHARGE_KEY,VISIT_ID,PATIENT_ID,CPT_ID,MOD_ID,ICD_ID1,ICD_ID2,ICD_ID3,ICD_ID4,PROC_DATE_DT,"
    "CHARGE_RESPONSIBILITY_FIELD,CHARGE_ATTENDING_FIELD,SOURCE,VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS "
    "FROM CHARGEHDR WHERE LASTMODIFIED > ? AND RECORDSTATUS IN ('A','D') AND VOLATILE = 1";

constexpr std::string_view kEntityRelSql =
    "SELECT ID,ENTITYTYPE,RELATIONTYPE,ENTITYKEY1,ENTITYKEY2,INT1,INT2,STRING1,STRING2,VOLATILE,DATECREATED,"
    "LASTMODIFIED,RECORDSTATUS FROM ENTITY_REL WHERE (LASTMODIFIED > ?) AND RECORDSTATUS IN ('A','D') AND VOLATILE = 1";

std::string_view CursorSql(int type)
{
    switch (type) {
    case 1:
        return kPatientSql;
    case 2:
        return kVisitSql;
    case 3:
        return kCodeSql;
    case 4:
        return kModifierSql;
    case 5:
        return kEMCodeSql;
    case 6:
        return kICDFavoriteSql;
    case 7:
        return kCPTFavoriteSql;
    case 8:
        return kPickListSql;
    case 9:
        return kChargeCPTDescSql;
    case 10:
        return kChargeModDescSql;
    case 11:
        return kChargeEMDescSql;
    case 12:
        return kChargeCPTFavDescSql;
    case 14:
        return kChargeSql;
    case 15:
        return kEntityRelSql;
    default:
        return {};
    }
}

// The names of the select list as the query spells them, without a table prefix. SQLite would
// report the spelling of the table's definition instead ("EntityType" for ENTITYTYPE).
QStringList SelectListNames(std::string_view sql)
{
    constexpr std::string_view kSelect = "SELECT ";
    constexpr std::string_view kFrom = " FROM ";
    const std::size_t from = sql.find(kFrom);
    const std::string_view list = sql.substr(kSelect.size(), from - kSelect.size());
    QStringList names;
    for (const QByteArray& item : QByteArray(list.data(), qsizetype(list.size())).split(',')) {
        QByteArrayView name = QByteArrayView(item).trimmed();
        if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) {
            name = name.sliced(dot + 1);
        }
        names << QString::fromLatin1(name);
    }
    return names;
}

// What the OLE Automation conversion of a double gives at date magnitudes: 15 significant
// digits, no trailing zeros, no trailing point, '.' as the decimal point. Written at `out`, which
// holds kDayNumberChars, enough for any double in this form; returns the end.
constexpr int kDayNumberChars = 720;

char* FormatDayNumber(double value, char* out)
{
    if (value == 0.0 || !std::isfinite(value)) {
        *out = '0';
        return out + 1;
    }
    const double magnitude = std::fabs(value);
    // Below 1 this is zero or negative: the zeros after the point are not significant.
    const int integerDigits = int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::max(0, 15 - integerDigits);
    const auto result = std::to_chars(out, out + kDayNumberChars, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        *out = '0'; // cannot happen: the buffer holds the longest form
        return out + 1;
    }
    char* end = result.ptr;
    if (std::find(out, end, '.') != end) {
        while (end[-1] == '0') {
            --end;
        }
        if (end[-1] == '.') {
            --end;
        }
    }
    if (end - out == 2 && out[0] == '-' && out[1] == '0') {
        out[0] = '0';
        end = out + 1;
    }
    return end;
}

// How a column's value is rendered, by its declared type.
enum class ColumnKind
{
    Int,
    Bit,
    DateTime,
    Other,
};

// The declared types are the statement's, the same for every row: looked up once per cursor, with
// the text that opens each column's piece.
struct CursorColumn
{
    QString opening; // " NAME=\""
    ColumnKind kind = ColumnKind::Other;
};

std::vector<CursorColumn> CursorColumns(sqlite3_stmt* statement, const QStringList& names)
{
    std::vector<CursorColumn> columns(static_cast<std::size_t>(sqlite3_column_count(statement)));
    for (int column = 0; column < int(columns.size()); ++column) {
        CursorColumn& entry = columns[std::size_t(column)];
        const QString name =
            column < names.size() ? names[column] : QString::fromUtf8(sqlite3_column_name(statement, column));
        entry.opening = QStringLiteral(" ") + name + QStringLiteral("=\"");
        const char* declared = sqlite3_column_decltype(statement, column);
        const std::string_view type = declared != nullptr ? declared : "";
        entry.kind = type == "INT"        ? ColumnKind::Int
                     : type == "BIT"      ? ColumnKind::Bit
                     : type == "DATETIME" ? ColumnKind::DateTime
                                          : ColumnKind::Other;
    }
    return columns;
}

// One row's text, written in place: each piece makes room for its longest form, and the text is cut
// to what was written at the end.
class CRowText
{
public:
    CRowText() { m_text.resize(256); }

    // Room for `count` more characters.
    char16_t* Room(qsizetype count)
    {
        if (m_size + count > m_text.size()) {
            m_text.resize(std::max(m_text.size() * 2, m_size + count));
        }
        return reinterpret_cast<char16_t*>(m_text.data()) + m_size;
    }
    void Wrote(const char16_t* end) { m_size = end - reinterpret_cast<const char16_t*>(m_text.constData()); }
    qsizetype Size() const { return m_size; }
    void Cut(qsizetype size) { m_size = size; }

    void Append(const QString& text)
    {
        char16_t* out = Room(text.size());
        Wrote(std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), text.size(), out));
    }
    // ASCII as it is.
    void AppendAscii(const char* begin, const char* end)
    {
        char16_t* out = Room(end - begin);
        Wrote(std::transform(begin, end, out, [](char c) { return char16_t(static_cast<unsigned char>(c)); }));
    }
    QString Take()
    {
        m_text.truncate(m_size);
        return std::move(m_text);
    }

private:
    QString m_text;
    qsizetype m_size = 0;
};

// Attribute values go inside double quotes on one command line: besides the markup characters,
// carriage return, line feed and tab become character references, or a carriage return would end
// an unencrypted command early and the parser would fold the others into blanks. The longest
// replacement is six characters.
constexpr qsizetype kLongestEscape = 6;

char16_t* WriteEscaped(char16_t* out, char16_t c)
{
    const auto put = [&out](std::u16string_view text) { out = std::copy(text.begin(), text.end(), out); };
    if (const std::u16string_view reference = XmlReferenceOf(c); !reference.empty()) {
        put(reference);
        return out;
    }
    switch (c) {
    case u'\r':
        put(u"&#13;");
        break;
    case u'\n':
        put(u"&#10;");
        break;
    case u'\t':
        put(u"&#9;");
        break;
    default:
        *out++ = c;
    }
    return out;
}

// A text column's value, escaped, straight from its UTF-8 while it is ASCII; other text is decoded
// first. An empty value is left out.
void AppendTextAttribute(CRowText& row, const QString& opening, sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    if (text == nullptr || bytes <= 0) {
        return;
    }
    const qsizetype start = row.Size();
    row.Append(opening);
    char16_t* out = row.Room(bytes * kLongestEscape + 2);
    bool ascii = true;
    for (int i = 0; i < bytes && ascii; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        ascii = c < 0x80;
        out = WriteEscaped(out, c);
    }
    if (!ascii) {
        row.Cut(start);
        const QString decoded = QString::fromUtf8(text, bytes);
        row.Append(opening);
        out = row.Room(decoded.size() * kLongestEscape + 2);
        for (const QChar c : decoded) {
            out = WriteEscaped(out, c.unicode());
        }
    }
    *out++ = u'"';
    *out++ = u' ';
    row.Wrote(out);
}

// Digits and a sign need no escaping.
void AppendNumber(CRowText& row, const QString& opening, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    row.Append(opening);
    row.AppendAscii(digits, end);
    row.AppendAscii("\" ", "\" " + 2);
}

// A timestamp's OLE day number; a text that is no timestamp gives "0", as no date does.
void AppendDate(CRowText& row, const QString& opening, sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = text != nullptr ? sqlite3_column_bytes(statement, column) : 0;
    // Timestamps are short ASCII: read from a copy on the stack, without a string of their own.
    char16_t wide[32];
    COleDateTime date;
    if (bytes <= int(std::size(wide)) &&
        std::all_of(text, text + bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::transform(text, text + bytes, wide, [](char c) { return char16_t(c); });
        date = TimestampToDate(QStringView(wide, bytes));
    } else {
        date = TimestampToDate(QString::fromUtf8(text, bytes));
    }
    char digits[kDayNumberChars];
    const char* end = FormatDayNumber(date.GetDayNumber(), digits);
    row.Append(opening);
    row.AppendAscii(digits, end);
    row.AppendAscii("\" ", "\" " + 2);
}

// Every column's value by its declared type, in column order, each as " NAME=\"value\" "; a null or
// empty value is left out.
QString FormatRowAttributes(sqlite3_stmt* statement, const std::vector<CursorColumn>& columns)
{
    CRowText row;
    for (int column = 0; column < int(columns.size()); ++column) {
        const CursorColumn& entry = columns[std::size_t(column)];
        const int storage = sqlite3_column_type(statement, column);
        if (storage == SQLITE_NULL) {
            continue;
        }
        switch (entry.kind) {
        case ColumnKind::Int:
            AppendNumber(row, entry.opening, sqlite3_column_int(statement, column));
            break;
        case ColumnKind::Bit:
            AppendNumber(row, entry.opening, sqlite3_column_int(statement, column) != 0 ? -1 : 0);
            break;
        case ColumnKind::DateTime:
            AppendDate(row, entry.opening, statement, column);
            break;
        case ColumnKind::Other:
            if (storage == SQLITE_INTEGER) {
                AppendNumber(row, entry.opening, sqlite3_column_int64(statement, column));
            } else {
                AppendTextAttribute(row, entry.opening, statement, column);
            }
            break;
        }
    }
    return row.Take();
}

} // namespace

// The queries of one cursor type, run one after the other; each row is stepped to and rendered when
// it is asked for.
class CSqlCeDataManager::CUploadRowCursor final : public CUploadCursor
{
public:
    explicit CUploadRowCursor(CSqlCeDataManager& manager) : m_manager(manager) {}

    // Prepares the query and binds its one parameter.
    HRESULT Add(std::string_view sql, const QString& since)
    {
        CSqlStatement statement(m_manager.m_db, sql);
        if (!statement.IsPrepared()) {
            const HRESULT hr = HResultFromSqlite(statement.PrepareResult());
            return FAILED(hr) ? hr : E_FAIL;
        }
        statement.BindText(1, since);
        std::vector<CursorColumn> columns = CursorColumns(statement.Get(), SelectListNames(sql));
        m_queries.push_back({std::move(statement), std::move(columns)});
        return S_OK;
    }

    HRESULT Next(QString& row) override
    {
        if (FAILED(m_failure)) {
            return m_failure;
        }
        while (m_current < m_queries.size()) {
            Query& query = m_queries[m_current];
            const int rc = query.statement.Step();
            if (rc == SQLITE_ROW) {
                row = FormatRowAttributes(query.statement.Get(), query.columns);
                return S_OK;
            }
            if (rc != SQLITE_DONE) {
                m_manager.ReportRowStatus();
                const HRESULT hr = HResultFromSqlite(rc);
                m_failure = FAILED(hr) ? hr : E_FAIL;
                m_queries.clear();
                return m_failure;
            }
            // Finished: it no longer keeps its statement.
            query.statement = CSqlStatement();
            ++m_current;
        }
        return DB_S_ENDOFROWSET;
    }

private:
    struct Query
    {
        CSqlStatement statement;
        std::vector<CursorColumn> columns;
    };

    CSqlCeDataManager& m_manager;
    std::vector<Query> m_queries;
    std::size_t m_current = 0;
    HRESULT m_failure = S_OK;
};

HRESULT CSqlCeDataManager::OpenUploadCursor(const UploadRowsArgs& args, std::unique_ptr<CUploadCursor>& cursor)
{
    cursor.reset();
    if (m_db == nullptr) {
        return E_POINTER;
    }
    auto opened = std::make_unique<CUploadRowCursor>(*this);
    const QString since = DateToTimestamp(args.since);
    if (args.cursorType == 13) {
        for (const std::string_view sql : kChargeICDFavDescSql) {
            if (const HRESULT hr = opened->Add(sql, since); FAILED(hr)) {
                return hr;
            }
        }
    } else if (const std::string_view sql = CursorSql(args.cursorType); !sql.empty()) {
        if (const HRESULT hr = opened->Add(sql, since); FAILED(hr)) {
            return hr;
        }
    }
    // No such cursor: one without rows.
    cursor = std::move(opened);
    return S_OK;
}

HRESULT CSqlCeDataManager::SelectUploadRows(const UploadRowsArgs& args, UploadRowArray& rows)
{
    if (args.cursorType != 13 && CursorSql(args.cursorType).empty()) {
        return S_OK; // no such cursor: nothing to upload
    }
    std::unique_ptr<CUploadCursor> cursor;
    HRESULT hr = OpenUploadCursor(args, cursor);
    if (FAILED(hr)) {
        return hr;
    }
    UploadRowArray read;
    QString row;
    while ((hr = cursor->Next(row)) == S_OK) {
        read << std::move(row);
    }
    if (FAILED(hr)) {
        return hr;
    }
    rows = std::move(read);
    return DB_S_ENDOFROWSET;
}
