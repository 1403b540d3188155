#include "database/CodeTransfer.h"
#include "database/RowTransfer.h"
#include "database/SqlCeDataManager.h"
#include "database/SqlStatement.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

using namespace pellix::db;

namespace {

constexpr char kCategoriesSql[] =
    "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE WHERE TYPE < 2 ORDER BY ID ASC";
// The unary + keeps the planner off the TYPE index: without statistics it takes TYPE = 2 for selective
// and reads every code of the set, then sorts them, where the ID range reads only the category's, in order.
constexpr char kCodesOfCategorySql[] = "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE "
                                       "WHERE +TYPE = 2 AND ID < ? AND ID > ? ORDER BY ID ASC";
constexpr char kModifiersSql[] = "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM MODIFIER ORDER BY ID";
constexpr char kEMCodesSql[] = "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM EMCODE ORDER BY ID";
constexpr char kICDFavoritesSql[] =
    "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM ICD_FAVORITE ORDER BY ID";
constexpr char kCPTFavoritesSql[] =
    "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CPT_FAVORITE ORDER BY ID";
// A cross-reference row (TYPE 3) holds the ID of its ICD-9 code as decimal text in STRING1. The links of
// one code lie in its ID range: that range, not every link of the code set, is what is read. The rows
// come in the order the code browser lists them, by description and then by code, so that the list
// need not sort them again.
constexpr char kICDCodesSql[] =
    "SELECT C2.ID, C2.PREVIOUSRECORD, C2.NEXTRECORD, C2.TYPE, C2.STRING1, C2.STRING2 FROM CODE C1, CODE C2 "
    "WHERE C2.ID = CAST(C1.STRING1 AS INTEGER) AND +C1.TYPE = 3 AND C1.ID BETWEEN ? AND ? "
    "ORDER BY C2.STRING2, C2.STRING1";

// The widths of the two key columns: a longer key is compared as it would have been stored.
constexpr int kString1Width = 100;
constexpr int kString2Width = 255;

// The code table that LoadByIds reads for a kind, or null.
const char* IdTableOf(int kind)
{
    switch (kind) {
    case KindCode:
    case KindICDCode:
        return "CODE";
    case KindEMCode:
        return "EMCODE";
    case KindFavoriteICD:
        return "ICD_FAVORITE";
    case KindFavoriteCPT:
        return "CPT_FAVORITE";
    default:
        return nullptr;
    }
}

// The code tables that FindCode searches, by kind; the position is that of the table's statement.
constexpr struct
{
    int kind;
    const char* table;
} kTextTables[] = {{KindCode, "CODE"},
                   {KindModifier, "MODIFIER"},
                   {KindEMCode, "EMCODE"},
                   {KindFavoriteICD, "ICD_FAVORITE"},
                   {KindFavoriteCPT, "CPT_FAVORITE"}};

// The position of the code table that FindCode searches for a kind, or -1.
int TextTableOf(int kind)
{
    for (int i = 0; i < int(std::size(kTextTables)); ++i) {
        if (kTextTables[i].kind == kind) {
            return i;
        }
    }
    return -1;
}

// The result of a load whose last step gave `rc`: the end of the rows, or the failure (never a
// success for a statement that did not run).
HRESULT LoadResult(int rc)
{
    if (rc == SQLITE_DONE) {
        return DB_S_ENDOFROWSET;
    }
    const HRESULT hr = HResultFromSqlite(rc);
    return FAILED(hr) ? hr : E_FAIL;
}

// Steps the statement, handing every row to `take` as a new code in StateLoaded; returns the
// SQLite result that ended the rows.
template <typename Take> int ForEachCode(CSqlStatement& query, Take take)
{
    const COleDateTime::CHeldTime now; // one clock reading stamps every code of the load
    int rc = query.IsPrepared() ? SQLITE_ROW : query.PrepareResult();
    while (rc == SQLITE_ROW && (rc = query.Step()) == SQLITE_ROW) {
        auto code = std::make_shared<CCode>();
        code->SetState(StateLoading);
        ReadCode(CRowReader(query.Get()), *code);
        code->SetState(StateLoaded);
        take(std::move(code));
    }
    return rc;
}

// "SELECT ... FROM <table> WHERE ID IN (?,?,...) ORDER BY ID" with `markers` parameters.
std::string IdListSql(const char* table, int markers)
{
    std::string sql = std::string("SELECT ") + kCodeColumnList + " FROM " + table + " WHERE ID IN (";
    sql.reserve(sql.size() + std::size_t(markers) * 2 + 16);
    for (int i = 0; i < markers; ++i) {
        sql += i == 0 ? "?" : ",?";
    }
    sql += ") ORDER BY ID";
    return sql;
}

// A read transaction around several statements that must see the same state of the file; joins
// one that is already open.
class CReadTransaction
{
public:
    explicit CReadTransaction(sqlite3* db) : m_db(db)
    {
        m_owner =
            sqlite3_get_autocommit(m_db) != 0 && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~CReadTransaction()
    {
        if (m_owner) {
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    CReadTransaction(const CReadTransaction&) = delete;
    CReadTransaction& operator=(const CReadTransaction&) = delete;

private:
    sqlite3* m_db;
    bool m_owner = false;
};

} // namespace

HRESULT CSqlCeDataManager::LoadByKind(CCodeMap& map, int kind, int lowId, int highId)
{
    switch (kind) {
    case KindCategory:
        return Reported(LoadCategories(map));
    case KindCode:
        return Reported(LoadCodesOfCategory(map));
    case KindModifier:
        return Reported(LoadModifiers(map));
    case KindEMCode:
        return Reported(LoadEMCodes(map));
    case KindICDCode:
        return Reported(LoadICDCodes(map, lowId, highId));
    case KindFavoriteICD:
        return Reported(LoadICDFavorites(map));
    case KindFavoriteCPT:
        return Reported(LoadCPTFavorites(map));
    default:
        return S_OK; // no code table of that kind: nothing to load
    }
}

HRESULT CSqlCeDataManager::LoadCodeRows(CCodeMap& map, std::string_view sql, std::initializer_list<int> parameters)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement query(m_db, sql);
    int index = 1;
    for (int value : parameters) {
        query.BindInt(index++, value);
    }
    // A code already in the map under that id stays; the new one is dropped.
    const int rc = ForEachCode(query, [&map](CCodeMap::CodePtr code) {
        const int id = code->GetCodeId();
        map.Insert(id, std::move(code));
    });
    if (rc != SQLITE_DONE) {
        ReportRowStatus();
    }
    return LoadResult(rc);
}

HRESULT CSqlCeDataManager::LoadCategories(CCodeMap& map)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement query(m_db, kCategoriesSql);
    // A category without its own NEXTRECORD ends where the next category in ID order starts.
    CCodeMap::CodePtr previous;
    bool any = false;
    const int rc = ForEachCode(query, [&](CCodeMap::CodePtr code) {
        any = true;
        const int id = code->GetCodeId();
        CCodeMap::CodePtr filed = map.Insert(id, code) ? code : map.Lookup(id);
        if (previous && previous->GetNext() == -1) {
            previous->SetRangeEnd(id);
        }
        previous = std::move(filed);
    });
    if (rc != SQLITE_DONE) {
        ReportRowStatus();
    } else if (!any) {
        map.Clear();
    }
    return LoadResult(rc);
}

HRESULT CSqlCeDataManager::LoadCodesOfCategory(CCodeMap& map)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CCodeMap* categories = map.GetParent();
    if (categories == nullptr || !categories->GetCurrent()) {
        return E_INVALIDARG; // no category is open
    }
    const CCode& category = *categories->GetCurrent();
    int upper = category.GetNext();
    if (upper == -1) {
        upper = category.GetRangeEnd();
    }
    if (upper == -1) {
        upper = categories->GetHeadPrevious();
    }
    return LoadCodeRows(map, kCodesOfCategorySql, {upper, category.GetCodeId()});
}

