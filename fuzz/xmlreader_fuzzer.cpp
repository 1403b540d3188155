// Feeds arbitrary bytes to the XML reader, split into two pieces at a point the input chooses,
// with a handler that pushes children and reads attributes and texts the way the data objects do.
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlSerializable.h"
#include "datamodel/XmlText.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The root handler answers to "es" and each pushed child to "e", so the input can reach the nested
// handlers by opening "e" elements.
const CXmlAtom atomRoot("es");
const CXmlAtom atomChild("e");

// Each handler owns the children it pushed and keeps them until it is destroyed. The unique_ptr
// keeps a child's address fixed when the vector grows, so the reader's pointer to it stays good.
class Handler : public CXmlSerializable
{
public:
    explicit Handler(const CXmlAtom& tag, int depth) : m_tag(tag), m_depth(depth) {}
    const CXmlAtom& GetTag() const override { return m_tag; }
    void WriteXml(CXmlWriter&, XmlAttributeMap&) override {}
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override
    {
        const CXmlNode* node = nullptr;
        element.FindAttribute("id", node);
        m_sum += element.GetAttribute("p").size();
        // The root has depth 0 and the deepest child 64; an "e" met there is still read, but
        // pushes nothing.
        if (element.IsTag(atomChild) && m_depth < 64) {
            m_children.push_back(std::make_unique<Handler>(atomChild, m_depth + 1));
            reader.PushHandler(m_children.back().get());
        }
        if (element.IsName("stop")) {
            reader.Stop();
        }
        return 0;
    }
    int OnXmlEndElement(CXmlReaderBase&, CXmlElement& element) override
    {
        m_sum += DecodeXmlUtf8(element.GetText()).size();
        return 0;
    }

private:
    CXmlAtom m_tag;
    int m_depth;
    std::size_t m_sum = 0;
    std::vector<std::unique_ptr<Handler>> m_children;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (4u << 20)) {
        return 0;
    }
    // The remainder lies between 0 and size, so either piece may be empty: with size 4 and a first
    // byte of 9, 9 % 5 = 4 puts everything in the first piece.
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    const char* bytes = reinterpret_cast<const char*>(data);
    Handler root(atomRoot, 0);
    CXmlReader reader(&root);
    // The second piece, marked as the last, follows only if the first returned 0.
    if (reader.Parse(bytes, static_cast<int>(split), false) == 0) {
        reader.Parse(bytes + split, static_cast<int>(size - split), true);
    }
    (void)XmlEscape(QByteArrayView(bytes, static_cast<qsizetype>(size)));
    return 0;
}
