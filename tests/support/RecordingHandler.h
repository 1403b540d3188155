#pragma once

#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlSerializable.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// A handler that writes down the events it receives as "name+" / "name-" (prefixed with its own
// label), and may push a child handler at the start of a chosen element.
class RecordingHandler : public CXmlSerializable
{
public:
    RecordingHandler(QByteArray label, QByteArrayView tag, QList<QByteArray>* log)
        : m_label(std::move(label)), m_tag(tag), m_log(log)
    {
    }

    const CXmlAtom& GetTag() const override { return m_tag; }
    void WriteXml(CXmlWriter&, XmlAttributeMap&) override {}

    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override
    {
        m_log->append(m_label + ':' + element.GetName() + '+');
        if (!m_pushAt.isEmpty() && element.GetName() == m_pushAt) {
            m_children.push_back(std::make_unique<RecordingHandler>(m_childLabel, m_pushAt, m_log));
            reader.PushHandler(m_children.back().get());
        }
        return 0;
    }
    int OnXmlEndElement(CXmlReaderBase&, CXmlElement& element) override
    {
        m_log->append(m_label + ':' + element.GetName() + '-');
        texts.append(element.GetText());
        return 0;
    }

    // Push a new handler labelled `label` whenever an element named `name` starts.
    void PushChildAt(QByteArray name, QByteArray label)
    {
        m_pushAt = std::move(name);
        m_childLabel = std::move(label);
    }

    QList<QByteArray> texts;

private:
    QByteArray m_label;
    CXmlAtom m_tag;
    QList<QByteArray>* m_log;
    QByteArray m_pushAt;
    QByteArray m_childLabel;
    std::vector<std::unique_ptr<RecordingHandler>> m_children;
};
