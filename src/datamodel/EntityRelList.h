#pragma once

#include "datamodel/EntityRel.h"
#include "datamodel/OwningList.h"
#include "datamodel/QueryArgs.h"
#include "platform/HResult.h"

class CDataManager;

// The relations of a set, owned by the list, with a current relation. The current relation is
// always one of the list's own relations or null; it is cleared when that relation leaves the list.
class CEntityRelList : public COwningList<CEntityRel>
{
public:
    CEntityRelList();
    ~CEntityRelList() override;

    // Null clears the current relation; a relation of another list is refused (false, nothing changes).
    bool SetCurrent(CEntityRel* relation) override;

    // Appends the relations that the named query finds; a failure is shown to the user and returned.
    static HRESULT LoadByQuery(const EntityQueryArgs& args, CDataManager& manager, CEntityRelList& list);
};

extern template class COwningList<CEntityRel>;
