/*
 * Edits and stores the entries of one pick-list category through a data manager looked up by name.
 * The single-entry operations act on the list's current entry, so SaveAll makes the entries
 * current in turn and reuses SaveCurrent. LoadAll builds one set per category and lets a range
 * query fill their lists directly.
 */
#include "datamodel/PickListSet.h"

#include "datamodel/DataManager.h"
#include "datamodel/KeyValue.h"

namespace {

const QString kManagerName = QStringLiteral("CKeyValue");
constexpr int kLastRangeCategory = 14;

} // namespace

CPickListSet::CPickListSet() = default;

CPickListSet::~CPickListSet() = default;

CKeyValue* CPickListSet::AddNew()
{
    auto entry = std::make_unique<CKeyValue>();
    // The count is taken before the append, so a first entry gets 0 and a fourth gets 3.
    entry->SetId(m_entries.GetCount());
    CKeyValue* added = m_entries.AddTail(std::move(entry));
    m_entries.SetCurrent(added);
    return added;
}

int CPickListSet::DeleteCurrent()
{
    CKeyValue* entry = m_entries.GetCurrent();
    if (entry == nullptr) {
        return 0;
    }
    CDataManager* manager = GetDataManager(kManagerName);
    return manager != nullptr && SUCCEEDED(entry->Delete(*manager)) ? 1 : 0;
}

int CPickListSet::SaveCurrent()
{
    CKeyValue* entry = m_entries.GetCurrent();
    if (entry == nullptr) {
        return 0;
    }
    CDataManager* manager = GetDataManager(kManagerName);
    return manager != nullptr && SUCCEEDED(entry->Save(*manager)) ? 1 : 0;
}

HRESULT CPickListSet::Reload()
{
    // The list is emptied before the manager is looked up, so without a manager it ends empty.
    m_entries.DeleteAll();
    CDataManager* manager = GetDataManager(kManagerName);
    if (manager == nullptr) {
        return E_FAIL;
    }
    return CKeyValueList::LoadPickList(*manager, m_category, m_entries);
}

int CPickListSet::SaveAll()
{
    int result = 1;
    for (const auto& entry : m_entries) {
        if (entry->GetCategory() == -1 && m_category != -1) {
            entry->SetCategory(m_category);
        }
        m_entries.SetCurrent(entry.get());
        if (SaveCurrent() == 0) {
            // A failure is remembered but does not end the loop; later entries still get their
            // save.
            result = 0;
        }
    }
    m_entries.SetCurrent(nullptr);
    return result;
}

HRESULT CPickListSet::LoadAll(CDataManager& manager, SetArray& sets)
{
    std::array<CKeyValueList*, kCategoryCount> lists{};
    for (int i = 0; i < kCategoryCount; ++i) {
        auto set = std::make_unique<CPickListSet>();
        set->SetCategory(i + 1);
        // The set lives on the heap, so this pointer stays good after the move below. Index 0
        // holds category 1.
        lists[static_cast<std::size_t>(i)] = set->GetList();
        sets[static_cast<std::size_t>(i)] = std::move(set);
    }
    return CKeyValueList::LoadCategoryRange(manager, lists, 1, kLastRangeCategory);
}