HRESULT CSqlCeDataManager::LoadModifiers(CCodeMap& map)
{
    return LoadCodeRows(map, kModifiersSql, {});
}

HRESULT CSqlCeDataManager::LoadEMCodes(CCodeMap& map)
{
    return LoadCodeRows(map, kEMCodesSql, {});
}

HRESULT CSqlCeDataManager::LoadICDCodes(CCodeMap& map, int lowId, int highId)
{
    return LoadCodeRows(map, kICDCodesSql, {lowId, highId});
}

HRESULT CSqlCeDataManager::LoadICDFavorites(CCodeMap& map)
{
    return LoadCodeRows(map, kICDFavoritesSql, {});
}

HRESULT CSqlCeDataManager::LoadCPTFavorites(CCodeMap& map)
{
    return LoadCodeRows(map, kCPTFavoritesSql, {});
}

HRESULT CSqlCeDataManager::LoadByIds(CCodeMap& map, int kind)
{
    const char* table = IdTableOf(kind);
    if (table == nullptr) {
        return E_NOTIMPL;
    }
    return Reported(LoadCodesByIds(map, table));
}

HRESULT CSqlCeDataManager::LoadCodesByIds(CCodeMap& map, const char* table)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    if (map.IsEmpty()) {
        return S_OK; // no ids: nothing to read
    }
    std::vector<int> ids;
    ids.reserve(std::size_t(map.GetCount()));
    for (const CCodeMap::Entry& entry : map) {
        ids.push_back(entry.code->GetCodeId());
    }
    // One statement takes at most the connection's number of parameters; more ids take several.
    const int limit = std::max(1, sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    const std::size_t chunk = std::size_t(limit);
    const CReadTransaction transaction(m_db);
    CSqlStatement full;
    for (std::size_t first = 0; first < ids.size(); first += chunk) {
        const std::size_t count = std::min(chunk, ids.size() - first);
        CSqlStatement partial;
        CSqlStatement* query = &full;
        if (count == chunk) {
            if (!full.IsPrepared()) {
                full = CSqlStatement(m_db, IdListSql(table, int(count)));
            }
        } else {
            partial = CSqlStatement(m_db, IdListSql(table, int(count)));
            query = &partial;
        }
        for (std::size_t i = 0; i < count; ++i) {
            query->BindInt(int(i) + 1, ids[first + i]);
        }
        int rc = query->IsPrepared() ? SQLITE_ROW : query->PrepareResult();
        while (rc == SQLITE_ROW && (rc = query->Step()) == SQLITE_ROW) {
            const CRowReader row(query->Get());
            if (const CCodeMap::CodePtr code = map.Lookup(row.Int(0))) {
                code->SetState(StateLoading);
                ReadCode(row, *code);
                code->SetState(StateLoaded);
            }
        }
        if (rc != SQLITE_DONE) {
            ReportRowStatus();
            return LoadResult(rc);
        }
        query->Reset();
    }
    return DB_S_ENDOFROWSET;
}

