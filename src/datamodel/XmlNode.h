#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <map>
#include <memory>

// One attribute: its name and the value as it goes into the file before escaping (UTF-8 text or
// ASCII digits). The wide value is left to readers that decode the value and keep it here.
class CXmlNode
{
public:
    explicit CXmlNode(QByteArrayView name);

    const QByteArray& GetName() const { return m_name; }
    const QByteArray& GetValue() const { return m_value; }

    void SetValue(QByteArrayView narrow);
    void SetValue(const QString& wide); // stored as UTF-8
    void SetValue(int number);

    const QString& GetWideValue() const { return m_wideValue; }
    void SetWideValue(const QString& value) { m_wideValue = value; }

private:
    QByteArray m_value;
    QByteArray m_name;
    QString m_wideValue;
};

// Attributes by name, ordered by unsigned byte-wise comparison (a shorter prefix first). The map owns
// its nodes; putting a node under a name already present replaces (and deletes) the old one.
class XmlAttributeMap
{
    struct ByteOrder
    {
        bool operator()(const QByteArray& a, const QByteArray& b) const;
    };
    using Map = std::map<QByteArray, std::unique_ptr<CXmlNode>, ByteOrder>;

public:
    XmlAttributeMap() = default;
    XmlAttributeMap(const XmlAttributeMap&) = delete;
    XmlAttributeMap& operator=(const XmlAttributeMap&) = delete;
    XmlAttributeMap(XmlAttributeMap&&) = default;
    XmlAttributeMap& operator=(XmlAttributeMap&&) = default;

    void Put(std::unique_ptr<CXmlNode> node);
    // Put only when the name is not there yet; false when it was (the node is dropped).
    bool PutIfAbsent(std::unique_ptr<CXmlNode> node);

    // Shorthands that make the node and put it.
    void Set(QByteArrayView name, QByteArrayView narrow);
    void Set(QByteArrayView name, const QString& wide);
    void Set(QByteArrayView name, int number);

    const CXmlNode* Find(QByteArrayView name) const;
    CXmlNode* Find(QByteArrayView name);

    bool IsEmpty() const { return m_nodes.empty(); }
    std::size_t Size() const { return m_nodes.size(); }
    void Clear() { m_nodes.clear(); }

    // Nodes in key order.
    template <typename F> void ForEach(F f) const
    {
        for (const auto& [name, node] : m_nodes) {
            f(*node);
        }
    }

private:
    Map m_nodes;
};
