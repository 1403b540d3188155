#pragma once

#include "datamodel/OwningList.h"
#include "datamodel/Patient.h"

#include <memory>

class CPatientListXml;
class CXmlAtom;
class CXmlElement;
class CXmlReaderBase;
class CXmlWriter;
class XmlAttributeMap;

// The patients of a set, in order, owned by the list, with a current patient (null at start) and
// the list's XML face.
class CPatientList : public COwningList<CPatient>
{
public:
    CPatientList();
    ~CPatientList() override;

    // Deletes every patient with their visits and charges and clears the current patient.
    void DeleteAll() override;

    // The XML face, and forwarders to it.
    CPatientListXml& GetXml() { return *m_xml; }
    virtual int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element);
    virtual void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes);
    virtual int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element);
    virtual const CXmlAtom& GetTag() const;

private:
    std::unique_ptr<CPatientListXml> m_xml;
};

extern template class COwningList<CPatient>;
