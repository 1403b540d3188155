#pragma once

#include "datamodel/EntityRel.h"
#include "datamodel/QueryArgs.h"
#include "platform/HResult.h"

#include <memory>
#include <vector>

class CDataManager;

// The relations of a set, owned by the list, with a current relation. The current relation is
// always one of the list's own relations or null; it is cleared when that relation leaves the list.
class CEntityRelList
{
    using Items = std::vector<std::unique_ptr<CEntityRel>>;

public:
    CEntityRelList() = default;
    ~CEntityRelList();
    CEntityRelList(const CEntityRelList&) = delete;
    CEntityRelList& operator=(const CEntityRelList&) = delete;

    // Takes ownership and returns the relation; null is not added.
    CEntityRel* AddTail(std::unique_ptr<CEntityRel> relation);
    CEntityRel* Add(std::unique_ptr<CEntityRel> relation) { return AddTail(std::move(relation)); }

    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Null when the index is out of range.
    CEntityRel* GetAt(int index) const;
    // The index of the relation, or -1 when it is not in the list.
    int Find(const CEntityRel* relation) const;

    // Hands the relation back to the caller; null when it is not in the list.
    std::unique_ptr<CEntityRel> Remove(const CEntityRel* relation);
    std::unique_ptr<CEntityRel> RemoveAt(int index);
    // Deletes every relation and empties the list; no current relation is left.
    void DeleteAll();

    // Null clears the current relation; a relation of another list is refused (false, nothing changes).
    bool SetCurrent(CEntityRel* relation);
    CEntityRel* GetCurrent() const { return m_current; }

    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

    // Appends the relations that the named query finds; a failure is shown to the user and returned.
    static HRESULT LoadByQuery(const EntityQueryArgs& args, CDataManager& manager, CEntityRelList& list);

private:
    Items m_items;
    CEntityRel* m_current = nullptr;
};
