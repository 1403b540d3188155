#pragma once

#include "datamodel/QueryArgs.h"
#include "platform/HResult.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <span>

class CBase;
class CCode;
class CCodeList;
class CCodeMap;
class CEntityRelList;
class CKeyValueList;
class CPatient;
class CPatientList;

// Told how many rows or codes a long operation has done so far; answering false stops it, and what it
// had changed is undone.
using ProgressCallback = std::function<bool(int done)>;

// The changed rows of one upload cursor, read one at a time, so that a caller can read the next row
// while it waits for something else. A cursor reads through its manager's connection and must not
// outlive the manager.
class CUploadCursor
{
public:
    CUploadCursor() = default;
    virtual ~CUploadCursor();
    CUploadCursor(const CUploadCursor&) = delete;
    CUploadCursor& operator=(const CUploadCursor&) = delete;

    // S_OK with the next row's text; DB_S_ENDOFROWSET when every row was read. A failure ends the
    // cursor: every later call returns the same failure.
    virtual HRESULT Next(QString& row) = 0;
};

// The one road from the data objects and the synchronisation to stored data. Every operation
// returns an HRESULT: negative is failure. The base does nothing and answers E_NOTIMPL; the
// database implementation overrides every operation.
class CDataManager
{
public:
    CDataManager() = default;
    virtual ~CDataManager();
    CDataManager(const CDataManager&) = delete;
    CDataManager& operator=(const CDataManager&) = delete;

    // A match puts a new code into `code`; no match leaves it untouched.
    virtual HRESULT FindCode(const FindCodeArgs& args, std::shared_ptr<CCode>& code);
    virtual HRESULT ExecuteNamedQuery(const EntityQueryArgs& args, int kind, CEntityRelList& list);
    virtual HRESULT LoadAllPatients(CPatientList& patients);
    virtual HRESULT LoadPickList(int category, CKeyValueList& list);
    // Rows of category c go to lists[c - 1]; categories without a list are skipped.
    virtual HRESULT ExecuteNamedListQuery(const PickListQueryArgs& args, std::span<CKeyValueList* const> lists);
    virtual HRESULT ReservedOk();
    virtual HRESULT LoadByKind(CCodeMap& map, int kind, int lowId, int highId);
    virtual HRESULT LoadByIds(CCodeMap& map, int kind);
    virtual HRESULT ReservedFail();
    virtual HRESULT SaveFavorites(CCodeList& list, int listKind);
    virtual HRESULT Save(CBase& object, int kind);
    virtual HRESULT SavePatient(CPatient& patient);
    virtual HRESULT Delete(CBase& object, int kind);
    virtual HRESULT DeletePatient(CPatient& patient);
    virtual HRESULT DeleteAll(int kind, int volatileOnly);
    virtual HRESULT BulkInsert(CCodeMap& map, int kind);
    // DeleteAll (kind, volatileOnly) and BulkInsert (map, kind) in one transaction: on any failure,
    // the commit included, the table is left exactly as it was. `progress` hears of every few hundred
    // rows inserted; when it answers false the result is E_ABORT and nothing is changed.
    virtual HRESULT ReplaceAll(CCodeMap& map, int kind, int volatileOnly, const ProgressCallback& progress = {});
    // The number of rows DeleteAll (kind, volatileOnly) would delete.
    virtual HRESULT CountRows(int kind, int volatileOnly, int& count);
    // The whole of a download in one transaction: on any failure, the commit included, every table
    // is left exactly as it was.
    virtual HRESULT StoreDownload(DownloadArgs& args);
    // Leaves `rows` empty when the cursor has no changed row.
    virtual HRESULT SelectUploadRows(const UploadRowsArgs& args, UploadRowArray& rows);
    // The rows SelectUploadRows would give, in the same order, read as the caller asks for them. On
    // failure `cursor` is left empty. The base reads them all at once with SelectUploadRows.
    virtual HRESULT OpenUploadCursor(const UploadRowsArgs& args, std::unique_ptr<CUploadCursor>& cursor);

    QString GetLastErrorText() const { return m_lastError; }
    // Before an operation whose failure is reported with the text, so that no older text is shown.
    void ClearLastErrorText() { m_lastError.clear(); }
    // The protocol name of an upload cursor type 0 to 16; null for any other.
    static const char* GetCursorName(int type);

    // One reference per holder. Release deletes the manager when the count falls from 1 to 0.
    int AddRef();
    int Release();
    int GetRefCount() const { return m_refCount.load(); }

protected:
    void SetLastErrorText(const QString& text) { m_lastError = text; }

private:
    std::atomic<int> m_refCount{0};
    QString m_lastError;
};
