/*
 * Holds a charge's values, carries them to and from one XML element, and deletes its stored row.
 * All the data travels in attributes, so reading is finished at the start tag. The setters that
 * track changes call SetState(StateModified) before they store the value; the plain id setters
 * leave the state alone. Reading is therefore bracketed by StateLoading and StateLoaded, which
 * clears the dirty mark that the setters leave. An id and its code object are separate fields, and
 * setting one does not update the other.
 */
#include "datamodel/Charge.h"

#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/DataManager.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/MessageSink.h"
#include "platform/Numbers.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace {

const CXmlAtom atomCharge("charge");
const CXmlAtom atomChargeId("charge_id");
const CXmlAtom atomCptId("cpt_id");
const CXmlAtom atomCptDesc1("cpt_desc1");
const CXmlAtom atomCptDesc2("cpt_desc2");
const CXmlAtom atomModId("mod_id");
const CXmlAtom atomModDesc1("mod_desc1");
const CXmlAtom atomModDesc2("mod_desc2");
// The array index is the slot and the name counts from one: slot 0 is "icd1_id", slot 3 is
// "icd4_id". The two description arrays below must keep the same order.
const CXmlAtom atomIcdId[CCharge::kDiagnosisSlots] = {CXmlAtom("icd1_id"), CXmlAtom("icd2_id"), CXmlAtom("icd3_id"),
                                                      CXmlAtom("icd4_id")};
const CXmlAtom atomIcdDesc1[CCharge::kDiagnosisSlots] = {CXmlAtom("icd1_desc1"), CXmlAtom("icd2_desc1"),
                                                         CXmlAtom("icd3_desc1"), CXmlAtom("icd4_desc1")};
const CXmlAtom atomIcdDesc2[CCharge::kDiagnosisSlots] = {CXmlAtom("icd1_desc2"), CXmlAtom("icd2_desc2"),
                                                         CXmlAtom("icd3_desc2"), CXmlAtom("icd4_desc2")};
const CXmlAtom atomProcDate("procdate");
const CXmlAtom atomResponsibility("responsibility");
const CXmlAtom atomAttending("attending");
const CXmlAtom atomPatientId("patient_id");
const CXmlAtom atomVisitId("visit_id");

// Guards the slot arrays, whose operator[] does not check its index: 0 to 3 pass, -1 and 4 do not.
bool IsSlot(int slot)
{
    return slot >= 0 && slot < CCharge::kDiagnosisSlots;
}

// A code of the target's own with the source's values, or null when the source has none: the
// target's earlier code may be shared with a code map and must not be overwritten.
std::shared_ptr<CCode> CopyOf(const std::shared_ptr<CCode>& source)
{
    if (source == nullptr) {
        return nullptr;
    }
    // CCode's assignment copies the code's own fields and nothing of its base, so the copy keeps
    // the state of a new object: dirty and not stored.
    auto copy = std::make_shared<CCode>();
    *copy = *source;
    return copy;
}

} // namespace

CCharge::CCharge()
{
    SetState(StateNew);
}

CCharge::~CCharge() = default;

// Assigns the fields directly, since the setters would mark the target modified. The charge id is
// copied while the stored flag is not, so a new charge can carry the key of the source's row
// without counting as stored.
CCharge& CCharge::operator=(const CCharge& source)
{
    if (this == &source) {
        return *this;
    }
    m_chargeId = source.m_chargeId;
    m_responsibility = source.m_responsibility;
    m_attending = source.m_attending;
    m_cptId = source.m_cptId;
    m_modId = source.m_modId;
    m_icdIds = source.m_icdIds;
    m_visitId = source.m_visitId;
    m_patientId = source.m_patientId;
    m_source = source.m_source;
    // Only the pointer is copied; both charges then refer to the same visit, which neither owns.
    m_visit = source.m_visit;
    m_cptCode = CopyOf(source.m_cptCode);
    m_modCode = CopyOf(source.m_modCode);
    for (int slot = 0; slot < kDiagnosisSlots; ++slot) {
        m_icdCodes[slot] = CopyOf(source.m_icdCodes[slot]);
    }
    return *this;
}

