/*
 * Holds one relation record and moves it between memory, XML and the data manager. Setters mark
 * the object modified when a value really changes, while reading XML fills the fields directly and
 * ends in the loaded state. Writing and reading use the same tag atoms, so what WriteXml produces
 * can be read back by OnXmlEndElement. Save and Delete update the state only after the manager
 * succeeds.
 */
#include "datamodel/EntityRel.h"

#include "datamodel/DataManager.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlText.h"
#include "datamodel/XmlWriter.h"
#include "platform/Numbers.h"

namespace {

const CXmlAtom atomEntityRels("entity_rels");
const CXmlAtom atomEntityRel("entity_rel");
const CXmlAtom atomId("id");
const CXmlAtom atomEntType("ent_type");
const CXmlAtom atomRelType("rel_type");
const CXmlAtom atomKey1("key1");
const CXmlAtom atomKey2("key2");
const CXmlAtom atomInt1("int1");
const CXmlAtom atomInt2("int2");
const CXmlAtom atomStr1("str1");
const CXmlAtom atomStr2("str2");

} // namespace

CEntityRel::CEntityRel()
{
    SetTag(atomEntityRel);
    SetState(StateNew);
}

CEntityRel::~CEntityRel() = default;

// Assigning the value already held leaves the state alone, so a view that writes back unchanged
// fields does not make the record look edited.
void CEntityRel::SetInt(int& field, int value)
{
    if (value != field) {
        SetState(StateModified);
        field = value;
    }
}

void CEntityRel::SetString(QString& field, const QString& value)
{
    if (value != field) {
        SetState(StateModified);
        field = value;
    }
}

void CEntityRel::SetEntityType(int value)
{
    SetInt(m_entityType, value);
}
void CEntityRel::SetRelationType(int value)
{
    SetInt(m_relationType, value);
}
void CEntityRel::SetKey1(int value)
{
    SetInt(m_key1, value);
}
void CEntityRel::SetKey2(int value)
{
    SetInt(m_key2, value);
}
void CEntityRel::SetInt1(int value)
{
    SetInt(m_int1, value);
}
void CEntityRel::SetInt2(int value)
{
    SetInt(m_int2, value);
}
void CEntityRel::SetRelationId(int value)
{
    SetInt(m_relationId, value);
}
void CEntityRel::SetString1(const QString& value)
{
    SetString(m_string1, value);
}
void CEntityRel::SetString2(const QString& value)
{
    SetString(m_string2, value);
}

// Writes every field, zeros and empty strings included, and leaves the state as it is. The start
// and end calls must name the same atom to keep the element balanced.
void CEntityRel::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    writer.StartElement(atomEntityRel, attributes);
    writer.WriteIntElement(atomId, m_relationId);
    writer.WriteIntElement(atomEntType, m_entityType);
    writer.WriteIntElement(atomRelType, m_relationType);
    writer.WriteIntElement(atomKey1, m_key1);
    writer.WriteIntElement(atomKey2, m_key2);
    writer.WriteIntElement(atomInt1, m_int1);
    writer.WriteIntElement(atomInt2, m_int2);
    writer.WriteTextElement(atomStr1, m_string1);
    writer.WriteTextElement(atomStr2, m_string2);
    writer.EndElement(atomEntityRel);
}

int CEntityRel::OnXmlStartElement(CXmlReaderBase&, CXmlElement&)
{
    // Nothing to do at a start tag: a field's text is complete only when its element ends.
    return 0;
}

// Called once per finished child element, so the state passes through loading to loaded for each
// field, not once per record.
int CEntityRel::OnXmlEndElement(CXmlReaderBase&, CXmlElement& element)
{
    SetState(StateLoading);
    // Values read go to the fields directly: loading is not a change.
    struct IntField
    {
        // The references bind to this object's members, so storing through the table sets the
        // field itself. The table is local for that reason and must not outlive the call.
        const CXmlAtom& atom;
        int& field;
    };
    const IntField ints[] = {
        {atomId, m_relationId}, {atomEntType, m_entityType}, {atomRelType, m_relationType},
        {atomKey1, m_key1},     {atomKey2, m_key2},          {atomInt1, m_int1},
        {atomInt2, m_int2},
    };
    // For a key1 element with the text 42, the fourth entry matches, m_key1 receives 42 and the
    // text fields are not tried.
    for (const IntField& f : ints) {
        if (element.IsTag(f.atom)) {
            f.field = pellix::LeadingInt32(QByteArrayView(element.GetText()));
            SetState(StateLoaded);
            return 0;
        }
    }
    if (element.IsTag(atomStr1)) {
        m_string1 = DecodeXmlUtf8(element.GetText());
    } else if (element.IsTag(atomStr2)) {
        m_string2 = DecodeXmlUtf8(element.GetText());
    }
    // Reached for the two text fields and also for a tag that matches nothing, which is ignored
    // without an error.
    SetState(StateLoaded);
    return 0;
}

HRESULT CEntityRel::Save(CDataManager& manager)
{
    const HRESULT hr = manager.Save(*this, KindEntityRel);
    if (SUCCEEDED(hr)) {
        SetState(StateSaved);
    }
    return hr;
}

HRESULT CEntityRel::Delete(CDataManager& manager)
{
    const HRESULT hr = manager.Delete(*this, KindEntityRel);
    if (SUCCEEDED(hr)) {
        // The object itself survives the deletion of its row; it is only marked as no longer tied
        // to storage. After a failure it keeps its former state.
        SetState(StateDetached);
    }
    return hr;
}
