#pragma once

#include <memory>
#include <vector>

class CCharge;

// The charges of a visit, in order, owned by the list, with a current charge (null at start).
class CChargeList
{
public:
    using const_iterator = std::vector<std::unique_ptr<CCharge>>::const_iterator;

    CChargeList();
    virtual ~CChargeList();
    CChargeList(const CChargeList&) = delete;
    CChargeList& operator=(const CChargeList&) = delete;

    // Appends and returns the charge; a null charge is not taken.
    CCharge* AddTail(std::unique_ptr<CCharge> charge);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Null for an index outside the list.
    CCharge* GetAt(int index) const;
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // The index of the charge, or -1.
    int Find(const CCharge* charge) const;
    // Hands the charge back to the caller; the current charge is cleared when it was that charge.
    std::unique_ptr<CCharge> RemoveAt(int index);
    std::unique_ptr<CCharge> Remove(const CCharge* charge);
    // Deletes every charge; the current charge is cleared when it was among them.
    void DeleteAll();

    virtual void SetCurrent(CCharge* charge) { m_current = charge; }
    virtual CCharge* GetCurrent() const { return m_current; }

private:
    std::vector<std::unique_ptr<CCharge>> m_items;
    CCharge* m_current = nullptr;
};
