#pragma once

#include "datamodel/Base.h"
#include "datamodel/DataManager.h"
#include "datamodel/XmlReader.h"

#include <QByteArray>
#include <QString>

#include <memory>

class CCodeMap;

// Results of a code-set import beyond the reader's own codes (XmlReaderCode, 0 to 24).
enum XmlImportCode : int
{
    // An e element without an id, or with an id that is not a whole decimal number in the 32-bit range.
    XmlImportBadId = 25,
    // The document element is not es (a file of another kind must not pass for an empty code set).
    XmlImportWrongRoot = 26,
    // The progress callback asked to stop.
    XmlImportCancelled = 27,
};

// The XML face of a code map: the root handler that reads a code-set import file into the map, and
// the writer of the same format. Import format: root es, one e per code, its values as attributes
// id, p, n, t, s1, s2 or as child elements of those names (a child overrides the attribute). A code
// is filed when its e element ends, under its final id; the first code of an id stays and becomes
// the map's current code, a later one with the same id is dropped.
class CCodeMapXml : public CBase
{
public:
    explicit CCodeMapXml(CCodeMap& map);
    ~CCodeMapXml() override;
    CCodeMapXml(const CCodeMapXml&) = delete;
    CCodeMapXml& operator=(const CCodeMapXml&) = delete;

    // es with every code of the map in bucket order.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    CCodeMap& GetMap() const { return m_map; }

    // Reads a file with this object as the root handler; see CCodeMap::LoadFromXmlFile.
    int ReadFile(const QString& path);
    // Told the number of e elements read every few hundred of them; false stops the reading with
    // XmlImportCancelled. Kept for later reads; an empty callback removes it.
    void SetProgress(ProgressCallback progress) { m_progress = std::move(progress); }
    // The e elements met by the last read.
    int GetEntryCount() const { return m_entryCount; }
    // The result of the last ReadFile and what went wrong (empty after a success).
    int GetLastResult() const { return m_result; }
    const QString& GetErrorText() const { return m_errorText; }
    // The number of the e element (from 1, in file order) whose id was bad; 0 for any other result.
    int GetErrorEntry() const { return m_errorEntry; }

private:
    class EntryHandler;
    friend class EntryHandler;

    void ResetState();
    void FinishEntry(CXmlReaderBase& reader, EntryHandler& entry);

    CCodeMap& m_map;
    std::unique_ptr<EntryHandler> m_entry;
    bool m_rootSeen = false;
    int m_entryCount = 0;
    int m_result = XmlReaderOk;
    int m_errorEntry = 0;
    QString m_errorText;
    ProgressCallback m_progress;
};
