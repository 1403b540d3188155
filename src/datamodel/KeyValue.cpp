/*
 * Tracks whether a pick-list entry differs from its stored row, and passes saving and deleting to
 * the data manager. A new entry starts as StateNew, the setters move it to StateModified, and a
 * successful Save or Delete sets the final state.
 */
#include "datamodel/KeyValue.h"

#include "datamodel/DataManager.h"
#include "platform/MessageSink.h"

CKeyValue::CKeyValue()
{
    SetState(StateNew);
}

CKeyValue::~CKeyValue() = default;

void CKeyValue::SetCategory(int category)
{
    if (category != m_category) {
        SetState(StateModified);
        m_category = category;
    }
}

void CKeyValue::SetKey(int key)
{
    if (key != m_key) {
        SetState(StateModified);
        m_key = key;
    }
}

void CKeyValue::SetValue(const QString& value)
{
    if (value != m_value) {
        SetState(StateModified);
        m_value = value;
    }
}

HRESULT CKeyValue::Save(CDataManager& manager)
{
    const HRESULT hr = manager.Save(*this, KindKeyValue);
    if (FAILED(hr)) {
        pellix::ShowMessage(QStringLiteral("Unable to save Key/Value (Pick List) record."), QStringLiteral("Error"),
                            MB_ICONWARNING);
        return hr;
    }
    // Reached only on success, so a failed save never marks the entry as saved.
    SetState(StateSaved);
    return hr;
}

HRESULT CKeyValue::Delete(CDataManager& manager)
{
    const HRESULT hr = manager.Delete(*this, KindKeyValue);
    if (FAILED(hr)) {
        pellix::ShowMessage(QStringLiteral("Unable to delete Key/Value (Pick List) record."), QStringLiteral("Error"),
                            MB_ICONWARNING);
        return hr;
    }
    // The object outlives its row; the state records that they are no longer linked.
    SetState(StateDetached);
    return hr;
}
