#pragma once

#include "datamodel/Patient.h"

#include <memory>
#include <vector>
class CPatientListXml;
class CXmlAtom;
class CXmlElement;
class CXmlReaderBase;
class CXmlWriter;
class XmlAttributeMap;

// The patients of a set, in order, owned by the list, with a current patient (null at start) and
// the list's XML face.
class CPatientList
{
    using Items = std::vector<std::unique_ptr<CPatient>>;

public:
    using const_iterator = Items::const_iterator;

    CPatientList();
    virtual ~CPatientList();
    CPatientList(const CPatientList&) = delete;
    CPatientList& operator=(const CPatientList&) = delete;

    // Appends and returns the patient; a null patient is not taken.
    CPatient* AddTail(std::unique_ptr<CPatient> patient);
    CPatient* Add(std::unique_ptr<CPatient> patient) { return AddTail(std::move(patient)); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Null for an index outside the list.
    CPatient* GetAt(int index) const;
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // The index of the patient, or -1.
    int Find(const CPatient* patient) const;
    // Hands the patient back to the caller; the current patient is cleared when it was that one.
    std::unique_ptr<CPatient> RemoveAt(int index);
    std::unique_ptr<CPatient> Remove(const CPatient* patient);
    // Deletes every patient with their visits and charges and clears the current patient.
    void DeleteAll();

    virtual void SetCurrent(CPatient* patient) { m_current = patient; }
    virtual CPatient* GetCurrent() const { return m_current; }

    // The XML face, and forwarders to it.
    CPatientListXml& GetXml() { return *m_xml; }
    virtual int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element);
    virtual void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes);
    virtual int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element);
    virtual const CXmlAtom& GetTag() const;

private:
    Items m_items;
    CPatient* m_current = nullptr;
    std::unique_ptr<CPatientListXml> m_xml;
};
