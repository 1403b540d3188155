/*
 * Owns the patients of a set and passes XML reading, writing and the tag on to a CPatientListXml
 * that refers back to the list.
 */
#include "datamodel/PatientList.h"

#include "datamodel/Patient.h"
#include "datamodel/PatientListXml.h"

template class COwningList<CPatient>;

CPatientList::CPatientList() : m_xml(std::make_unique<CPatientListXml>(*this)) {}

CPatientList::~CPatientList()
{
    // The patients go before the XML face that refers to the list.
    CPatientList::DeleteAll();
    m_xml.reset();
}

void CPatientList::DeleteAll()
{
    // Cleared first so that the current pointer does not refer to a deleted patient.
    SetCurrent(nullptr);
    COwningList::DeleteAll();
}

int CPatientList::OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element)
{
    return m_xml->OnXmlStartElement(reader, element);
}

void CPatientList::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    m_xml->WriteXml(writer, attributes);
}

int CPatientList::OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element)
{
    return m_xml->OnXmlEndElement(reader, element);
}

const CXmlAtom& CPatientList::GetTag() const
{
    return m_xml->GetTag();
}
