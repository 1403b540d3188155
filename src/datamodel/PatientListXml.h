#pragma once

#include "datamodel/Base.h"

class CPatientList;

// The XML face of a patient list: the patients element with one patient element per patient.
class CPatientListXml : public CBase
{
public:
    explicit CPatientListXml(CPatientList& list);
    ~CPatientListXml() override;
    CPatientListXml(const CPatientListXml&) = delete;
    CPatientListXml& operator=(const CPatientListXml&) = delete;

    // Every patient in list order, each with the caller's attribute map.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    // A patient element adds a patient, makes it current and hands it the element and what follows.
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

private:
    CPatientList& m_list;
};
