#pragma once

#include "datamodel/KeyValue.h"
#include "datamodel/OwningList.h"
#include "platform/HResult.h"

#include <span>

class CDataManager;

// The pick-list entries of a set, owned by the list, with a current entry. The current entry is
// always one of the list's own entries or null; it is cleared when that entry leaves the list.
class CKeyValueList : public COwningList<CKeyValue>
{
public:
    CKeyValueList();
    ~CKeyValueList() override;

    // Null clears the current entry; an entry of another list is refused (false, nothing changes).
    bool SetCurrent(CKeyValue* entry) override;

    // Empties the list and fills it with the entries of one category.
    static HRESULT LoadPickList(CDataManager& manager, int category, CKeyValueList& list);
    // The entries of the categories low to high at once; those of category c go to lists[c - 1].
    static HRESULT LoadCategoryRange(CDataManager& manager, std::span<CKeyValueList* const> lists, int lowCategory,
                                     int highCategory);
};

extern template class COwningList<CKeyValue>;
