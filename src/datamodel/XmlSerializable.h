#pragma once

class CXmlAtom;
class CXmlWriter;
class CXmlReaderBase;
class CXmlElement;
class XmlAttributeMap;

// What the XML reader and writer need of any object.
class CXmlSerializable
{
public:
    virtual ~CXmlSerializable() = default;

    virtual const CXmlAtom& GetTag() const = 0;
    // Writes the object at the writer's current depth; `attributes` starts empty and is the
    // caller's: the object puts its own attributes into it before its start tag.
    virtual void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) = 0;
    // A start tag read while this object is the reader's current handler.
    virtual int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) = 0;
    // An end tag read while this object is the current handler, its own end tag included.
    virtual int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) = 0;
};
