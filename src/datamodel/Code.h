#pragma once

#include "datamodel/Base.h"

#include <QString>

// One code row of any code table: CPT category or code, modifier, E/M code, ICD-9 code or favourite.
// What it is follows from the map or list holding it and the kind it was loaded under.
class CCode : public CBase
{
public:
    CCode();
    ~CCode() override;
    // Copies the code's own fields only; the target keeps its record state, id, volatile flag and dates.
    CCode& operator=(const CCode& source);
    CCode(const CCode&) = delete;

    // <e> with id, p, n, t as numbers and s1, s2 as texts. Leaves the record state alone.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    // Child elements id, p, n, t, s1, s2 overwrite the fields; the code ends loaded.
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    const QString& GetString1() const { return m_string1; }
    const QString& GetString2() const { return m_string2; }
    int GetType() const { return m_type; }
    int GetCodeId() const { return m_codeId; }
    int GetPrevious() const { return m_previous; }
    int GetNext() const { return m_next; }
    int GetRangeEnd() const { return m_rangeEnd; }

    // A changed value marks the code modified.
    void SetString1(const QString& text);
    void SetString2(const QString& text);
    void SetType(int type);
    void SetCodeId(int id);
    void SetPrevious(int id);
    void SetNext(int id);
    // In memory only: no state change.
    void SetRangeEnd(int id) { m_rangeEnd = id; }

private:
    QString m_string1;
    QString m_string2;
    int m_previous = -1;
    int m_next = -1;
    int m_type = -1;
    int m_codeId = -1;
    int m_rangeEnd = -1;
};
