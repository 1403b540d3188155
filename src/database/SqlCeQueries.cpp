// CSqlCeDataManager: pick-list and relation queries, emptying and bulk filling of the code tables,
// and the single saves of pick-list entries, favourites and relations.
#include "database/SqlCeDataManager.h"

#include "database/DatabaseSchema.h"
#include "database/QueryTransfer.h"
#include "database/RowTransfer.h"
#include "database/SqlStatement.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMap.h"
#include "datamodel/EntityRel.h"
#include "datamodel/EntityRelList.h"
#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using namespace pellix::db;

namespace {

constexpr char kPickListSelect[] = "SELECT CATEGORY_ID, IKEY, VALUE,VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS "
                                   "FROM PICKLIST WHERE CATEGORY_ID >= ? AND CATEGORY_ID <= ? ORDER BY CATEGORY_ID";
constexpr char kEntityRelSelect[] =
    "SELECT ID, ENTITYTYPE,RELATIONTYPE,EntityKey1,EntityKey2,Int1,Int2,String1,String2 "
    "FROM ENTITY_REL WHERE EntityType=? AND RelationType = ? AND INT1=? AND INT2=?";

constexpr char16_t kEntityQuery[] = u"qEntityByRel";
constexpr char16_t kPickListQuery[] = u"qKVListsByCatRange";

// A write that is all or nothing. Outside a transaction it opens one (IMMEDIATE, so managers on the
// same file wait for each other); inside one it is a savepoint, so that its failure undoes only its
// own rows and leaves the enclosing transaction to its owner.
class CWriteScope
{
public:
    explicit CWriteScope(sqlite3* db) : m_db(db) {}
    ~CWriteScope()
    {
        if (m_mode == Mode::Transaction) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else if (m_mode == Mode::Savepoint) {
            sqlite3_exec(m_db, "ROLLBACK TO pellix_write; RELEASE pellix_write", nullptr, nullptr, nullptr);
        }
    }
    CWriteScope(const CWriteScope&) = delete;
    CWriteScope& operator=(const CWriteScope&) = delete;

