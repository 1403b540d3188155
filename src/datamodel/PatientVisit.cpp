/*
 * Keeps one visit's fields and charges, writes them as a visit element and fills them from visit
 * and charge elements. The visit element comes first and empties the charge list; each charge
 * element after it then appends one charge. Setters and GetCharges ask for the modified state,
 * which is why writing walks m_charges directly and why the loading state is set only after the
 * old charges are gone.
 */
#include "datamodel/PatientVisit.h"

#include "datamodel/Charge.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/MessageSink.h"
#include "platform/Numbers.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <memory>

namespace {

const CXmlAtom atomVisit("visit");
const CXmlAtom atomVisitId("visit_id");
const CXmlAtom atomLocation("location");
const CXmlAtom atomRoom("room");
const CXmlAtom atomAssistant("assistant");
const CXmlAtom atomReferring("referring");
const CXmlAtom atomNotes("notes");
const CXmlAtom atomDoa("doa");
const CXmlAtom atomDischargeDate("dischargedate");
const CXmlAtom atomMedication("medication");
const CXmlAtom atomType("type");
const CXmlAtom atomComplaint("complaint");
const CXmlAtom atomPcp("pcp");
const CXmlAtom atomVisitPatientId("visit_patient_id");
const CXmlAtom atomCharges("charges");
const CXmlAtom atomCharge("charge");

// Compares day numbers only; the status plays no part. A value with the field's own day number is
// dropped, even if the field is marked invalid, while a different one is stored and marked valid
// whatever status it arrived with.
void UpdateDate(CBase& owner, COleDateTime& field, const COleDateTime& value)
{
    if (field.GetDayNumber() == value.GetDayNumber()) {
        return;
    }
    owner.SetState(StateModified);
    field = value;
    field.SetStatus(COleDateTime::valid);
}

} // namespace

// m_doa starts at the time of creation. m_dischargeDate starts at 0.0 marked invalid, and turns
// valid only when SetDischargeDate brings a different day number.
CPatientVisit::CPatientVisit() : m_doa(COleDateTime::GetCurrentTime()), m_dischargeDate(0.0)
{
    m_dischargeDate.SetStatus(COleDateTime::invalid);
    SetTag(atomVisit);
    SetState(StateNew);
}

CPatientVisit::~CPatientVisit() = default;

// The map must be complete before StartElement takes it. Charges go into a nested charges element,
// which is written even when the visit has none.
void CPatientVisit::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    attributes.Set(atomLocation.GetName(), m_location);
    attributes.Set(atomRoom.GetName(), m_room);
    attributes.Set(atomAssistant.GetName(), m_assistant);
    attributes.Set(atomReferring.GetName(), m_referring);
    attributes.Set(atomNotes.GetName(), m_notes);
    attributes.Set(atomDoa.GetName(), ReportDateText(m_doa));
    attributes.Set(atomDischargeDate.GetName(), ReportDateText(m_dischargeDate));
    attributes.Set(atomMedication.GetName(), m_medication);
    attributes.Set(atomType.GetName(), m_type);
    attributes.Set(atomComplaint.GetName(), m_complaint);
    attributes.Set(atomPcp.GetName(), m_pcp);
    attributes.Set(atomVisitPatientId.GetName(), m_visitPatientId);
    writer.StartElement(atomVisit, attributes);

    // Read straight from the list: writing is no change to the visit.
    writer.StartElement(atomCharges, XmlAttributeMap());
    for (const std::unique_ptr<CCharge>& charge : m_charges) {
        // A new map per charge, so that no attribute of one charge carries over to the next.
        XmlAttributeMap chargeAttributes;
        WriteChildXml(writer, *charge, chargeAttributes);
    }
    writer.EndElement(atomCharges);
    writer.EndElement(atomVisit);
}

