/*
 * Passes pick-list loading to the data manager, for one category or for a range, and lets only an
 * owned entry become current.
 */
#include "datamodel/KeyValueList.h"

#include "datamodel/DataManager.h"
#include "datamodel/QueryArgs.h"

template class COwningList<CKeyValue>;

CKeyValueList::CKeyValueList() = default;

CKeyValueList::~CKeyValueList() = default;

bool CKeyValueList::SetCurrent(CKeyValue* entry)
{
    if (entry != nullptr && Find(entry) < 0) {
        return false;
    }
    return COwningList::SetCurrent(entry);
}

HRESULT CKeyValueList::LoadPickList(CDataManager& manager, int category, CKeyValueList& list)
{
    return manager.LoadPickList(category, list);
}

HRESULT CKeyValueList::LoadCategoryRange(CDataManager& manager, std::span<CKeyValueList* const> lists, int lowCategory,
                                         int highCategory)
{
    // One query serves the whole range, so the lists are filled in a single call. Failures are
    // only returned here, with no message.
    PickListQueryArgs args;
    args.queryName = QStringLiteral("qKVListsByCatRange");
    args.lowCategory = lowCategory;
    args.highCategory = highCategory;
    return manager.ExecuteNamedListQuery(args, lists);
}
