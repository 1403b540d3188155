/*
 * Holds one code entry and carries it to and from XML as child elements, not attributes. Writing
 * puts six values under the object's current tag, "e" unless SetTag changed it; the range end is
 * not among them. Reading takes each value at its child's end tag, when the text is complete, and
 * passes it to the matching setter.
 */
#include "datamodel/Code.h"

#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlText.h"
#include "datamodel/XmlWriter.h"
#include "platform/Numbers.h"

namespace {

const CXmlAtom atomE("e");
const CXmlAtom atomId("id");
const CXmlAtom atomP("p");
const CXmlAtom atomN("n");
const CXmlAtom atomT("t");
const CXmlAtom atomS1("s1");
const CXmlAtom atomS2("s2");

} // namespace

CCode::CCode()
{
    SetTag(atomE);
    SetState(StateNew);
}

CCode::~CCode() = default;

// Copies the code's own fields, the range end included, without the setters, so the target keeps
// its record state, tag and dates.
CCode& CCode::operator=(const CCode& source)
{
    if (this != &source) {
        m_codeId = source.m_codeId;
        m_previous = source.m_previous;
        m_next = source.m_next;
        m_type = source.m_type;
        m_string1 = source.m_string1;
        m_string2 = source.m_string2;
        m_rangeEnd = source.m_rangeEnd;
    }
    return *this;
}

void CCode::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    writer.StartElement(GetTag(), attributes);
    writer.WriteIntElement(atomId, m_codeId);
    writer.WriteIntElement(atomP, m_previous);
    writer.WriteIntElement(atomN, m_next);
    writer.WriteIntElement(atomT, m_type);
    writer.WriteTextElement(atomS1, m_string1);
    writer.WriteTextElement(atomS2, m_string2);
    writer.EndElement(GetTag());
}

int CCode::OnXmlStartElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}

int CCode::OnXmlEndElement(CXmlReaderBase&, CXmlElement& element)
{
    // Each end tag is its own small load: a setter may mark the code dirty, and StateLoaded below
    // clears that again. The object is thus stored and clean after every child, and an unknown tag
    // changes no value.
    SetState(StateLoading);
    const QByteArrayView text(element.GetText());
    if (element.IsTag(atomId)) {
        SetCodeId(pellix::LeadingInt32(text));
    } else if (element.IsTag(atomP)) {
        SetPrevious(pellix::LeadingInt32(text));
    } else if (element.IsTag(atomN)) {
        SetNext(pellix::LeadingInt32(text));
    } else if (element.IsTag(atomT)) {
        SetType(pellix::LeadingInt32(text));
    } else if (element.IsTag(atomS1)) {
        SetString1(DecodeXmlUtf8(text));
    } else if (element.IsTag(atomS2)) {
        SetString2(DecodeXmlUtf8(text));
    }
    SetState(StateLoaded);
    return 0;
}

void CCode::SetString1(const QString& text)
{
    ChangeField(*this, m_string1, text);
}
void CCode::SetString2(const QString& text)
{
    ChangeField(*this, m_string2, text);
}
void CCode::SetType(int type)
{
    ChangeField(*this, m_type, type);
}
void CCode::SetCodeId(int id)
{
    ChangeField(*this, m_codeId, id);
}
void CCode::SetPrevious(int id)
{
    ChangeField(*this, m_previous, id);
}
void CCode::SetNext(int id)
{
    ChangeField(*this, m_next, id);
}
