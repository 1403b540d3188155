/*
 * Writes a patient list as a patients element and, on reading, turns each patient element into a
 * new patient at the end of the list. After that start tag the patient itself is the reader's
 * pushed handler.
 */
#include "datamodel/PatientListXml.h"

#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"

namespace {

const CXmlAtom atomPatients("patients");
const CXmlAtom atomPatient("patient");

} // namespace

CPatientListXml::CPatientListXml(CPatientList& list) : m_list(list)
{
    SetTag(atomPatients);
}

CPatientListXml::~CPatientListXml() = default;

void CPatientListXml::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    writer.StartElement(atomPatients, attributes);
    for (const std::unique_ptr<CPatient>& patient : m_list) {
        WriteChildXml(writer, *patient, attributes);
    }
    writer.EndElement(atomPatients);
}

int CPatientListXml::OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element)
{
    if (!element.IsTag(atomPatient)) {
        return 0;
    }
    // The list owns the patient from here on; the returned raw pointer is good only as long as the
    // patient stays in the list.
    CPatient* patient = m_list.AddTail(std::make_unique<CPatient>());
    m_list.SetCurrent(patient);
    reader.PushHandler(patient);
    // The reader gave this start tag to the list; the patient reads its attributes from it.
    return patient->OnXmlStartElement(reader, element);
}

int CPatientListXml::OnXmlEndElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}
