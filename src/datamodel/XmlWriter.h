#pragma once

#include "datamodel/XmlNode.h"

#include <QByteArrayView>
#include <QString>

class QIODevice;
class CXmlAtom;
class CXmlSerializable;

// The first line of every XML file the program writes.
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Writes elements depth-first onto an open device (not owned), one tab of indentation per level,
// one line feed after each line. The objects write themselves through it.
class CXmlWriter
{
public:
    explicit CXmlWriter(QIODevice* device);

    int GetDepth() const { return m_depth; }
    // False once any write to the device failed; callers that must not lose data check it.
    bool IsOk() const { return m_ok; }

    void WriteDeclaration();
    void Indent();
    void StartElement(const CXmlAtom& tag, const XmlAttributeMap& attributes);
    void EndElement(const CXmlAtom& tag);
    void WriteTextElement(const CXmlAtom& tag, const QString& text);

    // The number forms: "<tag>%d</tag>", "<tag>%u</tag>" and "<tag>%.11f</tag>" for OLE day numbers.
    void WriteIntElement(const CXmlAtom& tag, qint64 value);
    void WriteUIntElement(const CXmlAtom& tag, quint64 value);
    void WriteDateElement(const CXmlAtom& tag, double dayNumber);

    // Bytes as they are, at no indentation.
    void WriteRaw(QByteArrayView bytes);

private:
    void WriteLeaf(const CXmlAtom& tag, QByteArrayView content);

    QIODevice* m_device;
    int m_depth = 0;
    bool m_ok = true;
};

// Asks a child to write itself with an attribute map of its own.
void WriteChildXml(CXmlWriter& writer, CXmlSerializable& child, XmlAttributeMap& attributes);
