#pragma once

#include "datamodel/PatientVisit.h"

#include <memory>
#include <vector>

// The visits of a patient, in order, owned by the list, with a current visit (null at start).
class CPatientVisitList
{
    using Items = std::vector<std::unique_ptr<CPatientVisit>>;

public:
    using const_iterator = Items::const_iterator;

    CPatientVisitList();
    virtual ~CPatientVisitList();
    CPatientVisitList(const CPatientVisitList&) = delete;
    CPatientVisitList& operator=(const CPatientVisitList&) = delete;

    // Appends and returns the visit; a null visit is not taken.
    CPatientVisit* AddTail(std::unique_ptr<CPatientVisit> visit);
    CPatientVisit* Add(std::unique_ptr<CPatientVisit> visit) { return AddTail(std::move(visit)); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Null for an index outside the list.
    CPatientVisit* GetAt(int index) const;
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // The index of the visit, or -1.
    int Find(const CPatientVisit* visit) const;
    // Hands the visit back to the caller; the current visit is cleared when it was that visit.
    std::unique_ptr<CPatientVisit> RemoveAt(int index);
    std::unique_ptr<CPatientVisit> Remove(const CPatientVisit* visit);
    // Deletes every visit with its charges; the current visit is cleared when it was among them.
    void DeleteAll();

    virtual void SetCurrent(CPatientVisit* visit) { m_current = visit; }
    virtual CPatientVisit* GetCurrent() const { return m_current; }

private:
    Items m_items;
    CPatientVisit* m_current = nullptr;
};
