/*
 * Holds data sets by key, each owned by its table entry. The first set stored under a key stays
 * until DeleteAll or the map's end.
 */
#include "ui/kit/DataSetMap.h"

#include "datamodel/DataSet.h"

CDataSetMap::CDataSetMap() = default;

CDataSetMap::~CDataSetMap() = default;

CDataSet* CDataSetMap::Lookup(int key) const
{
    const auto it = m_table.find(key);
    return it == m_table.end() ? nullptr : it->second.get();
}

CDataSet* CDataSetMap::Insert(int key, std::unique_ptr<CDataSet> set)
{
    if (!set) {
        return Lookup(key);
    }
    auto [it, inserted] = m_table.try_emplace(key, nullptr);
    if (inserted) {
        // Moved only into a new entry; otherwise `set` still owns its object and deletes it on
        // return.
        it->second = std::move(set);
    }
    return it->second.get();
}

void CDataSetMap::ForEach(const std::function<void(int key, CDataSet& set)>& visit) const
{
    for (const auto& [key, set] : m_table) {
        if (set) {
            visit(key, *set);
        }
    }
}

void CDataSetMap::DeleteAll()
{
    // Taken out first, so a data set's destructor never sees a half-emptied map.
    auto table = std::move(m_table);
    // A moved-from map has no guaranteed content, hence the explicit clear before `table` goes.
    m_table.clear();
}
