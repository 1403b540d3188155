#include "datamodel/XmlAtom.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct AtomTable
{
    std::mutex mutex;
    // Node-based map: the key strings keep their addresses, so atoms can point at them.
    std::unordered_map<std::string, int> slots;
    int nextSlot = CXmlAtom::kEmptySlot + 1;
};

// Built on first use, so atoms defined as statics of other files find it ready; never destroyed,
// because static atoms may be read during static destruction.
AtomTable& Table()
{
    static AtomTable* table = new AtomTable;
    return *table;
}

} // namespace

CXmlAtom::CXmlAtom(QByteArrayView name)
{
    if (name.isEmpty()) {
        m_name = "";
        m_slot = kEmptySlot;
        return;
    }
    AtomTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto [it, inserted] =
        table.slots.try_emplace(std::string(name.data(), static_cast<size_t>(name.size())), table.nextSlot);
    if (inserted) {
        ++table.nextSlot;
    }
    m_name = it->first.c_str();
    m_slot = it->second;
}

int CXmlAtom::Lookup(QByteArrayView name)
{
    if (name.isEmpty()) {
        return -1;
    }
    AtomTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.slots.find(std::string(name.data(), static_cast<size_t>(name.size())));
    return it == table.slots.end() ? -1 : it->second;
}
