/*
 * Keeps XML attributes as nodes in a map ordered by the raw bytes of their names. Values are held
 * as bytes, so wide text and numbers are converted when they are set. The Set overloads build a
 * node and hand it to Put, which replaces an earlier node of that name, while PutIfAbsent keeps
 * the earlier one.
 */
#include "datamodel/XmlNode.h"

#include "datamodel/XmlText.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cstring>

CXmlNode::CXmlNode(QByteArrayView name) : m_name(name.toByteArray()) {}

void CXmlNode::SetValue(QByteArrayView narrow)
{
    m_value = narrow.toByteArray();
}

void CXmlNode::SetValue(const QString& wide)
{
    m_value = WideToUtf8(wide);
}

void CXmlNode::SetValue(int number)
{
    m_value = pellix::FormatInt(number);
}

bool XmlAttributeMap::ByteOrder::operator()(const QByteArray& a, const QByteArray& b) const
{
    const qsizetype n = std::min(a.size(), b.size());
    // Only the common length is compared here; on a tie the shorter name comes first, so "id"
    // precedes "idx".
    const int c = n == 0 ? 0 : std::memcmp(a.constData(), b.constData(), static_cast<size_t>(n));
    return c != 0 ? c < 0 : a.size() < b.size();
}

void XmlAttributeMap::Put(std::unique_ptr<CXmlNode> node)
{
    // Copied out first, because the node is moved away in the call that needs its name.
    QByteArray name = node->GetName();
    m_nodes.insert_or_assign(std::move(name), std::move(node));
}

bool XmlAttributeMap::PutIfAbsent(std::unique_ptr<CXmlNode> node)
{
    QByteArray name = node->GetName();
    return m_nodes.try_emplace(std::move(name), std::move(node)).second;
}

void XmlAttributeMap::Set(QByteArrayView name, QByteArrayView narrow)
{
    auto node = std::make_unique<CXmlNode>(name);
    node->SetValue(narrow);
    Put(std::move(node));
}

void XmlAttributeMap::Set(QByteArrayView name, const QString& wide)
{
    auto node = std::make_unique<CXmlNode>(name);
    node->SetValue(wide);
    Put(std::move(node));
}

void XmlAttributeMap::Set(QByteArrayView name, int number)
{
    auto node = std::make_unique<CXmlNode>(name);
    node->SetValue(number);
    Put(std::move(node));
}

const CXmlNode* XmlAttributeMap::Find(QByteArrayView name) const
{
    auto it = m_nodes.find(name.toByteArray());
    return it == m_nodes.end() ? nullptr : it->second.get();
}

CXmlNode* XmlAttributeMap::Find(QByteArrayView name)
{
    auto it = m_nodes.find(name.toByteArray());
    return it == m_nodes.end() ? nullptr : it->second.get();
}