    HRESULT Begin()
    {
        const bool outside = sqlite3_get_autocommit(m_db) != 0;
        const int rc =
            sqlite3_exec(m_db, outside ? "BEGIN IMMEDIATE" : "SAVEPOINT pellix_write", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            m_mode = outside ? Mode::Transaction : Mode::Savepoint;
        }
        return HResultFromSqlite(rc, m_db);
    }
    // A commit that fails leaves the scope open, so that it is rolled back.
    HRESULT Commit()
    {
        if (m_mode == Mode::None) {
            return E_UNEXPECTED;
        }
        const int rc = sqlite3_exec(m_db, m_mode == Mode::Transaction ? "COMMIT" : "RELEASE pellix_write", nullptr,
                                    nullptr, nullptr);
        if (rc == SQLITE_OK) {
            m_mode = Mode::None;
        }
        return HResultFromSqlite(rc, m_db);
    }

private:
    enum class Mode
    {
        None,
        Transaction,
        Savepoint,
    };
    sqlite3* m_db;
    Mode m_mode = Mode::None;
};

// The fields that a save changes before it knows it succeeded, put back when it fails.
class CStateRestore
{
public:
    explicit CStateRestore(CBase& object) : m_object(object), m_base(object) {}
    void Restore() { m_object = m_base; }

private:
    CBase& m_object;
    CBase m_base;
};

// Minus the absolute value, without overflowing for the smallest int.
int NegativeOf(int id)
{
    return id < 0 ? id : -id;
}

// -1 is the mark of an empty slot in a charge (no modifier, no diagnosis, no procedure): a code
// filed under it could never be told from nothing, and every empty slot would name it. Keys made
// for the device's own tables therefore stay at -2 and below.
constexpr int kNoCodeId = -1;
constexpr int kHighestDeviceKey = -2;

bool IsCodeTableKind(int kind)
{
    return kind == KindCode || kind == KindModifier || kind == KindEMCode || kind == KindFavoriteICD ||
           kind == KindFavoriteCPT;
}

const TableDef& CodeTableOfKind(int kind)
{
    switch (kind) {
    case KindModifier:
        return CodeTable("MODIFIER");
    case KindEMCode:
        return CodeTable("EMCODE");
    case KindFavoriteICD:
        return CodeTable("ICD_FAVORITE");
    case KindFavoriteCPT:
        return CodeTable("CPT_FAVORITE");
    default:
        return CodeTable("CODE");
    }
}

const char* DeleteAllStatement(int kind, bool volatileOnly)
{
    switch (kind) {
    case KindPatient:
        return volatileOnly ? "DELETE FROM PATIENT WHERE VOLATILE = 1" : "DELETE FROM PATIENT";
    case KindPatientVisit:
        return volatileOnly ? "DELETE FROM VISIT WHERE VOLATILE = 1" : "DELETE FROM VISIT";
    case KindCode:
        return "DELETE FROM CODE";
    case KindCharge:
        return volatileOnly ? "DELETE FROM CHARGEHDR WHERE VOLATILE = 1" : "DELETE FROM CHARGEHDR";
    case KindModifier:
        return "DELETE FROM MODIFIER";
    case KindEMCode:
        return "DELETE FROM EMCODE";
    case KindKeyValue:
        return "DELETE FROM PICKLIST";
    case KindFavoriteICD:
        return volatileOnly ? "DELETE FROM ICD_FAVORITE WHERE VOLATILE = 1" : "DELETE FROM ICD_FAVORITE";
    case KindFavoriteCPT:
        return volatileOnly ? "DELETE FROM CPT_FAVORITE WHERE VOLATILE = 1" : "DELETE FROM CPT_FAVORITE";
    case KindEntityRel:
        return "DELETE FROM ENTITY_REL";
    default:
        // Categories and ICD-9 codes live in CODE beside the CPT codes: no table of their own to empty.
        return nullptr;
    }
}

// The rows DeleteAllStatement would delete.
const char* CountStatement(int kind, bool volatileOnly)
{
    switch (kind) {
    case KindCode:
        return "SELECT COUNT(*) FROM CODE";
    case KindModifier:
        return "SELECT COUNT(*) FROM MODIFIER";
    case KindEMCode:
        return "SELECT COUNT(*) FROM EMCODE";
    case KindFavoriteICD:
        return volatileOnly ? "SELECT COUNT(*) FROM ICD_FAVORITE WHERE VOLATILE = 1"
                            : "SELECT COUNT(*) FROM ICD_FAVORITE";
    case KindFavoriteCPT:
        return volatileOnly ? "SELECT COUNT(*) FROM CPT_FAVORITE WHERE VOLATILE = 1"
                            : "SELECT COUNT(*) FROM CPT_FAVORITE";
    default:
        return nullptr;
    }
}

// A page cache large enough for a whole code set and its index builds while an import runs; the
// connection's own size comes back afterwards.
class CCacheScope
{
public:
    explicit CCacheScope(sqlite3* db) : m_db(db)
    {
        CSqlStatement query(db, "PRAGMA cache_size");
        if (query.Step() == SQLITE_ROW) {
            m_previous = sqlite3_column_int(query.Get(), 0);
            sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        }
    }
    ~CCacheScope()
    {
        if (m_previous) {
            const std::string sql = "PRAGMA cache_size = " + std::to_string(*m_previous);
            sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    }
    CCacheScope(const CCacheScope&) = delete;
    CCacheScope& operator=(const CCacheScope&) = delete;

private:
    sqlite3* m_db;
    std::optional<int> m_previous;
};

// Rows between two questions to a long insert's progress callback.
constexpr int kProgressRows = 256;

// The one value of a key query; `whenEmpty` when the table has no rows (the value is null). A value
// outside the 32-bit range is a failure, not a wrapped key.
HRESULT QueryKey(sqlite3* db, const char* sql, int whenEmpty, int& key)
{
    CSqlStatement query(db, sql);
    if (!query.IsPrepared()) {
        return HResultFromSqlite(query.PrepareResult());
    }
    const int rc = query.Step();
    if (rc != SQLITE_ROW) {
        return rc == SQLITE_DONE ? E_FAIL : HResultFromSqlite(rc);
    }
    if (sqlite3_column_type(query.Get(), 0) == SQLITE_NULL) {
        key = whenEmpty;
        return S_OK;
    }
    const sqlite3_int64 value = sqlite3_column_int64(query.Get(), 0);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return E_FAIL;
    }
    key = int(value);
    return S_OK;
}

// Runs a prepared query and steps through its rows; the first step is its execution.
template <typename Take> int ReadRows(CSqlStatement& query, Take take)
{
    int rc = query.Step();
    while (rc == SQLITE_ROW) {
        take(CRowReader(query.Get()));
        rc = query.Step();
    }
    return rc;
}

} // namespace