void CCharge::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    attributes.Set(atomChargeId.GetName(), m_chargeId);
    attributes.Set(atomCptId.GetName(), m_cptId);
    // Without a procedure code the descriptions are written empty.
    attributes.Set(atomCptDesc1.GetName(), m_cptCode != nullptr ? m_cptCode->GetString1() : QString());
    attributes.Set(atomCptDesc2.GetName(), m_cptCode != nullptr ? m_cptCode->GetString2() : QString());
    attributes.Set(atomModId.GetName(), m_modId);
    if (m_modCode != nullptr) {
        attributes.Set(atomModDesc1.GetName(), m_modCode->GetString1());
        attributes.Set(atomModDesc2.GetName(), m_modCode->GetString2());
    }
    for (int slot = 0; slot < kDiagnosisSlots; ++slot) {
        if (const CodePtr& code = m_icdCodes[slot]; code != nullptr) {
            attributes.Set(atomIcdId[slot].GetName(), m_icdIds[slot]);
            attributes.Set(atomIcdDesc1[slot].GetName(), code->GetString1());
            attributes.Set(atomIcdDesc2[slot].GetName(), code->GetString2());
        }
    }
    attributes.Set(atomProcDate.GetName(), ReportDateText(m_procDate));
    attributes.Set(atomResponsibility.GetName(), m_responsibility);
    attributes.Set(atomAttending.GetName(), m_attending);
    attributes.Set(atomPatientId.GetName(), m_patientId);
    attributes.Set(atomVisitId.GetName(), m_visitId);
    writer.StartElement(atomCharge, attributes);
    writer.EndElement(atomCharge);
}

// Looks up the attributes by name, so their order in the file does not matter. Elements other than
// "charge" are ignored and leave the state unchanged.
int CCharge::OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element)
{
    if (!element.IsTag(atomCharge)) {
        return 0;
    }
    SetState(StateLoading);

    // Every attribute is looked at; each missing one gets its own message.
    auto read = [&](const CXmlAtom& name, auto&& apply) {
        const CXmlNode* node = nullptr;
        if (!element.FindAttribute(name.GetName(), node)) {
            ReportMissingAttribute(reader, name.GetName());
            return;
        }
        apply(node->GetValue());
    };
    auto number = [](const QByteArray& value) { return pellix::LeadingInt32(QByteArrayView(value)); };
    auto text = [](const QByteArray& value) { return QString::fromUtf8(value); };
    // A code object is made for an id other than -1 when the slot has none yet.
    auto readCode = [&](const CXmlAtom& idName, const CXmlAtom& desc1, const CXmlAtom& desc2, auto&& setId,
                        CodePtr& slotCode, auto&& attach) {
        // The id must be read before the descriptions, because it decides whether there is a code
        // object to hold them. With id 12 and an empty slot a CCode is attached and then filled;
        // with id -1 and an empty slot the descriptions are looked up but dropped.
        read(idName, [&](const QByteArray& value) {
            const int id = number(value);
            setId(id);
            if (slotCode == nullptr && id != -1) {
                // slotCode is a reference to the member that attach sets, so the two description
                // reads below see the new object.
                attach(std::make_shared<CCode>());
            }
        });
        read(desc1, [&](const QByteArray& value) {
            if (slotCode != nullptr) {
                slotCode->SetString1(text(value));
            }
        });
        read(desc2, [&](const QByteArray& value) {
            if (slotCode != nullptr) {
                slotCode->SetString2(text(value));
            }
        });
    };

    read(atomChargeId, [&](const QByteArray& value) { SetChargeId(number(value)); });
    readCode(
        atomCptId, atomCptDesc1, atomCptDesc2, [&](int id) { SetCptId(id); }, m_cptCode,
        [&](CodePtr code) { SetCptCode(std::move(code)); });
    readCode(
        atomModId, atomModDesc1, atomModDesc2, [&](int id) { SetModId(id); }, m_modCode,
        [&](CodePtr code) { SetModCode(std::move(code)); });
    for (int slot = 0; slot < kDiagnosisSlots; ++slot) {
        readCode(
            atomIcdId[slot], atomIcdDesc1[slot], atomIcdDesc2[slot], [&](int id) { SetIcdId(slot, id); },
            m_icdCodes[slot], [&](CodePtr code) { SetIcdCode(slot, std::move(code)); });
    }
    read(atomProcDate,
         [&](const QByteArray& value) { SetProcDate(COleDateTime(pellix::LeadingDouble(QByteArrayView(value)))); });
    read(atomResponsibility, [&](const QByteArray& value) { SetResponsibility(text(value)); });
    read(atomAttending, [&](const QByteArray& value) { SetAttending(text(value)); });
    read(atomPatientId, [&](const QByteArray& value) { SetPatientId(number(value)); });
    read(atomVisitId, [&](const QByteArray& value) { SetVisitId(number(value)); });

    // Must come after the last setter: it clears the dirty flag they raised and marks the charge
    // as stored.
    SetState(StateLoaded);
    return 0;
}

