#pragma once

#include "datamodel/XmlNode.h"

#include <QByteArray>
#include <QByteArrayView>

class CXmlAtom;

// One open element as the reader hands it to handlers. It belongs to the reader and is deleted after
// its end tag, so handlers copy what they keep.
class CXmlElement
{
public:
    // `attributes`: the parser's name and value pairs, ended by a null name. They are read in place
    // until DetachAttributes, which copies them; the reader calls it when the start tag is handled.
    explicit CXmlElement(QByteArrayView name, const char* const* attributes = nullptr);
    // Makes the element what the constructor would, keeping the memory of its texts for reuse.
    void Reuse(QByteArrayView name, const char* const* attributes);
    // The bytes its texts hold on to.
    qsizetype HeldBytes() const { return m_name.capacity() + m_text.capacity() + m_packed.capacity(); }
    void DetachAttributes();

    // The character data directly inside the element (UTF-8, references resolved by the parser).
    const QByteArray& GetText() const { return m_text; }
    void AppendText(QByteArrayView bytes) { m_text.append(bytes); }
    const QByteArray& GetName() const { return m_name; }

    // The attributes as nodes, made on first use: most elements are only asked for a value or two.
    XmlAttributeMap& Attributes();
    const XmlAttributeMap& Attributes() const;
    // The value of the attribute, without making nodes; false when the element has none of that name.
    bool FindAttributeValue(QByteArrayView name, QByteArrayView& value) const;

    // True and the node when the element has the attribute; false and null otherwise.
    bool FindAttribute(QByteArrayView name, const CXmlNode*& node) const;
    // The attribute's value, or the empty text when absent.
    QByteArray GetAttribute(QByteArrayView name) const;
    // Whether the element's name is the atom's.
    bool IsTag(const CXmlAtom& atom) const;
    bool IsName(QByteArrayView name) const { return m_name == name; }
    bool HasAttributeValue(QByteArrayView name, QByteArrayView value) const;

private:
    QByteArray m_name;
    QByteArray m_text;
    const char* const* m_raw = nullptr;
    // Once detached and until the nodes are made: name, NUL, value, NUL for each attribute in
    // document order (the parser refuses a NUL inside a value and a second attribute of one name).
    mutable QByteArray m_packed;
    mutable XmlAttributeMap m_attributes;
    mutable bool m_nodesMade = false;
};
