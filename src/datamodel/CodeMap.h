#pragma once

#include <QString>

#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

class CCode;
class CCodeList;
class CCodeMapXml;

// Codes by code id in a chained hash table whose order the code browser shows: bucket 0 to the
// last, each chain from its head. The bucket of a key is its unsigned 32-bit value modulo the
// bucket count. The table starts with 193 buckets and, before an insertion would make the count
// exceed the bucket count, grows to the next prime of a fixed list, pushing every node on the head
// of its new chain. A new key is pushed on the head of its chain as well.
//
// Codes are shared: a charge or a list that shows a code keeps it alive after Clear.
class CCodeMap
{
public:
    // The end of a chain.
    static constexpr std::uint32_t kNoEntry = 0xffffffffu;

    using CodePtr = std::shared_ptr<CCode>;

    struct Entry
    {
        int key = 0;
        CodePtr code;
    };

    // Walks the entries in bucket order. Invalidated by any insertion, removal or Clear.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index == b.m_index && (a.m_index == kNoEntry || a.m_map == b.m_map);
        }

    private:
        friend class CCodeMap;
        const_iterator(const CCodeMap* map, std::size_t bucket, std::uint32_t index)
            : m_map(map), m_bucket(bucket), m_index(index)
        {
        }
        void SkipEmpty();

        const CCodeMap* m_map = nullptr;
        std::size_t m_bucket = 0;
        std::uint32_t m_index = kNoEntry;
    };
    using Position = const_iterator;

    static constexpr std::uint32_t kInitialBuckets = 193;

    CCodeMap();
    ~CCodeMap();
    CCodeMap(const CCodeMap&) = delete;
    CCodeMap& operator=(const CCodeMap&) = delete;

    // Files the code under the key; false (and nothing changes) when the key is taken or the code is null.
    bool Insert(int key, CodePtr code);
    // The code under the key, or null.
    CodePtr Lookup(int key) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    std::uint32_t GetBucketCount() const { return static_cast<std::uint32_t>(m_heads.size()); }

    const_iterator begin() const;
    const_iterator end() const { return {}; }
    // The entries in the order they were inserted (a key refused as taken is not there).
    // Invalidated as the iterators are.
    std::span<const Entry> InInsertionOrder() const { return m_entries; }

    // Drops every code, keeps the bucket count, clears the current code.
    void Clear();

    const CodePtr& GetCurrent() const { return m_current; }
    void SetCurrent(CodePtr code) { m_current = std::move(code); }
    // The map whose current code bounds what the data manager loads into this one; not owned.
    CCodeMap* GetParent() const { return m_parent; }
    void SetParent(CCodeMap* parent) { m_parent = parent; }

    // PREVIOUSRECORD of the code under key 1, or -1.
    int GetHeadPrevious() const;
    // The entry under key 2 (the first record of a browser list), or end().
    Position FindFirstRecord() const;
    // A new list of every code in bucket order, not owning; the map keeps its codes.
    std::unique_ptr<CCodeList> CreateList() const;

    // Reads a code-set import file (a local path) into the map without emptying it first. Returns
    // 0, a reader code (1 cannot open, 2 to 24 parse errors) or a code of CCodeMapXml (25 a bad
    // id, 26 a root other than es); the error text is then in GetXml(). Codes read before an
    // error stay in the map.
    int LoadFromXmlFile(const QString& path);
    CCodeMapXml& GetXml() { return *m_xml; }
    const CCodeMapXml& GetXml() const { return *m_xml; }

private:
    std::size_t BucketOf(int key) const { return static_cast<std::uint32_t>(key) % m_heads.size(); }
    void Grow(std::size_t wanted);

    // The entries in the order they were inserted, each with the next entry of its chain; a chain's
    // head per bucket. Kept in arrays rather than one node each: a load of thousands of codes then
    // costs no allocation per code, and frees them in one sweep.
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_next;
    std::vector<std::uint32_t> m_heads;
    CodePtr m_current;
    std::unique_ptr<CCodeMapXml> m_xml;
    CCodeMap* m_parent = nullptr;
};
