#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

class CDataSet;
class CPreferences;

// Keys of the data sets the views share.
constexpr int DATASET_PATIENTS = 2, DATASET_CODES = 3, DATASET_ENTITYRELS = 4;

// The data sets that travel with the views from screen to screen, by key. The map owns its data
// sets: deleting the map deletes each of them once.
class CDataSetMap
{
public:
    CDataSetMap();
    ~CDataSetMap();
    CDataSetMap(const CDataSetMap&) = delete;
    CDataSetMap& operator=(const CDataSetMap&) = delete;

    // The data set under the key, or null.
    CDataSet* Lookup(int key) const;
    // Inserts only when the key is absent; otherwise `set` is deleted and the existing one stays.
    // Returns the data set held under the key afterwards.
    CDataSet* Insert(int key, std::unique_ptr<CDataSet> set);
    void ForEach(const std::function<void(int key, CDataSet& set)>& visit) const;
    int GetCount() const { return int(m_table.size()); }
    // Deletes every data set and empties the table.
    void DeleteAll();

    // The frame's preferences, not owned; set by the frame on every switch.
    CPreferences* GetPreferences() const { return m_preferences; }
    void SetPreferences(CPreferences* preferences) { m_preferences = preferences; }

private:
    std::unordered_map<int, std::unique_ptr<CDataSet>> m_table;
    CPreferences* m_preferences = nullptr;
};