// ---- pick-list and relation queries ----

HRESULT CSqlCeDataManager::LoadPickList(int category, CKeyValueList& list)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement query(m_db, kPickListSelect);
    if (!query.IsPrepared()) {
        return HResultFromSqlite(query.PrepareResult());
    }
    query.BindInt(1, category);
    query.BindInt(2, category);
    int rc = query.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The query did not run: the list keeps what it had.
        ReportRowStatus();
        return HResultFromSqlite(rc);
    }
    list.DeleteAll();
    while (rc == SQLITE_ROW) {
        CKeyValue* entry = list.AddTail(std::make_unique<CKeyValue>());
        entry->SetState(StateLoading);
        ReadKeyValue(CRowReader(query.Get()), *entry);
        entry->SetState(StateLoaded);
        rc = query.Step();
    }
    if (rc != SQLITE_DONE) {
        ReportRowStatus();
        return HResultFromSqlite(rc);
    }
    return DB_S_ENDOFROWSET;
}

HRESULT CSqlCeDataManager::ExecuteNamedListQuery(const PickListQueryArgs& args, std::span<CKeyValueList* const> lists)
{
    if (args.queryName != QStringView(kPickListQuery)) {
        return S_OK;
    }
    return QueryPickListsByCategoryRange(args, lists);
}

HRESULT CSqlCeDataManager::QueryPickListsByCategoryRange(const PickListQueryArgs& args,
                                                         std::span<CKeyValueList* const> lists)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement query(m_db, kPickListSelect);
    if (!query.IsPrepared()) {
        return HResultFromSqlite(query.PrepareResult());
    }
    query.BindInt(1, args.lowCategory);
    query.BindInt(2, args.highCategory);
    const int rc = ReadRows(query, [&lists](const CRowReader& row) {
        auto entry = std::make_unique<CKeyValue>();
        entry->SetState(StateLoading);
        ReadKeyValue(row, *entry);
        entry->SetState(StateLoaded);
        // A category the caller gave no list for is skipped.
        const std::int64_t index = std::int64_t(entry->GetCategory()) - 1;
        if (index >= 0 && index < std::int64_t(lists.size()) && lists[std::size_t(index)] != nullptr) {
            lists[std::size_t(index)]->AddTail(std::move(entry));
        }
    });
    if (rc != SQLITE_DONE) {
        ReportRowStatus();
        return HResultFromSqlite(rc);
    }
    return DB_S_ENDOFROWSET;
}

HRESULT CSqlCeDataManager::ExecuteNamedQuery(const EntityQueryArgs& args, int, CEntityRelList& list)
{
    if (args.queryName != QStringView(kEntityQuery)) {
        return S_OK;
    }
    return Reported(QueryEntityRelations(args, list));
}

HRESULT CSqlCeDataManager::QueryEntityRelations(const EntityQueryArgs& args, CEntityRelList& list)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CSqlStatement query(m_db, kEntityRelSelect);
    if (!query.IsPrepared()) {
        return HResultFromSqlite(query.PrepareResult());
    }
    query.BindInt(1, args.entityType);
    query.BindInt(2, args.relationType);
    query.BindInt(3, args.int1);
    query.BindInt(4, args.int2);
    const int rc = ReadRows(query, [&list](const CRowReader& row) {
        CEntityRel* relation = list.AddTail(std::make_unique<CEntityRel>());
        relation->SetState(StateLoading);
        ReadEntityRel(row, *relation);
        relation->SetState(StateLoaded);
    });
    if (rc != SQLITE_DONE) {
        ReportRowStatus();
        return HResultFromSqlite(rc);
    }
    return DB_S_ENDOFROWSET;
}

