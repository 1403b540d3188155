/*
 * Keeps the hash table in parallel arrays: an entry and its chain link share one index, and each
 * bucket holds the index of its chain's head. Links are indices, so they stay valid when the
 * vectors reallocate. Insert and Grow decide the order within a chain, and the iterator and
 * CreateList pass that order on, so a change to either method reorders what users see. File import
 * is handed to the XML object the map owns.
 */
#include "datamodel/CodeMap.h"

#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMapXml.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::uint32_t, 28> kPrimes = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

// The smallest prime of the list not below `wanted` (the largest when none is).
std::size_t PrimeNotBelow(std::size_t wanted)
{
    // Needs the primes in ascending order. A wanted count of 194 gives 389.
    const auto it = std::lower_bound(kPrimes.begin(), kPrimes.end(), wanted);
    return it == kPrimes.end() ? kPrimes.back() : *it;
}

} // namespace

const CCodeMap::Entry& CCodeMap::const_iterator::operator*() const
{
    return m_map->m_entries[m_index];
}

CCodeMap::const_iterator& CCodeMap::const_iterator::operator++()
{
    // Must not be reached on an end iterator, whose index is kNoEntry and has no link. When the
    // last bucket is passed the index stays kNoEntry, which is what makes the iterator equal to
    // end().
    m_index = m_map->m_next[m_index];
    if (m_index == kNoEntry) {
        ++m_bucket;
        SkipEmpty();
    }
    return *this;
}

void CCodeMap::const_iterator::SkipEmpty()
{
    while (m_index == kNoEntry && m_bucket < m_map->m_heads.size()) {
        m_index = m_map->m_heads[m_bucket];
        if (m_index == kNoEntry) {
            ++m_bucket;
        }
    }
}

// The XML object holds a reference to this map, so the map must stay at its address for life.
CCodeMap::CCodeMap() : m_heads(kInitialBuckets, kNoEntry), m_xml(std::make_unique<CCodeMapXml>(*this)) {}

CCodeMap::~CCodeMap() = default;

bool CCodeMap::Insert(int key, CodePtr code)
{
    if (code == nullptr) {
        return false;
    }
    // The duplicate check comes before any growth, so a refused key cannot reorder the table.
    for (std::uint32_t i = m_heads[BucketOf(key)]; i != kNoEntry; i = m_next[i]) {
        if (m_entries[i].key == key) {
            return false;
        }
    }
    // The 194th code takes the table from 193 to 389 buckets. This has to precede taking the head
    // reference below, because Grow replaces m_heads.
    if (m_entries.size() + 1 > m_heads.size()) {
        Grow(m_entries.size() + 1);
    }
    std::uint32_t& head = m_heads[BucketOf(key)];
    const auto index = static_cast<std::uint32_t>(m_entries.size());
    m_entries.push_back({key, std::move(code)});
    m_next.push_back(head);
    // With 193 buckets, keys 1 and 194 share bucket 1; if 194 is inserted second, it is walked
    // first.
    head = index;
    return true;
}

CCodeMap::CodePtr CCodeMap::Lookup(int key) const
{
    for (std::uint32_t i = m_heads[BucketOf(key)]; i != kNoEntry; i = m_next[i]) {
        if (m_entries[i].key == key) {
            return m_entries[i].code;
        }
    }
    return nullptr;
}

void CCodeMap::Grow(std::size_t wanted)
{
    const std::size_t size = PrimeNotBelow(wanted);
    if (size <= m_heads.size()) {
        return;
    }
    std::vector<std::uint32_t> old(size, kNoEntry);
    // The new table must be in place before rehashing, because BucketOf divides by the size of
    // m_heads.
    old.swap(m_heads);
    // Bucket by bucket, each chain from its head, every entry pushed on the head of its new chain.
    for (const std::uint32_t chain : old) {
        for (std::uint32_t i = chain; i != kNoEntry;) {
            // Saved first, because relinking overwrites this entry's link to the rest of the old
            // chain.
            const std::uint32_t next = m_next[i];
            std::uint32_t& head = m_heads[BucketOf(m_entries[i].key)];
            m_next[i] = head;
            head = i;
            i = next;
        }
    }
}

CCodeMap::const_iterator CCodeMap::begin() const
{
    const_iterator it(this, 0, kNoEntry);
    it.SkipEmpty();
    return it;
}

void CCodeMap::Clear()
{
    m_entries.clear();
    m_next.clear();
    std::fill(m_heads.begin(), m_heads.end(), kNoEntry);
    m_current.reset();
}

int CCodeMap::GetHeadPrevious() const
{
    const CodePtr head = Lookup(1);
    return head != nullptr ? head->GetPrevious() : -1;
}

CCodeMap::Position CCodeMap::FindFirstRecord() const
{
    const std::size_t bucket = BucketOf(2);
    for (std::uint32_t i = m_heads[bucket]; i != kNoEntry; i = m_next[i]) {
        if (m_entries[i].key == 2) {
            // The bucket goes along so that ++ can carry on into the buckets after this one.
            return const_iterator(this, bucket, i);
        }
    }
    return end();
}

std::unique_ptr<CCodeList> CCodeMap::CreateList() const
{
    auto list = std::make_unique<CCodeList>();
    list->SetOwnsItems(false);
    for (const Entry& entry : *this) {
        list->AddTail(entry.code);
    }
    return list;
}

int CCodeMap::LoadFromXmlFile(const QString& path)
{
    return m_xml->ReadFile(path);
}
