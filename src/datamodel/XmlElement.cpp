/*
 * Holds the name, text and attributes of one element while handlers look at it. The attributes
 * take one of three forms: the parser's own array, read in place; a packed copy that outlives that
 * array; and a map of nodes, built when first asked for. Once m_nodesMade is set the map is the
 * one to use, and FindAttributeValue searches whichever form is current. Reuse returns the object
 * to the first form for the next element.
 */
#include "datamodel/XmlElement.h"

#include "datamodel/XmlAtom.h"

#include <cstring>

CXmlElement::CXmlElement(QByteArrayView name, const char* const* attributes)
    : m_name(name.toByteArray()), m_raw(attributes)
{
}

void CXmlElement::Reuse(QByteArrayView name, const char* const* attributes)
{
    // Resizing to zero keeps the allocated memory, which clear would give up.
    m_name.resize(0);
    m_name.append(name);
    m_text.resize(0);
    m_raw = attributes;
    m_packed.resize(0);
    if (m_nodesMade) {
        m_attributes.Clear();
        m_nodesMade = false;
    }
}

void CXmlElement::DetachAttributes()
{
    if (m_raw == nullptr) {
        return;
    }
    qsizetype total = 0;
    for (const char* const* a = m_raw; a[0] != nullptr; a += 2) {
        // The 2 counts the NUL after the name and the one after the value: id="7" takes 2 + 1 + 2
        // = 5 bytes.
        total += qsizetype(std::strlen(a[0]) + std::strlen(a[1]) + 2);
    }
    // Nodes that exist already own copies, so nothing needs packing.
    if (total > 0 && !m_nodesMade) {
        m_packed.resize(total);
        char* out = m_packed.data();
        for (const char* const* a = m_raw; a[0] != nullptr; a += 2) {
            for (const char* part : {a[0], a[1]}) {
                const std::size_t length = std::strlen(part) + 1;
                std::memcpy(out, part, length);
                out += length;
            }
        }
    }
    // From here the parser may reuse its array. The null also makes a second call return at once.
    m_raw = nullptr;
}

const XmlAttributeMap& CXmlElement::Attributes() const
{
    if (!m_nodesMade) {
        m_nodesMade = true;
        auto put = [this](QByteArrayView name, QByteArrayView value) {
            auto node = std::make_unique<CXmlNode>(name);
            node->SetValue(value);
            // The first attribute of a name wins, as it does in the searches of
            // FindAttributeValue.
            m_attributes.PutIfAbsent(std::move(node));
        };
        // Only one of the two loops finds anything: the packed bytes are empty until detaching,
        // and the raw pointer is null after it.
        for (const char* const* a = m_raw; a != nullptr && a[0] != nullptr; a += 2) {
            put(QByteArrayView(a[0]), QByteArrayView(a[1]));
        }
        const char* p = m_packed.constData();
        const char* end = p + m_packed.size();
        while (p < end) {
            const QByteArrayView name(p);
            const QByteArrayView value(p + name.size() + 1);
            put(name, value);
            p += name.size() + value.size() + 2;
        }
        // Views that FindAttributeValue gave into the packed bytes end here.
        m_packed.clear();
    }
    return m_attributes;
}

XmlAttributeMap& CXmlElement::Attributes()
{
    // The cast picks the const overload, which builds the nodes; without it the method would call
    // itself.
    static_cast<const CXmlElement*>(this)->Attributes();
    return m_attributes;
}

bool CXmlElement::FindAttributeValue(QByteArrayView name, QByteArrayView& value) const
{
    // The nodes may have been changed through the non-const Attributes, so they are asked first.
    if (m_nodesMade) {
        const CXmlNode* node = m_attributes.Find(name);
        value = node != nullptr ? QByteArrayView(node->GetValue()) : QByteArrayView();
        return node != nullptr;
    }
    for (const char* const* a = m_raw; a != nullptr && a[0] != nullptr; a += 2) {
        if (name == QByteArrayView(a[0])) {
            value = QByteArrayView(a[1]);
            return true;
        }
    }
    const char* p = m_packed.constData();
    const char* end = p + m_packed.size();
    while (p < end) {
        const QByteArrayView key(p);
        const QByteArrayView found(p + key.size() + 1);
        if (key == name) {
            value = found;
            return true;
        }
        p += key.size() + found.size() + 2;
    }
    value = QByteArrayView();
    return false;
}

bool CXmlElement::FindAttribute(QByteArrayView name, const CXmlNode*& node) const
{
    node = Attributes().Find(name);
    return node != nullptr;
}

QByteArray CXmlElement::GetAttribute(QByteArrayView name) const
{
    QByteArrayView value;
    return FindAttributeValue(name, value) ? value.toByteArray() : QByteArray();
}

bool CXmlElement::IsTag(const CXmlAtom& atom) const
{
    // Atoms are interned: the same name is the same atom, and comparing the names needs no look-up
    // in the shared table.
    return !m_name.isEmpty() && m_name == QByteArrayView(atom.GetName());
}

bool CXmlElement::HasAttributeValue(QByteArrayView name, QByteArrayView value) const
{
    QByteArrayView found;
    // An absent attribute gives false even when the value asked for is empty.
    return FindAttributeValue(name, found) && found == value;
}
