#pragma once

#include "database/SqlStatement.h"
#include "datamodel/DataManager.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

class CCharge;
class CEntityRel;
class CKeyValue;
class CPatientVisit;
class CSetting;
struct sqlite3;

namespace pellix::db {
class CRowWriter;
struct TableDef;
} // namespace pellix::db

// The data manager over the program's one database file, "\My Documents\PELLIX\pellix.sdf" below the
// device root: a SQLCipher file keyed with the database-password setting. Each manager holds its
// own connection; a busy timeout lets managers on the same file wait for each other.
class CSqlCeDataManager : public CDataManager
{
public:
    // Opens the file, or creates, fills and opens it when it is missing. `started` (when given)
    // becomes 1 when the manager has an open database, else 0; the failure has been shown.
    explicit CSqlCeDataManager(int* started = nullptr);
    ~CSqlCeDataManager() override;

    HRESULT FindCode(const FindCodeArgs& args, std::shared_ptr<CCode>& code) override;
    HRESULT ExecuteNamedQuery(const EntityQueryArgs& args, int kind, CEntityRelList& list) override;
    // Appends every patient in ascending PATIENT_ID order (ids 1, 2, ... by position in the list),
    // each with its visit and the visit's charges in procedure-date order.
    HRESULT LoadAllPatients(CPatientList& patients) override;
    HRESULT LoadPickList(int category, CKeyValueList& list) override;
    HRESULT ExecuteNamedListQuery(const PickListQueryArgs& args, std::span<CKeyValueList* const> lists) override;
    HRESULT ReservedOk() override;
    HRESULT LoadByKind(CCodeMap& map, int kind, int lowId, int highId) override;
    HRESULT LoadByIds(CCodeMap& map, int kind) override;
    HRESULT ReservedFail() override;
    HRESULT SaveFavorites(CCodeList& list, int listKind) override;
    HRESULT Save(CBase& object, int kind) override;
    // Inserts a new patient with its current visit and the visit's charges, or updates a stored,
    // dirty one with its dirty visit and charges; all in one transaction. On failure nothing is
    // written and the objects' keys and states are as before the call.
    HRESULT SavePatient(CPatient& patient) override;
    // Kinds 3 patient, 4 visit, 7 charge, 11 pick-list entry, 14 relation; any other kind E_FAIL.
    HRESULT Delete(CBase& object, int kind) override;
    // The Patient row, its current visit's row and that visit's charges, in one transaction.
    HRESULT DeletePatient(CPatient& patient) override;
    HRESULT DeleteAll(int kind, int volatileOnly) override;
    HRESULT BulkInsert(CCodeMap& map, int kind) override;
    HRESULT ReplaceAll(CCodeMap& map, int kind, int volatileOnly, const ProgressCallback& progress = {}) override;
    HRESULT CountRows(int kind, int volatileOnly, int& count) override;
    HRESULT StoreDownload(DownloadArgs& args) override;
    HRESULT SelectUploadRows(const UploadRowsArgs& args, UploadRowArray& rows) override;
    // The statements are prepared at the opening, which fails for a query that cannot be; each row is
    // read from the database when it is asked for. The open cursors keep one read transaction.
    HRESULT OpenUploadCursor(const UploadRowsArgs& args, std::unique_ptr<CUploadCursor>& cursor) override;

    // The mapped path of the database file.
    static QString DatabasePath();

    HRESULT OpenOrCreate();
    // A new file with the schema, under a name of its own beside the database's, inside a transaction
    // left open for the seed rows and settings.
    HRESULT CreateDatabase();
    // Opens the existing file (it must hold the program's tables) and builds the indexes it lacks.
    HRESULT OpenDatabase();
    // One statement without parameters or results.
    HRESULT ExecuteSql(std::string_view sql);
    HRESULT SeedPickLists();
    // Updates the row of the setting's name, or inserts it.
    HRESULT SaveSetting(const CSetting& setting);

