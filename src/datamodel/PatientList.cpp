#include "datamodel/PatientList.h"

#include "datamodel/Patient.h"
#include "datamodel/PatientListXml.h"

#include <algorithm>

CPatientList::CPatientList() : m_xml(std::make_unique<CPatientListXml>(*this)) {}

CPatientList::~CPatientList()
{
    DeleteAll();
    m_xml.reset();
}

CPatient* CPatientList::AddTail(std::unique_ptr<CPatient> patient)
{
    if (patient == nullptr) {
        return nullptr;
    }
    m_items.push_back(std::move(patient));
    return m_items.back().get();
}

CPatient* CPatientList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)].get();
}

int CPatientList::Find(const CPatient* patient) const
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [patient](const std::unique_ptr<CPatient>& p) { return p.get() == patient; });
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

std::unique_ptr<CPatient> CPatientList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    const auto it = m_items.begin() + index;
    std::unique_ptr<CPatient> patient = std::move(*it);
    m_items.erase(it);
    if (m_current == patient.get()) {
        m_current = nullptr;
    }
    return patient;
}

std::unique_ptr<CPatient> CPatientList::Remove(const CPatient* patient)
{
    return RemoveAt(Find(patient));
}

void CPatientList::DeleteAll()
{
    m_current = nullptr;
    m_items.clear();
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
