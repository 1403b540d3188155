/*
 * Builds XML line by line and sends it to a QIODevice. Each line is put together in memory and
 * handed to WriteRaw, which alone touches the device and records failure in m_ok. StartElement and
 * EndElement must be called in pairs, because the depth they change sets the indentation of what
 * is written between them.
 */
#include "datamodel/XmlWriter.h"

#include "datamodel/XmlAtom.h"
#include "datamodel/XmlSerializable.h"
#include "datamodel/XmlText.h"
#include "platform/Numbers.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>

CXmlWriter::CXmlWriter(QIODevice* device) : m_device(device) {}

void CXmlWriter::WriteRaw(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    // A short write counts as a failure too. m_ok is never set back to true, so one check after
    // the last write covers them all.
    if (m_device == nullptr || m_device->write(bytes.data(), bytes.size()) != bytes.size()) {
        m_ok = false;
    }
}

void CXmlWriter::WriteDeclaration()
{
    WriteRaw(kXmlDeclaration);
}

void CXmlWriter::Indent()
{
    if (m_depth > 0) {
        WriteRaw(QByteArray(m_depth, '\t'));
    }
}

void CXmlWriter::StartElement(const CXmlAtom& tag, const XmlAttributeMap& attributes)
{
    QByteArray line(std::max(m_depth, 0), '\t');
    line.append('<').append(tag.GetName());
    // Values are escaped here, so nodes must hold them unescaped; names go out as they are.
    attributes.ForEach([&line](const CXmlNode& node) {
        line.append(' ').append(node.GetName()).append("=\"").append(XmlEscape(node.GetValue())).append('"');
    });
    line.append(">\n");
    WriteRaw(line);
    ++m_depth;
}

void CXmlWriter::EndElement(const CXmlAtom& tag)
{
    // Lowered before the line is built, so the end tag lines up with its start tag, which was
    // written before the depth rose.
    --m_depth;
    QByteArray line(std::max(m_depth, 0), '\t');
    line.append("</").append(tag.GetName()).append(">\n");
    WriteRaw(line);
}

// The content is not escaped here: callers pass digits or text already escaped.
void CXmlWriter::WriteLeaf(const CXmlAtom& tag, QByteArrayView content)
{
    QByteArray line(std::max(m_depth, 0), '\t');
    line.append('<').append(tag.GetName()).append('>');
    line.append(content);
    line.append("</").append(tag.GetName()).append(">\n");
    WriteRaw(line);
}

void CXmlWriter::WriteTextElement(const CXmlAtom& tag, const QString& text)
{
    if (text.isEmpty()) {
        QByteArray line(std::max(m_depth, 0), '\t');
        line.append('<').append(tag.GetName()).append("/>\n");
        WriteRaw(line);
        return;
    }
    WriteLeaf(tag, XmlEscapeToUtf8(text));
}

void CXmlWriter::WriteIntElement(const CXmlAtom& tag, qint64 value)
{
    WriteLeaf(tag, pellix::FormatInt(value));
}

void CXmlWriter::WriteUIntElement(const CXmlAtom& tag, quint64 value)
{
    WriteLeaf(tag, pellix::FormatUInt(value));
}

void CXmlWriter::WriteDateElement(const CXmlAtom& tag, double dayNumber)
{
    // No reader takes "inf" or "nan" back as the number written: they go out as the null date 0.
    WriteLeaf(tag, pellix::FormatFixed(std::isfinite(dayNumber) ? dayNumber : 0.0, 11));
}

void WriteChildXml(CXmlWriter& writer, CXmlSerializable& child, XmlAttributeMap& attributes)
{
    child.WriteXml(writer, attributes);
}