    bool IsOpen() const { return m_db != nullptr; }

private:
    void Close();
    // Removes the file being built, when there is one.
    void DiscardNewFile();
    // False for a missing file and for one that holds no database at all (empty, or only zero
    // bytes): that one is created as if it were missing.
    static bool HoldsDatabase(const QString& path);
    static void RemoveStaleNewFiles(const QString& path);
    // Gives the complete new file the database's name in one step and opens it there.
    HRESULT PublishNewFile();
    // Builds every index that `present` (name and statement as the file holds them) lacks, and
    // again one whose statement differs; writes nothing when all are there.
    HRESULT EnsureIndexes(const std::vector<std::pair<QString, QString>>& present);
    // The indexes of one table: dropped before a bulk insert, built again after it.
    HRESULT DropTableIndexes(const char* table);
    HRESULT CreateTableIndexes(const char* table);
    HRESULT NextIdentity(const char* table, int& id);
    HRESULT InsertPatient(CPatient& patient);
    HRESULT UpdatePatient(CPatient& patient);
    HRESULT InsertVisit(CPatientVisit& visit, int patientId);
    HRESULT SaveVisit(CPatient& patient);
    HRESULT SaveCharges(CPatientVisit& visit, int patientId);
    HRESULT LoadVisitsAndCharges(CPatientList& patients, int first);
    HRESULT DeleteVisit(CPatientVisit& visit);
    HRESULT DeleteCharge(const CCharge& charge);
    HRESULT DeletePickListEntry(const CKeyValue& entry);
    HRESULT ExecuteDelete(std::string_view sql, std::initializer_list<int> keys);
    // The provider's per-column statuses have no SQLite counterpart: the text is left empty.
    void ReportRowStatus() { SetLastErrorText(QString()); }
    // A failure with a reason of its own (FailureReason) puts it into the last error text; `hr` is
    // returned as it is.
    HRESULT Reported(HRESULT hr);

    // Code-table loads
    // Each returns DB_S_ENDOFROWSET once every row is read, E_POINTER without a database.
    HRESULT LoadCategories(CCodeMap& map);
    // The codes of the current category of the map's parent; E_INVALIDARG without one.
    HRESULT LoadCodesOfCategory(CCodeMap& map);
    HRESULT LoadModifiers(CCodeMap& map);
    HRESULT LoadEMCodes(CCodeMap& map);
    HRESULT LoadICDCodes(CCodeMap& map, int lowId, int highId);
    HRESULT LoadICDFavorites(CCodeMap& map);
    HRESULT LoadCPTFavorites(CCodeMap& map);
    // New codes of every row of the query (its parameters bound in order), filed by code id.
    HRESULT LoadCodeRows(CCodeMap& map, std::string_view sql, std::initializer_list<int> parameters);
    // Refills the map's codes in place from the table's rows with their ids.
    HRESULT LoadCodesByIds(CCodeMap& map, const char* table);

    // Queries, bulk replacement and single saves
    HRESULT QueryEntityRelations(const EntityQueryArgs& args, CEntityRelList& list);
    HRESULT QueryPickListsByCategoryRange(const PickListQueryArgs& args, std::span<CKeyValueList* const> lists);
    // E_INVALIDARG for an object that is not a CEntityRel.
    HRESULT DeleteEntityRel(CBase& relation);
    HRESULT BulkInsertCodes(CCodeMap& map);
    HRESULT BulkInsertCodeTable(int kind, CCodeMap& map, const ProgressCallback& progress = {});
    HRESULT SavePickListEntry(CKeyValue& entry);
    HRESULT SaveFavorite(CCode& code, int kind);
    HRESULT SaveEntityRel(CEntityRel& relation);
    // One object's row in one transaction: an update when the object is stored (no such row is
    // DB_E_NOTFOUND), else an insert under the key that `newKey` gives, taken inside the transaction
    // so that no other manager takes the same one. A failed insert puts the key and state back.
    HRESULT SaveRow(CBase& object, const pellix::db::TableDef& table,
                    const std::function<void(pellix::db::CRowWriter&)>& write, const std::function<int()>& getKey,
                    const std::function<void(int)>& setKey, const std::function<HRESULT(int&)>& newKey);
    HRESULT SaveFavoriteList(CCodeList& list, int listKind);
    // The keys of new rows; a failure (also a key outside the 32-bit range) gives no key.
    HRESULT NextFavoriteId(int kind, int& id);
    HRESULT NextPickListKey(int& key);

    // Upload cursors
    class CUploadRowCursor;

    sqlite3* m_db = nullptr;
    // FindCode's statement of each code table, prepared at its first use on this connection and
    // reused, reset and bound again, by every later call; finalized when the connection closes.
    CSqlStatement m_findStatements[5];
    // The file being built by CreateDatabase until it takes the database's name.
    QString m_newPath;
};
