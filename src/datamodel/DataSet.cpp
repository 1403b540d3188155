#include "datamodel/DataSet.h"

#include "datamodel/DataManager.h"
#include "datamodel/DataManagerFactory.h"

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