int CPatientVisit::OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element)
{
    if (element.IsTag(atomCharge)) {
        // A charge has no tag of its own, so as a handler it would never be popped and would take
        // every later event; it is filled from its element here instead.
        auto charge = std::make_unique<CCharge>();
        // Filled while still owned here; AddTail then takes ownership, so charge must not be used
        // after the move. The visit's own fields are not touched in this branch.
        charge->OnXmlStartElement(reader, element);
        GetCharges().AddTail(std::move(charge));
        return 0;
    }
    if (!element.IsTag(atomVisit)) {
        return 0;
    }
    SetState(StateModified);
    // Reading a visit again replaces its charges: with three in the list and two charge elements
    // in the file, two remain, not five. GetCharges asks for the modified state, so the loading
    // state has to follow it.
    GetCharges().DeleteAll();
    SetState(StateLoading);

    // A missing attribute is reported and its field left alone, but the return ends only the
    // lambda, so the later attributes are still read.
    auto read = [&](const CXmlAtom& name, auto&& apply) {
        const CXmlNode* node = nullptr;
        if (!element.FindAttribute(name.GetName(), node)) {
            ReportMissingAttribute(reader, name.GetName());
            return;
        }
        apply(node->GetValue());
    };
    auto text = [](const QByteArray& value) { return QString::fromUtf8(value); };
    auto number = [](const QByteArray& value) { return pellix::LeadingInt32(QByteArrayView(value)); };
    auto date = [](const QByteArray& value) { return COleDateTime(pellix::LeadingDouble(QByteArrayView(value))); };

    read(atomVisitId, [&](const QByteArray& v) { SetVisitId(number(v)); });
    read(atomLocation, [&](const QByteArray& v) { SetLocation(text(v)); });
    read(atomRoom, [&](const QByteArray& v) { SetRoom(text(v)); });
    read(atomAssistant, [&](const QByteArray& v) { SetAssistant(text(v)); });
    read(atomReferring, [&](const QByteArray& v) { SetReferring(text(v)); });
    read(atomNotes, [&](const QByteArray& v) { SetNotes(text(v)); });
    read(atomDoa, [&](const QByteArray& v) { SetDoa(date(v)); });
    read(atomDischargeDate, [&](const QByteArray& v) { SetDischargeDate(date(v)); });
    read(atomMedication, [&](const QByteArray& v) { SetMedication(text(v)); });
    read(atomType, [&](const QByteArray& v) { SetVisitType(text(v)); });
    read(atomComplaint, [&](const QByteArray& v) { SetComplaint(text(v)); });
    read(atomPcp, [&](const QByteArray& v) { SetPcp(text(v)); });
    read(atomVisitPatientId, [&](const QByteArray& v) { SetVisitPatientId(number(v)); });

    // Set also when attributes were missing. Charge elements arrive in later calls, after this
    // point.
    SetState(StateLoaded);
    return 0;
}

int CPatientVisit::OnXmlEndElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}

void CPatientVisit::SetLocation(const QString& text)
{
    ChangeField(*this, m_location, text);
}
void CPatientVisit::SetRoom(const QString& text)
{
    ChangeField(*this, m_room, text);
}
void CPatientVisit::SetAssistant(const QString& text)
{
    ChangeField(*this, m_assistant, text);
}
void CPatientVisit::SetReferring(const QString& text)
{
    ChangeField(*this, m_referring, text);
}
void CPatientVisit::SetPcp(const QString& text)
{
    ChangeField(*this, m_pcp, text);
}
void CPatientVisit::SetVisitType(const QString& text)
{
    ChangeField(*this, m_type, text);
}
void CPatientVisit::SetMedication(const QString& text)
{
    ChangeField(*this, m_medication, text);
}
void CPatientVisit::SetNotes(const QString& text)
{
    ChangeField(*this, m_notes, text);
}
void CPatientVisit::SetComplaint(const QString& text)
{
    ChangeField(*this, m_complaint, text);
}
void CPatientVisit::SetIsDeleted(int value)
{
    ChangeField(*this, m_isDeleted, value);
}
void CPatientVisit::SetVisitCharges(int value)
{
    ChangeField(*this, m_visitCharges, value);
}
void CPatientVisit::SetVisitPatientId(int id)
{
    ChangeField(*this, m_visitPatientId, id);
}
void CPatientVisit::SetVisitId(int id)
{
    ChangeField(*this, m_visitId, id);
}
void CPatientVisit::SetDoa(const COleDateTime& date)
{
    UpdateDate(*this, m_doa, date);
}
void CPatientVisit::SetDischargeDate(const COleDateTime& date)
{
    UpdateDate(*this, m_dischargeDate, date);
}

// The state changes on the call itself, before the caller does anything. Code in this class that
// only looks at the charges and must not mark the visit has to use m_charges instead, as WriteXml
// does.
CChargeList& CPatientVisit::GetCharges()
{
    SetState(StateModified);
    return m_charges;
}
