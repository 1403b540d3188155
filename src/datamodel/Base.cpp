#include "datamodel/Base.h"

#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/MessageSink.h"
#include "platform/ModificationClock.h"
#include "platform/Numbers.h"

#include <QDate>
#include <QLocale>

#include <QtGlobal>

#include <cmath>

namespace {

const CXmlAtom atomDateCreated("datecreated");
const CXmlAtom atomDateModified("datemodified");

// A day number read from a file: valid only when it is a date the program can show. A number too
// large for a double is not taken (the date stays as it was): it could only be written back as
// "inf", which reads as 0.
void DateFromText(const QByteArray& text, COleDateTime& date)
{
    const double day = pellix::LeadingDouble(QByteArrayView(text));
    if (std::isfinite(day)) {
        date = COleDateTime(day);
    }
}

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

int CBase::OnXmlStartElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}

int CBase::OnXmlEndElement(CXmlReaderBase&, CXmlElement& element)
{
    if (element.IsTag(atomDateCreated)) {
        DateFromText(element.GetText(), m_created);
    } else if (element.IsTag(atomDateModified)) {
        DateFromText(element.GetText(), m_modified);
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
        m_modified = pellix::ModificationTime();
        break;
    case StateLoading:
        m_loading = 1;
        m_stampedInLoad = false;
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
        m_modified = pellix::ModificationTime();
        break;
    case StateModified:
        m_dirty = 1;
        // While an object is being filled, the first change's stamp serves all its fields.
        if (m_loading == 0 || !m_stampedInLoad) {
            m_modified = pellix::ModificationTime();
            m_stampedInLoad = m_loading != 0;
        }
        break;
    default:
        break;
    }
}

HRESULT CBase::Save(CDataManager&)
{
    return E_NOTIMPL;
}

HRESULT CBase::Remove(CDataManager&)
{
    return E_NOTIMPL;
}

QString ReportDateText(const COleDateTime& date)
{
    if (date.GetStatus() != COleDateTime::valid) {
        return {};
    }
    const COleDateTime day(std::trunc(date.GetDayNumber()));
    if (day.GetStatus() != COleDateTime::valid) {
        return {};
    }
    return QLocale().toString(QDate(day.GetYear(), day.GetMonth(), day.GetDay()), QLocale::ShortFormat);
}

void ReportMissingAttribute(CXmlReaderBase& reader, QByteArrayView name)
{
    // A name from a file can be long; the box shows enough of it to find the element.
    constexpr qsizetype kShownNameLength = 128;
    const QString shown = QString::fromUtf8(name).left(kShownNameLength);
    pellix::ShowMessage(QStringLiteral("Malformed XML Element '%1'").arg(shown),
                        QStringLiteral("XML Processing error.\nXML Processor will now shut down."),
                        MB_OK | MB_ICONEXCLAMATION);
    reader.Stop();
}

void RaiseHResult(HRESULT hr)
{
    qFatal("Unrecoverable failure 0x%08X", static_cast<unsigned>(hr));
}
