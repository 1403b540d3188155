/*
 * Fills a list with the relations found by a named query, and keeps its current pointer from
 * naming a relation the list does not own.
 */
#include "datamodel/EntityRelList.h"

#include "datamodel/DataManager.h"
#include "platform/MessageSink.h"

template class COwningList<CEntityRel>;

CEntityRelList::CEntityRelList() = default;

CEntityRelList::~CEntityRelList() = default;

bool CEntityRelList::SetCurrent(CEntityRel* relation)
{
    // Find compares addresses, so an equal copy of an owned relation is refused too.
    if (relation != nullptr && Find(relation) < 0) {
        return false;
    }
    return COwningList::SetCurrent(relation);
}

HRESULT CEntityRelList::LoadByQuery(const EntityQueryArgs& args, CDataManager& manager, CEntityRelList& list)
{
    const HRESULT hr = manager.ExecuteNamedQuery(args, KindEntityRel, list);
    if (FAILED(hr)) {
        pellix::ShowMessage(QStringLiteral("Unable to load relationship's for entity."), QStringLiteral("Error"),
                            MB_ICONWARNING);
    }
    return hr;
}
