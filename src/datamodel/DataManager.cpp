/*
 * Supplies the fallback behaviour of a data manager: an operation that a derived manager does not
 * override fails with E_NOTIMPL and leaves its arguments untouched. The exception is the upload
 * cursor, which is built here on top of SelectUploadRows, so a manager that overrides only that
 * call still gets working cursors. The manager's lifetime is governed by a reference count that
 * starts at 0, and the last release deletes the object.
 */
#include "datamodel/DataManager.h"

#include <array>

namespace {

// The index is the cursor type, so the order matters: type 3 gives "escUploadCodeCursor". A name
// inserted in the middle would shift the type of every name after it.
constexpr std::array<const char*, 17> kCursorNames = {
    "escInvalid",
    "escUploadPatientCursor",
    "escUploadPatientVisitCursor",
    "escUploadCodeCursor",
    "escUploadModifierCursor",
    "escUploadEMCodeCursor",
    "escUploadICDFavCursor",
    "escUploadCPTFavCursor",
    "escUploadPicklistCursor",
    "escUploadChargeCPTDescCursor",
    "escUploadChargeModDescCursor",
    "escUploadChargeEMDescCursor",
    "escUploadChargeCPTFavDescCursor",
    "escUploadChargeICDFavDescCursor",
    "escUploadChargeCursor",
    "escUploadEntityRelCursor",
    "escLastCommand",
};

} // namespace

CDataManager::~CDataManager() = default;

HRESULT CDataManager::FindCode(const FindCodeArgs&, std::shared_ptr<CCode>&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::ExecuteNamedQuery(const EntityQueryArgs&, int, CEntityRelList&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::LoadAllPatients(CPatientList&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::LoadPickList(int, CKeyValueList&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::ExecuteNamedListQuery(const PickListQueryArgs&, std::span<CKeyValueList* const>)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::ReservedOk()
{
    return E_NOTIMPL;
}
HRESULT CDataManager::LoadByKind(CCodeMap&, int, int, int)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::LoadByIds(CCodeMap&, int)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::ReservedFail()
{
    return E_NOTIMPL;
}
HRESULT CDataManager::SaveFavorites(CCodeList&, int)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::Save(CBase&, int)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::SavePatient(CPatient&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::Delete(CBase&, int)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::DeletePatient(CPatient&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::DeleteAll(int, int)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::BulkInsert(CCodeMap&, int)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::ReplaceAll(CCodeMap&, int, int, const ProgressCallback&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::CountRows(int, int, int&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::StoreDownload(DownloadArgs&)
{
    return E_NOTIMPL;
}
HRESULT CDataManager::SelectUploadRows(const UploadRowsArgs&, UploadRowArray&)
{
    return E_NOTIMPL;
}

CUploadCursor::~CUploadCursor() = default;

namespace {

// Rows read before the cursor was opened.
class CUploadRowArrayCursor final : public CUploadCursor
{
public:
    explicit CUploadRowArrayCursor(UploadRowArray rows) : m_rows(std::move(rows)) {}
    HRESULT Next(QString& row) override
    {
        // The position stays put at the end, so further calls keep giving the same answer.
        // DB_S_ENDOFROWSET is a success code: a reading loop must compare with it, as SUCCEEDED
        // alone would never stop.
        if (m_next >= m_rows.size()) {
            return DB_S_ENDOFROWSET;
        }
        // Moves the text out instead of copying it; the position only goes forward, so a row given
        // away is not read again.
        row = std::move(m_rows[m_next++]);
        return S_OK;
    }

private:
    UploadRowArray m_rows;
    qsizetype m_next = 0;
};

} // namespace

HRESULT CDataManager::OpenUploadCursor(const UploadRowsArgs& args, std::unique_ptr<CUploadCursor>& cursor)
{
    // Drops the caller's earlier cursor before the query runs, which also leaves the pointer empty
    // on failure.
    cursor.reset();
    UploadRowArray rows;
    const HRESULT hr = SelectUploadRows(args, rows);
    // No changed rows is still success: the caller gets a cursor whose first Next reports the end,
    // not a null pointer.
    if (SUCCEEDED(hr)) {
        cursor = std::make_unique<CUploadRowArrayCursor>(std::move(rows));
    }
    return hr;
}

const char* CDataManager::GetCursorName(int type)
{
    // Checked while still signed, because -1 cast to size_t would become a huge index.
    if (type < 0 || type >= static_cast<int>(kCursorNames.size())) {
        return nullptr;
    }
    return kCursorNames[static_cast<std::size_t>(type)];
}

int CDataManager::AddRef()
{
    return ++m_refCount;
}

int CDataManager::Release()
{
    // Keeps the result of the atomic decrement: just one thread sees 0, and after the delete the
    // member can no longer be read for the return value. Managers must therefore be created with
    // new.
    const int count = --m_refCount;
    if (count == 0) {
        delete this;
    }
    return count;
}
