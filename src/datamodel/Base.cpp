#include "datamodel/Base.h"

#include "datamodel/XmlElement.h"
#include "datamodel/XmlWriter.h"
#include "platform/Numbers.h"

#include <QtGlobal>

namespace {

const CXmlAtom atomDateCreated("datecreated");
const CXmlAtom atomDateModified("datemodified");

// A day number read from a file: valid only when it is a date the program can show.
COleDateTime DateFromText(const QByteArray& text) { return COleDateTime(pellix::LeadingDouble(QByteArrayView(text))); }

} // namespace

CBase::CBase() : m_created(COleDateTime::GetCurrentTime()), m_modified(0.0)
{
    SetState(StateNew);
}

CBase::~CBase() = default;

void CBase::WriteXml(CXmlWriter& writer, XmlAttributeMap&)
{
    writer.WriteDateElement(atomDateCreated, m_created.GetDayNumber());
    if (m_dirty != 0) {
        writer.WriteDateElement(atomDateModified, m_modified.GetDayNumber());
    }
}

int CBase::OnXmlStartElement(CXmlReaderBase&, CXmlElement&) { return 0; }

int CBase::OnXmlEndElement(CXmlReaderBase&, CXmlElement& element)
{
    if (element.IsTag(atomDateCreated)) {
        m_created = DateFromText(element.GetText());
    } else if (element.IsTag(atomDateModified)) {
        m_modified = DateFromText(element.GetText());
    }
    return 0;
}

void CBase::SetVolatile(int value)
{
    if (value == m_volatile) {
        return;
    }
    SetState(StateModified);
    m_volatile = value;
}

void CBase::SetState(int state)
{
    switch (state) {
    case StateNew:
        m_loading = 0;
        m_stored = 0;
        m_dirty = 1;
        m_modified = COleDateTime::GetCurrentTime();
        break;
    case StateLoading:
        m_loading = 1;
        break;
    case StateLoaded:
        m_loading = 0;
        m_stored = 1;
        m_dirty = 0;
        break;
    case StateSaved:
        m_stored = 1;
        m_dirty = 0;
        break;
    case StateDetached:
        m_stored = 0;
        m_dirty = 1;
        m_modified = COleDateTime::GetCurrentTime();
        break;
    case StateModified:
        m_dirty = 1;
        m_modified = COleDateTime::GetCurrentTime();
        break;
    default:
        break;
    }
}

HRESULT CBase::Save(CDataManager&) { return E_NOTIMPL; }

HRESULT CBase::Remove(CDataManager&) { return E_NOTIMPL; }

void RaiseHResult(HRESULT hr)
{
    qFatal("Unrecoverable failure 0x%08X", static_cast<unsigned>(hr));
}
