#pragma once

#include <memory>
#include <vector>

class CCode;

// An ordered list of codes with a current code. The codes are shared: a list made from a code map
// keeps the map's codes alive even after the map is cleared. The owns-items flag only decides
// whether the destructor runs DeleteAll.
class CCodeList
{
public:
    using CodePtr = std::shared_ptr<CCode>;
    using const_iterator = std::vector<CodePtr>::const_iterator;

    CCodeList();
    virtual ~CCodeList();
    CCodeList(const CCodeList&) = delete;
    CCodeList& operator=(const CCodeList&) = delete;

    // Appends and returns the new item's index; a null code is not taken (-1).
    int AddTail(CodePtr code);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Null for an index outside the list.
    CodePtr GetAt(int index) const;
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // The index of the item, or -1.
    int Find(const CCode* code) const;
    // Takes the item out of the list; the current code is cleared when it was that item.
    CodePtr RemoveAt(int index);
    bool Remove(const CCode* code);
    // Empties the list; the current code is cleared when it was among the items.
    void DeleteAll();

    virtual void SetCurrent(CodePtr code) { m_current = std::move(code); }
    virtual const CodePtr& GetCurrent() const { return m_current; }

    void SetOwnsItems(bool owns) { m_ownsItems = owns; }
    bool GetOwnsItems() const { return m_ownsItems; }

    // Ordinal order of STRING2 (16-bit code units, case-sensitive: upper case before lower case);
    // equal descriptions keep their order. The current code is unchanged.
    void SortByString2();

private:
    std::vector<CodePtr> m_items;
    CodePtr m_current;
    bool m_ownsItems = true;
};
