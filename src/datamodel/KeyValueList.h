#pragma once

#include "datamodel/KeyValue.h"
#include "platform/HResult.h"

#include <memory>
#include <span>
#include <vector>

class CDataManager;

// The pick-list entries of a set, owned by the list, with a current entry. The current entry is
// always one of the list's own entries or null; it is cleared when that entry leaves the list.
class CKeyValueList
{
    using Items = std::vector<std::unique_ptr<CKeyValue>>;

public:
    CKeyValueList() = default;
    ~CKeyValueList();
    CKeyValueList(const CKeyValueList&) = delete;
    CKeyValueList& operator=(const CKeyValueList&) = delete;

    // Takes ownership and returns the entry; null is not added.
    CKeyValue* AddTail(std::unique_ptr<CKeyValue> entry);
    CKeyValue* Add(std::unique_ptr<CKeyValue> entry) { return AddTail(std::move(entry)); }

    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Null when the index is out of range.
    CKeyValue* GetAt(int index) const;
    // The index of the entry, or -1 when it is not in the list.
    int Find(const CKeyValue* entry) const;

    // Hands the entry back to the caller; null when it is not in the list.
    std::unique_ptr<CKeyValue> Remove(const CKeyValue* entry);
    std::unique_ptr<CKeyValue> RemoveAt(int index);
    // Deletes every entry and empties the list; no current entry is left.
    void DeleteAll();

    // Null clears the current entry; an entry of another list is refused (false, nothing changes).
    bool SetCurrent(CKeyValue* entry);
    CKeyValue* GetCurrent() const { return m_current; }

    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

    // Empties the list and fills it with the entries of one category.
    static HRESULT LoadPickList(CDataManager& manager, int category, CKeyValueList& list);
    // The entries of the categories low to high at once; those of category c go to lists[c - 1].
    static HRESULT LoadCategoryRange(CDataManager& manager, std::span<CKeyValueList* const> lists, int lowCategory,
                                     int highCategory);

private:
    Items m_items;
    CKeyValue* m_current = nullptr;
};
