#include "datamodel/PatientVisitList.h"

#include "datamodel/PatientVisit.h"

#include <algorithm>

CPatientVisitList::CPatientVisitList() = default;

CPatientVisitList::~CPatientVisitList()
{
    DeleteAll();
}

CPatientVisit* CPatientVisitList::AddTail(std::unique_ptr<CPatientVisit> visit)
{
    if (visit == nullptr) {
        return nullptr;
    }
    m_items.push_back(std::move(visit));
    return m_items.back().get();
}

CPatientVisit* CPatientVisitList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)].get();
}

int CPatientVisitList::Find(const CPatientVisit* visit) const
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [visit](const std::unique_ptr<CPatientVisit>& v) { return v.get() == visit; });
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

std::unique_ptr<CPatientVisit> CPatientVisitList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    const auto it = m_items.begin() + index;
    std::unique_ptr<CPatientVisit> visit = std::move(*it);
    m_items.erase(it);
    if (m_current == visit.get()) {
        m_current = nullptr;
    }
    return visit;
}

std::unique_ptr<CPatientVisit> CPatientVisitList::Remove(const CPatientVisit* visit)
{
    return RemoveAt(Find(visit));
}

void CPatientVisitList::DeleteAll()
{
    if (m_current != nullptr && Find(m_current) >= 0) {
        m_current = nullptr;
    }
    m_items.clear();
}
