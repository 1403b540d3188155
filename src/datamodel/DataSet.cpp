/*
 * Gives a data set its link to stored data: the manager is requested on first need, kept in a
 * member and released once in the destructor. Loads run through a wrapper that reports real
 * storage failures to the user and still returns the result to the caller.
 */
#include "datamodel/DataSet.h"

#include "datamodel/DataManager.h"
#include "datamodel/DataManagerFactory.h"
#include "platform/MessageSink.h"

CDataSet::CDataSet() = default;

CDataSet::~CDataSet()
{
    if (m_dataManager != nullptr) {
        m_dataManager->Release();
        m_dataManager = nullptr;
    }
}

CDataManager* CDataSet::GetDataManager(const QString& className)
{
    // A failed request leaves the pointer null, so the next call with a name tries again.
    if (m_dataManager == nullptr && !className.isEmpty()) {
        RequestDataManager(className, m_dataManager);
    }
    return m_dataManager;
}

HRESULT CDataSet::RequestDataManager(const QString& className, CDataManager*& manager)
{
    // The factory's reference is the caller's: adding another would keep the manager alive forever.
    return AcquireDataManager(className, manager);
}

HRESULT CDataSet::RunLoad(CDataManager& manager, const QString& what, const std::function<HRESULT()>& load)
{
    manager.ClearLastErrorText();
    const HRESULT hr = load();
    if (FAILED(hr) && hr != E_INVALIDARG && hr != E_NOTIMPL && hr != DB_E_NOTFOUND) {
        QString text = what;
        // The reason is optional; without one the message is `what` alone.
        if (const QString reason = manager.GetLastErrorText(); !reason.isEmpty()) {
            text += QLatin1Char('\n') + reason;
        }
        pellix::ShowMessage(text, QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
    }
    return hr;
}
