#include "datamodel/XmlElement.h"

#include "datamodel/XmlAtom.h"

CXmlElement::CXmlElement(QByteArrayView name) : m_name(name.toByteArray()) {}

bool CXmlElement::FindAttribute(QByteArrayView name, const CXmlNode*& node) const
{
    node = m_attributes.Find(name);
    return node != nullptr;
}

QByteArray CXmlElement::GetAttribute(QByteArrayView name) const
{
    const CXmlNode* node = m_attributes.Find(name);
    return node == nullptr ? QByteArray() : node->GetValue();
}

bool CXmlElement::IsTag(const CXmlAtom& atom) const
{
    if (m_cachedSlot == -1) {
        m_cachedSlot = CXmlAtom::Lookup(m_name);
    }
    return m_cachedSlot != -1 && m_cachedSlot == atom.GetSlot();
}

bool CXmlElement::HasAttributeValue(QByteArrayView name, QByteArrayView value) const
{
    const CXmlNode* node = m_attributes.Find(name);
    return node != nullptr && node->GetValue() == value;
}
