#include "datamodel/CodeMap.h"

#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMapXml.h"

#include <algorithm>
#include <array>

struct CCodeMap::Node
{
    Entry entry;
    std::unique_ptr<Node> next;
};

namespace {

constexpr std::array<std::uint32_t, 28> kPrimes = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};

// The smallest prime of the list not below `wanted` (the largest when none is).
std::size_t PrimeNotBelow(std::size_t wanted)
{
    const auto it = std::lower_bound(kPrimes.begin(), kPrimes.end(), wanted);
    return it == kPrimes.end() ? kPrimes.back() : *it;
}

} // namespace

const CCodeMap::Entry& CCodeMap::const_iterator::operator*() const
{
    return m_node->entry;
}

CCodeMap::const_iterator& CCodeMap::const_iterator::operator++()
{
    m_node = m_node->next.get();
    if (m_node == nullptr) {
        ++m_bucket;
        SkipEmpty();
    }
    return *this;
}

void CCodeMap::const_iterator::SkipEmpty()
{
    while (m_node == nullptr && m_bucket < m_map->m_buckets.size()) {
        m_node = m_map->m_buckets[m_bucket].get();
        if (m_node == nullptr) {
            ++m_bucket;
        }
    }
}

CCodeMap::CCodeMap() : m_buckets(kInitialBuckets), m_xml(std::make_unique<CCodeMapXml>(*this)) {}

CCodeMap::~CCodeMap()
{
    Clear();
}

bool CCodeMap::Insert(int key, CodePtr code)
{
    if (code == nullptr) {
        return false;
    }
    // Looked for by node, not by Lookup: a copy of the pointer for each insertion is wasted work
    // on a load of thousands of codes.
    for (const Node* node = m_buckets[BucketOf(key)].get(); node != nullptr; node = node->next.get()) {
        if (node->entry.key == key) {
            return false;
        }
    }
    if (m_count + 1 > m_buckets.size()) {
        Grow(m_count + 1);
    }
    std::unique_ptr<Node>& head = m_buckets[BucketOf(key)];
    auto node = std::make_unique<Node>();
    node->entry.key = key;
    node->entry.code = std::move(code);
    node->next = std::move(head);
    head = std::move(node);
    ++m_count;
    return true;
}

CCodeMap::CodePtr CCodeMap::Lookup(int key) const
{
    for (const Node* node = m_buckets[BucketOf(key)].get(); node != nullptr; node = node->next.get()) {
        if (node->entry.key == key) {
            return node->entry.code;
        }
    }
    return nullptr;
}

void CCodeMap::Grow(std::size_t wanted)
{
    const std::size_t size = PrimeNotBelow(wanted);
    if (size <= m_buckets.size()) {
        return;
    }
    std::vector<std::unique_ptr<Node>> old(size);
    old.swap(m_buckets);
    for (std::unique_ptr<Node>& chain : old) {
        while (chain != nullptr) {
            std::unique_ptr<Node> node = std::move(chain);
            chain = std::move(node->next);
            std::unique_ptr<Node>& head = m_buckets[BucketOf(node->entry.key)];
            node->next = std::move(head);
            head = std::move(node);
        }
    }
}

CCodeMap::const_iterator CCodeMap::begin() const
{
    const_iterator it(this, 0, nullptr);
    it.SkipEmpty();
    return it;
}

void CCodeMap::Clear()
{
    // Chain by chain, so that no long chain is destroyed recursively.
    for (std::unique_ptr<Node>& chain : m_buckets) {
        while (chain != nullptr) {
            chain = std::move(chain->next);
        }
    }
    m_count = 0;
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
    for (const Node* node = m_buckets[bucket].get(); node != nullptr; node = node->next.get()) {
        if (node->entry.key == 2) {
            return const_iterator(this, bucket, node);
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