// Nothing is left to do here, as the start tag has already delivered every value.
int CCharge::OnXmlEndElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}

// A slot outside the range is ignored without a report.
void CCharge::SetIcdId(int slot, int id)
{
    if (IsSlot(slot)) {
        m_icdIds[slot] = id;
    }
}

// An equal id returns early, so setting the same key again neither dirties the charge nor moves
// its modification date.
void CCharge::SetChargeId(int id)
{
    if (id == m_chargeId) {
        return;
    }
    SetState(StateModified);
    m_chargeId = id;
}

// Takes the pointer by value and moves it in, so the charge shares the object with its other
// holders. Null detaches the code; the procedure id stays as it was.
void CCharge::SetCptCode(CodePtr code)
{
    SetState(StateModified);
    m_cptCode = std::move(code);
}

void CCharge::SetModCode(CodePtr code)
{
    SetState(StateModified);
    m_modCode = std::move(code);
}

// The slot is checked before the state changes, so a bad slot does not leave the charge marked
// modified.
void CCharge::SetIcdCode(int slot, CodePtr code)
{
    if (!IsSlot(slot)) {
        return;
    }
    SetState(StateModified);
    m_icdCodes[slot] = std::move(code);
}

void CCharge::SetProcDate(const COleDateTime& date)
{
    // The status is compared as well as the number, so a date that turns from valid to invalid
    // counts as a change even when the day number is the same.
    if (date.GetStatus() == m_procDate.GetStatus() && date.GetDayNumber() == m_procDate.GetDayNumber()) {
        return;
    }
    SetState(StateModified);
    m_procDate = date;
}

void CCharge::SetResponsibility(const QString& text)
{
    if (text == m_responsibility) {
        return;
    }
    SetState(StateModified);
    m_responsibility = text;
}

void CCharge::SetAttending(const QString& text)
{
    if (text == m_attending) {
        return;
    }
    SetState(StateModified);
    m_attending = text;
}

int CCharge::GetIcdId(int slot) const
{
    return IsSlot(slot) ? m_icdIds[slot] : -1;
}

// Returns by value, unlike the other code getters, because a slot out of range has no member to
// refer to.
CCharge::CodePtr CCharge::GetIcdCode(int slot) const
{
    return IsSlot(slot) ? m_icdCodes[slot] : nullptr;
}

HRESULT DeleteStoredCharge(CDataManager& manager, CCharge& charge)
{
    // A charge never stored has no row; its key (-1 until the first save) could name another
    // charge's row, which a DELETE would remove.
    if (!charge.IsStored()) {
        charge.SetState(StateDetached);
        return S_OK;
    }
    const HRESULT hr = manager.Delete(charge, KindCharge);
    // After a failure the charge still counts as stored, so the deletion can be tried again. After
    // a success a second call takes the early return above and does not reach the data manager.
    if (SUCCEEDED(hr)) {
        charge.SetState(StateDetached);
    }
    return hr;
}
