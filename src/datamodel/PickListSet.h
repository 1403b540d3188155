#pragma once

#include "datamodel/DataSet.h"
#include "datamodel/KeyValueList.h"
#include "platform/HResult.h"

#include <array>
#include <memory>

class CKeyValue;

// The entries of one pick-list category, with a current entry. Store failures are shown by the
// entries themselves.
class CPickListSet : public CDataSet
{
public:
    static constexpr int kCategoryCount = 15;
    using SetArray = std::array<std::unique_ptr<CPickListSet>, kCategoryCount>;

    CPickListSet();
    ~CPickListSet() override;

    // Deletes the stored current entry; the entry stays in the list and current (the caller removes
    // it). 0 on failure or without a data manager.
    int DeleteCurrent() override;
    int SaveCurrent() override;
    // A new current entry numbered after the others, without a category.
    CKeyValue* AddNew() override;
    CKeyValueList* GetList(int = 1) { return &m_entries; }

    int GetCategory() const { return m_category; }
    int SetCategory(int category)
    {
        m_category = category;
        return 0;
    }
    // Replaces the list with the stored entries of the set's category.
    HRESULT Reload();
    // Saves every entry, an entry without a category taking the set's; 1 when none failed. No
    // current entry after.
    int SaveAll();

    // Fills `sets` with fifteen new sets of categories 1 to 15 and loads categories 1 to 14 with one
    // query through `manager`; category 15 stays empty until its set is reloaded.
    static HRESULT LoadAll(CDataManager& manager, SetArray& sets);

private:
    CKeyValueList m_entries;
    int m_category = -1; // -1: none
};
