/*
 * Keeps a visit's relations in one owning list, whose current relation is the subject of the
 * single-item calls. LoadForVisit fills the list, AddNew or FindAndSelect picks the current
 * relation, and SaveCurrent or DeleteCurrent then acts on it. Code that reaches the store asks for
 * the data manager each time and reports its absence as 0.
 */
#include "datamodel/EntityRelSet.h"

#include "datamodel/DataManager.h"
#include "datamodel/EntityRel.h"
#include "datamodel/PatientVisit.h"

namespace {

const QString kManagerName = QStringLiteral("CEntityRel");

} // namespace

CEntityRelSet::CEntityRelSet() = default;

CEntityRelSet::~CEntityRelSet() = default;

CEntityRel* CEntityRelSet::AddNew()
{
    // The list keeps ownership, so the returned pointer is good only until the relation leaves the
    // list.
    CEntityRel* relation = m_relations.AddTail(std::make_unique<CEntityRel>());
    m_relations.SetCurrent(relation);
    return relation;
}

int CEntityRelSet::DeleteCurrent()
{
    CEntityRel* relation = m_relations.GetCurrent();
    if (relation == nullptr) {
        return 0;
    }
    CDataManager* manager = GetDataManager(kManagerName);
    if (manager == nullptr || FAILED(relation->Delete(*manager))) {
        return 0;
    }
    // The row is gone by now. Dropping the owner that Remove returns destroys the relation, so
    // pointers to it end here.
    m_relations.Remove(relation);
    m_relations.SetCurrent(nullptr);
    return 1;
}

int CEntityRelSet::SaveCurrent()
{
    CEntityRel* relation = m_relations.GetCurrent();
    if (relation == nullptr) {
        return 0;
    }
    CDataManager* manager = GetDataManager(kManagerName);
    return manager != nullptr && SUCCEEDED(relation->Save(*manager)) ? 1 : 0;
}

CEntityRel* CEntityRelSet::FindAndSelect(int entityType, int relationType, int key1, int key2, int int1, int int2)
{
    for (const auto& relation : m_relations) {
        if (relation->GetEntityType() == entityType && relation->GetRelationType() == relationType &&
            relation->GetKey1() == key1 && relation->GetKey2() == key2 && relation->GetInt1() == int1 &&
            relation->GetInt2() == int2) {
            m_relations.SetCurrent(relation.get());
            return relation.get();
        }
    }
    return nullptr;
}

int CEntityRelSet::SaveAll()
{
    int result = 1;
    for (const auto& relation : m_relations) {
        // SaveCurrent takes no argument, so each relation is made current in turn.
        m_relations.SetCurrent(relation.get());
        if (SaveCurrent() == 0) {
            result = 0;
        }
    }
    m_relations.SetCurrent(nullptr);
    return result;
}

int CEntityRelSet::LoadForVisit(const CPatientVisit& visit, int entityType)
{
    // Emptying comes first, so even a failed load leaves no relations of an earlier visit.
    m_relations.DeleteAll();
    CDataManager* manager = GetDataManager(kManagerName);
    if (manager == nullptr) {
        return 0;
    }
    EntityQueryArgs args;
    args.queryName = QStringLiteral("qEntityByRel");
    args.entityType = entityType;
    args.relationType = KindPatientVisit;
    args.int1 = visit.GetVisitPatientId();
    args.int2 = visit.GetVisitId();
    const HRESULT hr = CEntityRelList::LoadByQuery(args, *manager, m_relations);
    m_relations.SetCurrent(nullptr);
    return SUCCEEDED(hr) ? 1 : 0;
}