HRESULT CSqlCeDataManager::DeleteEntityRel(CBase& object)
{
    const auto* relation = dynamic_cast<const CEntityRel*>(&object);
    if (relation == nullptr) {
        return E_INVALIDARG;
    }
    return ExecuteDelete("DELETE FROM ENTITY_REL WHERE ID = ?", {relation->GetRelationId()});
}

// ---- bulk replacement ----

HRESULT CSqlCeDataManager::DeleteAll(int kind, int volatileOnly)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    const char* sql = DeleteAllStatement(kind, volatileOnly != 0);
    if (sql == nullptr) {
        return DB_E_NOCOMMAND;
    }
    return Reported(ExecuteSql(sql));
}

HRESULT CSqlCeDataManager::BulkInsert(CCodeMap& map, int kind)
{
    switch (kind) {
    case KindCode:
        return Reported(BulkInsertCodes(map));
    case KindModifier:
    case KindEMCode:
    case KindFavoriteICD:
    case KindFavoriteCPT:
        return Reported(BulkInsertCodeTable(kind, map));
    default:
        return S_OK;
    }
}

HRESULT CSqlCeDataManager::BulkInsertCodes(CCodeMap& map)
{
    return BulkInsertCodeTable(KindCode, map);
}

HRESULT CSqlCeDataManager::BulkInsertCodeTable(int kind, CCodeMap& map, const ProgressCallback& progress)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    const TableDef& table = CodeTableOfKind(kind);
    CSqlStatement insert(m_db, InsertStatement(table));
    if (!insert.IsPrepared()) {
        return HResultFromSqlite(insert.PrepareResult());
    }
    CWriteScope scope(m_db);
    HRESULT hr = scope.Begin();
    if (FAILED(hr)) {
        return hr;
    }
    // A full code set is 100,000 rows: the columns every row shares are bound once, the others by
    // position, instead of going through the named-column writer per row.
    const COleDateTime stamp(1990, 1, 1, 0, 0, 0);
    const QString stampText = DateToTimestamp(stamp);
    insert.BindText(insert.ParameterIndex("DATECREATED"), stampText);
    insert.BindText(insert.ParameterIndex("LASTMODIFIED"), stampText);
    insert.BindText(insert.ParameterIndex("RECORDSTATUS"), QStringLiteral("A"));
    const int id = insert.ParameterIndex("ID");
    const int previous = insert.ParameterIndex("PREVIOUSRECORD");
    const int next = insert.ParameterIndex("NEXTRECORD");
    const int type = insert.ParameterIndex("TYPE");
    const int string1 = insert.ParameterIndex("STRING1");
    const int string2 = insert.ParameterIndex("STRING2");
    const int isVolatile = insert.ParameterIndex("VOLATILE");
    const int width1 = table.Find("STRING1")->width;
    const int width2 = table.Find("STRING2")->width;
    // Codes of the server keep their ids; the other tables hold them negated.
    const bool negate = kind != KindCode;
    // The code that negation would file under -1 takes the next key below every other one instead.
    int spareId = kHighestDeviceKey;
    if (negate) {
        int lowest = 0;
        hr = QueryKey(m_db, (QByteArray("SELECT MIN(ID) FROM ") + table.name).constData(), 0, lowest);
        if (FAILED(hr)) {
            return hr;
        }
        for (const CCodeMap::Entry& entry : map) {
            lowest = std::min(lowest, NegativeOf(entry.code->GetCodeId()));
        }
        if (lowest <= std::numeric_limits<int>::min() + 1) {
            return E_FAIL;
        }
        spareId = std::min(lowest - 1, kHighestDeviceKey);
    }
    int done = 0;
    for (const CCodeMap::Entry& entry : map) {
        // Asked before the row, so a stop leaves every code of the map as it came.
        if (progress && done % kProgressRows == 0 && !progress(done)) {
            SetLastErrorText(QStringLiteral("The import was cancelled."));
            return E_ABORT;
        }
        ++done;
        CCode& code = *entry.code;
        if (negate) {
            code.SetCodeId(NegativeOf(code.GetCodeId()));
            if (code.GetCodeId() == kNoCodeId) {
                code.SetCodeId(spareId--);
            }
        }
        code.SetCreated(stamp);
        code.SetModified(stamp);
        insert.BindInt(id, code.GetCodeId());
        insert.BindInt(previous, code.GetPrevious());
        insert.BindInt(next, code.GetNext());
        insert.BindInt(type, code.GetType());
        // Held until the row is written, so that SQLite need not copy them again.
        const QByteArray text1 = CutText(code.GetString1(), width1).toUtf8();
        const QByteArray text2 = CutText(code.GetString2(), width2).toUtf8();
        insert.BindUtf8(string1, text1);
        insert.BindUtf8(string2, text2);
        // The row keeps the flag the code came with.
        insert.BindInt(isVolatile, ToBit(code.GetVolatile()));
        if (negate) {
            code.SetVolatile(0);
        }
        hr = insert.Execute();
        if (FAILED(hr)) {
            ReportRowStatus();
            return hr;
        }
    }
    return scope.Commit();
}

