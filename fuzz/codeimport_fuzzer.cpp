// Feeds arbitrary bytes to the code-set import handler, as a file chosen by the user would.
#include "SilentSink.h"
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeMapXml.h"
#include "datamodel/XmlReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CSilentSink sink;
    pellix::SetMessageSink(&sink);
    if (size > (4u << 20)) {
        return 0;
    }
    CCodeMap map;
    CXmlReader reader(&map.GetXml());
    reader.Parse(reinterpret_cast<const char*>(data), static_cast<int>(size), true);
    // Walk what was filed, as the code browser does.
    std::size_t total = 0;
    for (const CCodeMap::Entry& entry : map) {
        total += static_cast<std::size_t>(entry.code->GetString2().size());
    }
    (void)map.CreateList();
    return total == 0 ? 0 : 0;
}
