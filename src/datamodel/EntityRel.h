#pragma once

#include "datamodel/Base.h"

#include <QString>

// A link between two entities by type and keys. The system stores the multi-choice picks of a visit
// with it: entity type 11 (pick-list entry), relation type 4 (visit), key 1 the category, key 2 the
// entry's key, int 1 the visit's patient id and int 2 the visit id.
class CEntityRel : public CBase
{
public:
    CEntityRel();
    ~CEntityRel() override;
    CEntityRel(const CEntityRel&) = default;
    CEntityRel& operator=(const CEntityRel&) = default;

    // The "entity_rel" element; writing changes no record state.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    int GetEntityType() const { return m_entityType; }
    int GetRelationType() const { return m_relationType; }
    int GetKey1() const { return m_key1; }
    int GetKey2() const { return m_key2; }
    int GetInt1() const { return m_int1; }
    int GetInt2() const { return m_int2; }
    // The row's own identity key (negative until stored), not the base id.
    int GetRelationId() const { return m_relationId; }
    QString GetString1() const { return m_string1; }
    QString GetString2() const { return m_string2; }

    // A changed value marks the relation modified; an equal one changes nothing.
    void SetEntityType(int value);
    void SetRelationType(int value);
    void SetKey1(int value);
    void SetKey2(int value);
    void SetInt1(int value);
    void SetInt2(int value);
    void SetRelationId(int value);
    void SetString1(const QString& value);
    void SetString2(const QString& value);

    // Store and remove the row; no message, the caller decides.
    HRESULT Save(CDataManager& manager) override;
    HRESULT Delete(CDataManager& manager);

private:
    void SetInt(int& field, int value);
    void SetString(QString& field, const QString& value);

    int m_entityType = -1;
    int m_relationType = -1;
    int m_key1 = -1;
    int m_key2 = -1;
    int m_int1 = -1;
    int m_int2 = -1;
    int m_relationId = -1;
    QString m_string1;
    QString m_string2;
};