HRESULT CSqlCeDataManager::FindCode(const FindCodeArgs& args, std::shared_ptr<CCode>& code)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    const int tableIndex = TextTableOf(args.kind);
    if (tableIndex < 0) {
        return E_INVALIDARG;
    }
    static_assert(std::size(kTextTables) == std::extent_v<decltype(m_findStatements)>);
    CSqlStatement& query = m_findStatements[tableIndex];
    if (!query.IsPrepared()) {
        // Equal keys come in the order of the (STRING1, STRING2) index: by row order; the query does
        // not need the index to exist.
        const std::string sql = std::string("SELECT ") + kCodeColumnList + " FROM " + kTextTables[tableIndex].table +
                                " WHERE STRING1 = ? AND STRING2 = ? ORDER BY STRING1, STRING2, rowid LIMIT 1";
        query = CSqlStatement(m_db, sql);
    }
    query.BindText(1, CutText(args.string1, kString1Width));
    query.BindText(2, CutText(args.string2, kString2Width));
    std::shared_ptr<CCode> found;
    const int rc = ForEachCode(query, [&found](CCodeMap::CodePtr row) { found = std::move(row); });
    // Ready for the next call, holding no read lock and no bound text meanwhile.
    query.Reset();
    if (rc != SQLITE_DONE) {
        ReportRowStatus();
        return Reported(LoadResult(rc));
    }
    if (!found) {
        ReportRowStatus();
        return DB_E_NOTFOUND;
    }
    code = std::move(found);
    return S_OK;
}