HRESULT CSqlCeDataManager::CountRows(int kind, int volatileOnly, int& count)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    const char* sql = CountStatement(kind, volatileOnly != 0);
    if (sql == nullptr) {
        return DB_E_NOCOMMAND;
    }
    return QueryKey(m_db, sql, 0, count);
}

HRESULT CSqlCeDataManager::ReplaceAll(CCodeMap& map, int kind, int volatileOnly, const ProgressCallback& progress)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // Emptying a table that the map cannot fill again would only lose rows.
    if (!IsCodeTableKind(kind)) {
        return E_INVALIDARG;
    }
    // A whole code set goes in faster without the table's indexes, which are built again from the new
    // rows at the end; the primary key still refuses a second row of an id meanwhile. All in the one
    // transaction, so no one sees the table without them.
    const char* table = CodeTableOfKind(kind).name;
    CCacheScope cache(m_db);
    CWriteScope scope(m_db);
    HRESULT hr = scope.Begin();
    if (SUCCEEDED(hr)) {
        hr = DropTableIndexes(table);
    }
    if (SUCCEEDED(hr)) {
        hr = DeleteAll(kind, volatileOnly);
    }
    if (SUCCEEDED(hr)) {
        hr = BulkInsertCodeTable(kind, map, progress);
    }
    if (SUCCEEDED(hr)) {
        hr = CreateTableIndexes(table);
    }
    if (SUCCEEDED(hr) && progress && !progress(map.GetCount())) {
        SetLastErrorText(QStringLiteral("The import was cancelled."));
        hr = E_ABORT;
    }
    if (SUCCEEDED(hr)) {
        hr = scope.Commit();
    }
    return Reported(hr);
}

HRESULT CSqlCeDataManager::StoreDownload(DownloadArgs& args)
{
    args.failedPatient = -1;
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // Every step joins this one transaction, so a failure anywhere, or a commit that fails, leaves
    // the device's records as they were before the download.
    CWriteScope scope(m_db);
    HRESULT hr = scope.Begin();
    for (const int kind : args.emptyKinds) {
        if (FAILED(hr)) {
            break;
        }
        hr = DeleteAll(kind, 0);
    }
    for (const DownloadArgs::Part& part : args.parts) {
        if (FAILED(hr)) {
            break;
        }
        if (part.cptFavorites != nullptr) {
            hr = DeleteAll(KindFavoriteCPT, 1);
            if (SUCCEEDED(hr)) {
                hr = SaveFavorites(*part.cptFavorites, KindCptFavoriteList);
            }
        } else if (part.icdFavorites != nullptr) {
            hr = DeleteAll(KindFavoriteICD, 1);
            if (SUCCEEDED(hr)) {
                hr = SaveFavorites(*part.icdFavorites, KindIcdFavoriteList);
            }
        } else if (part.patients != nullptr) {
            for (int i = 0; i < part.patients->GetCount() && SUCCEEDED(hr); ++i) {
                hr = SavePatient(*part.patients->GetAt(i));
                if (FAILED(hr)) {
                    args.failedPatient = i;
                }
            }
        }
    }
    if (SUCCEEDED(hr)) {
        hr = scope.Commit();
    }
    return hr;
}

