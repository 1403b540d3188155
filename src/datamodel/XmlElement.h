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
    explicit CXmlElement(QByteArrayView name);

    // The character data directly inside the element (UTF-8, references resolved by the parser).
    const QByteArray& GetText() const { return m_text; }
    void AppendText(QByteArrayView bytes) { m_text.append(bytes); }
    const QByteArray& GetName() const { return m_name; }

    XmlAttributeMap& Attributes() { return m_attributes; }
    const XmlAttributeMap& Attributes() const { return m_attributes; }

    // True and the node when the element has the attribute; false and null otherwise.
    bool FindAttribute(QByteArrayView name, const CXmlNode*& node) const;
    // The attribute's value, or the empty text when absent.
    QByteArray GetAttribute(QByteArrayView name) const;
    // Whether the element's name is the atom's; the slot is cached once found.
    bool IsTag(const CXmlAtom& atom) const;
    bool IsName(QByteArrayView name) const { return m_name == name; }
    bool HasAttributeValue(QByteArrayView name, QByteArrayView value) const;

private:
    QByteArray m_name;
    QByteArray m_text;
    XmlAttributeMap m_attributes;
    mutable int m_cachedSlot = -1;
};
