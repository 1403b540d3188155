#pragma once

#include "datamodel/DataSet.h"
#include "datamodel/EntityRelList.h"
#include "platform/HResult.h"

class CEntityRel;
class CPatientVisit;

// The entity relations of one visit, with a current relation. Failures are not shown here: the
// results tell the caller.
class CEntityRelSet : public CDataSet
{
public:
    CEntityRelSet();
    ~CEntityRelSet() override;

    // Deletes the stored current relation, then the relation itself; 0 (it stays) on failure or
    // without a data manager.
    int DeleteCurrent() override;
    int SaveCurrent() override;
    // A new current relation with the defaults, at the end of the list.
    CEntityRel* AddNew() override;
    CEntityRelList* GetList(int = 1) { return &m_relations; }

    // The first relation with all six values, made current; null (current unchanged) when none.
    CEntityRel* FindAndSelect(int entityType, int relationType, int key1, int key2, int int1, int int2);
    // Saves every relation, whatever the earlier ones gave; 1 when none failed. No current relation after.
    int SaveAll();
    // Replaces the list with the stored relations of the entity type to the visit; 1 on success.
    int LoadForVisit(const CPatientVisit& visit, int entityType);

private:
    CEntityRelList m_relations;
};