// ---- single saves and favourites ----

HRESULT CSqlCeDataManager::Save(CBase& object, int kind)
{
    switch (kind) {
    case KindPatient:
        if (auto* patient = dynamic_cast<CPatient*>(&object)) {
            return SavePatient(*patient);
        }
        return E_INVALIDARG;
    case KindKeyValue:
        if (auto* entry = dynamic_cast<CKeyValue*>(&object)) {
            return Reported(SavePickListEntry(*entry));
        }
        return E_INVALIDARG;
    case KindFavoriteICD:
    case KindFavoriteCPT:
        if (auto* code = dynamic_cast<CCode*>(&object)) {
            return Reported(SaveFavorite(*code, kind));
        }
        return E_INVALIDARG;
    case KindEntityRel:
        if (auto* relation = dynamic_cast<CEntityRel*>(&object)) {
            return Reported(SaveEntityRel(*relation));
        }
        return E_INVALIDARG;
    default:
        return S_OK;
    }
}

HRESULT CSqlCeDataManager::NextFavoriteId(int kind, int& id)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    HRESULT hr = E_FAIL;
    switch (kind) {
    case KindFavoriteCPT:
        hr = QueryKey(m_db, "SELECT MIN(ID) - 1 FROM CPT_FAVORITE", kHighestDeviceKey, id);
        break;
    case KindFavoriteICD:
        hr = QueryKey(m_db, "SELECT MIN(ID) - 1 FROM ICD_FAVORITE", kHighestDeviceKey, id);
        break;
    default:
        return E_FAIL;
    }
    // Below imported ids 0 and up, one less would be 0 or -1; -2 is then below every stored id.
    if (SUCCEEDED(hr) && id > kHighestDeviceKey) {
        id = kHighestDeviceKey;
    }
    return hr;
}

HRESULT CSqlCeDataManager::NextPickListKey(int& key)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    // The largest key of the whole table, whatever the category.
    return QueryKey(m_db, "SELECT MAX(IKEY) + 1 FROM PICKLIST", -1, key);
}

HRESULT CSqlCeDataManager::SaveRow(CBase& object, const TableDef& table, const std::function<void(CRowWriter&)>& write,
                                   const std::function<int()>& getKey, const std::function<void(int)>& setKey,
                                   const std::function<HRESULT(int&)>& newKey)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    CWriteScope scope(m_db);
    HRESULT hr = scope.Begin();
    if (FAILED(hr)) {
        return hr;
    }
    if (object.IsStored()) {
        CSqlStatement update(m_db, UpdateStatement(table));
        CRowWriter row(update, table);
        write(row);
        hr = update.Execute();
        if (SUCCEEDED(hr) && sqlite3_changes(m_db) == 0) {
            ReportRowStatus();
            hr = DB_E_NOTFOUND;
        }
        if (SUCCEEDED(hr)) {
            hr = scope.Commit();
        }
        if (SUCCEEDED(hr)) {
            object.SetState(StateSaved);
        }
        return FAILED(hr) ? hr : S_OK;
    }
    int key = 0;
    hr = newKey(key);
    if (FAILED(hr)) {
        ReportRowStatus();
        return hr;
    }
    const int oldKey = getKey();
    CStateRestore restore(object);
    setKey(key);
    CSqlStatement insert(m_db, InsertStatement(table));
    CRowWriter row(insert, table);
    write(row);
    hr = insert.Execute();
    if (SUCCEEDED(hr)) {
        hr = scope.Commit();
    }
    if (FAILED(hr)) {
        setKey(oldKey);
        restore.Restore();
        return hr;
    }
    object.SetState(StateSaved);
    return S_OK;
}

