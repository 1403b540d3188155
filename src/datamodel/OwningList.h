#pragma once

#include <algorithm>
#include <memory>
#include <vector>

// An ordered list that owns its items, with a current item (null at start) that never outlives its
// item: removing or deleting the current item clears it. Each data-object list derives from it and
// instantiates it in its own source file, where the item type is complete.
template <typename T> class COwningList
{
    using Items = std::vector<std::unique_ptr<T>>;

public:
    using const_iterator = typename Items::const_iterator;

    COwningList() = default;
    virtual ~COwningList() { Clear(); }
    COwningList(const COwningList&) = delete;
    COwningList& operator=(const COwningList&) = delete;

    // Appends and returns the item; a null item is not taken.
    T* AddTail(std::unique_ptr<T> item)
    {
        if (item == nullptr) {
            return nullptr;
        }
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    T* Add(std::unique_ptr<T> item) { return AddTail(std::move(item)); }

    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Null for an index outside the list.
    T* GetAt(int index) const
    {
        return index < 0 || index >= GetCount() ? nullptr : m_items[static_cast<std::size_t>(index)].get();
    }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // The index of the item, or -1.
    int Find(const T* item) const
    {
        const auto it = std::find_if(m_items.begin(), m_items.end(),
                                     [item](const std::unique_ptr<T>& own) { return own.get() == item; });
        return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
    }

    // Hands the item back to the caller; null when the index is outside the list.
    std::unique_ptr<T> RemoveAt(int index)
    {
        if (index < 0 || index >= GetCount()) {
            return nullptr;
        }
        const auto it = m_items.begin() + index;
        std::unique_ptr<T> item = std::move(*it);
        m_items.erase(it);
        if (m_current == item.get()) {
            m_current = nullptr;
        }
        return item;
    }
    std::unique_ptr<T> Remove(const T* item) { return RemoveAt(Find(item)); }

    // Deletes every item; the current item is cleared when it was among them.
    virtual void DeleteAll() { Clear(); }

    virtual bool SetCurrent(T* item)
    {
        m_current = item;
        return true;
    }
    virtual T* GetCurrent() const { return m_current; }

private:
    void Clear()
    {
        if (m_current != nullptr && Find(m_current) >= 0) {
            m_current = nullptr;
        }
        m_items.clear();
    }

    Items m_items;
    T* m_current = nullptr;
};
