#pragma once

#include "datamodel/ClassKind.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlSerializable.h"
#include "platform/HResult.h"
#include "platform/OleDateTime.h"

#include <QByteArrayView>
#include <QString>

class CDataManager;

// The arguments of CBase::SetState.
enum RecordState : int
{
    StateNew = 0,      // not stored, dirty, modified now
    StateLoading = 1,  // being filled from a row or an XML element
    StateLoaded = 2,   // stored and clean
    StateSaved = 3,    // stored and clean; loading untouched
    StateDetached = 4, // its row was deleted: not stored, dirty, modified now
    StateModified = 5, // dirty, modified now
};

// Base of every data object: record-state flags, the volatile flag, the XML tag, a text, a list
// position or mark, and the creation and modification dates.
class CBase : public CXmlSerializable
{
public:
    CBase();
    ~CBase() override;
    CBase(const CBase&) = default;
    CBase& operator=(const CBase&) = default;

    const CXmlAtom& GetTag() const override { return m_tag; }
    // The two dates at the writer's depth, without an enclosing element; "datemodified" only
    // while the object is dirty.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    // Reads "datecreated" and "datemodified".
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    virtual QString GetText() const { return m_text; }
    virtual void SetText(const QString& text) { m_text = text; }
    // A changed value marks the object modified first.
    virtual void SetVolatile(int value);
    virtual int GetVolatile() const { return m_volatile; }
    // Unknown states change nothing.
    virtual void SetState(int state);
    virtual HRESULT Save(CDataManager& manager);
    virtual HRESULT Remove(CDataManager& manager);
    virtual void SetTag(const CXmlAtom& tag) { m_tag = tag; }

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }

    bool IsLoading() const { return m_loading != 0; }
    bool IsStored() const { return m_stored != 0; }
    bool IsDirty() const { return m_dirty != 0; }

    const COleDateTime& GetCreated() const { return m_created; }
    void SetCreated(const COleDateTime& date) { m_created = date; }
    const COleDateTime& GetModified() const { return m_modified; }
    void SetModified(const COleDateTime& date) { m_modified = date; }

    static int KindFromName(const QString& className) { return ::KindFromName(className); }
    static QString NameFromKind(unsigned kind) { return ::NameFromKind(kind); }

private:
    int m_loading = 0;
    int m_stored = 0;
    int m_dirty = 1;
    int m_volatile = 1;
    CXmlAtom m_tag;
    QString m_text;
    int m_id = -1;
    COleDateTime m_created;
    COleDateTime m_modified;
    bool m_stampedInLoad = false; // the modified date was set since the last StateLoading
};

// The setters of the data objects: a changed value marks the owner modified before it is stored;
// an equal value changes nothing.
template <typename T> void ChangeField(CBase& owner, T& field, const T& value)
{
    if (field == value) {
        return;
    }
    owner.SetState(StateModified);
    field = value;
}

// The user's short locale date of the day the date falls on, without time, as the report files
// show dates; empty for a date that is not valid.
QString ReportDateText(const COleDateTime& date);

// Shows "Malformed XML Element '<name>'" for an attribute missing from an element being read and
// stops the reader.
void ReportMissingAttribute(CXmlReaderBase& reader, QByteArrayView name);

// Reports a failure that its caller cannot recover from (memory exhausted); does not return.
[[noreturn]] void RaiseHResult(HRESULT hr);