HRESULT CSqlCeDataManager::SavePickListEntry(CKeyValue& entry)
{
    return SaveRow(
        entry, PickListTable(), [&](CRowWriter& row) { WriteKeyValue(row, entry); }, [&] { return entry.GetKey(); },
        [&](int key) { entry.SetKey(key); }, [this](int& key) { return NextPickListKey(key); });
}

HRESULT CSqlCeDataManager::SaveFavorite(CCode& code, int kind)
{
    if (m_db == nullptr) {
        return E_POINTER;
    }
    if (kind != KindFavoriteICD && kind != KindFavoriteCPT) {
        return E_FAIL;
    }
    // A CPT favourite is filed under its code's id; an ICD-9 favourite below the smallest one stored.
    auto newKey = [&](int& id) {
        id = NegativeOf(code.GetCodeId());
        // A code numbered 0 or 1 would be filed under 0 or the empty-slot mark: it takes a free key.
        return kind == KindFavoriteICD || id > kHighestDeviceKey ? NextFavoriteId(kind, id) : S_OK;
    };
    return SaveRow(
        code, CodeTableOfKind(kind), [&](CRowWriter& row) { WriteCode(row, code); }, [&] { return code.GetCodeId(); },
        [&](int id) { code.SetCodeId(id); }, newKey);
}

HRESULT CSqlCeDataManager::SaveEntityRel(CEntityRel& relation)
{
    return SaveRow(
        relation, EntityRelTable(), [&](CRowWriter& row) { WriteEntityRel(row, relation); },
        [&] { return relation.GetRelationId(); }, [&](int id) { relation.SetRelationId(id); },
        [this](int& id) { return NextIdentity("ENTITY_REL", id); });
}

HRESULT CSqlCeDataManager::SaveFavorites(CCodeList& list, int listKind)
{
    if (listKind != KindCptFavoriteList && listKind != KindIcdFavoriteList) {
        return S_OK;
    }
    return Reported(SaveFavoriteList(list, listKind));
}

HRESULT CSqlCeDataManager::SaveFavoriteList(CCodeList& list, int listKind)
{
    const int kind = listKind == KindCptFavoriteList ? KindFavoriteCPT : KindFavoriteICD;
    int first = 0;
    HRESULT hr = NextFavoriteId(kind, first);
    if (FAILED(hr)) {
        ReportRowStatus();
        return hr;
    }
    if (listKind != KindCptFavoriteList && listKind != KindIcdFavoriteList) {
        return E_FAIL;
    }
    const TableDef& table = CodeTableOfKind(kind);
    CSqlStatement update(m_db, UpdateStatement(table));
    CSqlStatement insert(m_db, InsertStatement(table));
    if (!update.IsPrepared() || !insert.IsPrepared()) {
        return HResultFromSqlite(update.IsPrepared() ? insert.PrepareResult() : update.PrepareResult());
    }
    // Each row is written as it goes: the entries saved before a failure keep their rows.
    std::int64_t next = first;
    for (const CCodeList::CodePtr& code : list) {
        if (code->IsStored()) {
            CRowWriter row(update, table);
            WriteCode(row, *code);
            hr = update.Execute();
            if (SUCCEEDED(hr) && sqlite3_changes(m_db) == 0) {
                ReportRowStatus();
                hr = DB_E_NOTFOUND;
            }
            if (FAILED(hr)) {
                return hr;
            }
        } else {
            if (next < std::numeric_limits<int>::min()) {
                return E_FAIL;
            }
            const int oldId = code->GetCodeId();
            CStateRestore restore(*code);
            code->SetCodeId(int(next));
            CRowWriter row(insert, table);
            WriteCode(row, *code);
            hr = insert.Execute();
            if (FAILED(hr)) {
                code->SetCodeId(oldId);
                restore.Restore();
                return hr;
            }
            --next;
        }
        code->SetState(StateSaved);
    }
    return hr;
}
