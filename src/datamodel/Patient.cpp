/*
 * Keeps one patient's fields and visits, writes them as a patient element, fills the fields from
 * such an element, and passes saving and deleting on to a data manager. The record state ties
 * these paths together: setters and GetVisits ask for the modified state, reading sets loading
 * before the attributes and loaded after them, and a successful save or delete sets its own state.
 * The charge queries look at the visits first and fall back on the extended XML.
 */
#include "datamodel/Patient.h"

#include "datamodel/Charge.h"
#include "datamodel/DataManager.h"
#include "datamodel/LastChargeTemplate.h"
#include "datamodel/PatientVisit.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlText.h"
#include "datamodel/XmlWriter.h"
#include "platform/MessageSink.h"
#include "platform/Numbers.h"

namespace {

const CXmlAtom atomPatient("patient");
const CXmlAtom atomPatientId("patient_id");
const CXmlAtom atomAccount("account");
const CXmlAtom atomLastName("lastname");
const CXmlAtom atomFirstName("firstname");
const CXmlAtom atomDob("dob");
const CXmlAtom atomGender("gender");
const CXmlAtom atomPmsh("pmsh");
const CXmlAtom atomPhone("phone");
const CXmlAtom atomAllergies("allergies");
const CXmlAtom atomDoctor("doctor");
const CXmlAtom atomPcpId("pcpid");
const CXmlAtom atomChecked("checked");
const CXmlAtom atomUniqueVisitId("unique_visit_id");
const CXmlAtom atomChargingPhysician("charging_physician");
const CXmlAtom atomExtendedXml("extended_xml");
const CXmlAtom atomVisits("visits");

// Reduces an integer to two values: 0 gives "0", while 1, 2 and -1 all give "1". The views point
// at string literals, so they stay valid after the return.
QByteArrayView Flag(int value)
{
    return value != 0 ? QByteArrayView("1") : QByteArrayView("0");
}

} // namespace

// Reading keeps this starting date of 1 January 1950 when the dob attribute is missing or cannot
// be parsed.
CPatient::CPatient() : m_dob(1950, 1, 1, 0, 0, 0)
{
    SetTag(atomPatient);
    SetState(StateNew);
}

CPatient::~CPatient() = default;

// The map is filled first because StartElement takes the finished attributes. Inside the element
// the extended XML comes before the visits element, which is written even when there are no
// visits.
void CPatient::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    attributes.Set(atomPatientId.GetName(), m_patientId);
    attributes.Set(atomAccount.GetName(), m_account);
    attributes.Set(atomLastName.GetName(), m_lastName);
    attributes.Set(atomFirstName.GetName(), m_firstName);
    attributes.Set(atomDob.GetName(), ReportDateText(m_dob));
    attributes.Set(atomGender.GetName(), Flag(m_gender));
    attributes.Set(atomPmsh.GetName(), m_pmsh);
    attributes.Set(atomPhone.GetName(), m_phone);
    attributes.Set(atomAllergies.GetName(), m_allergies);
    attributes.Set(atomDoctor.GetName(), m_doctor);
    attributes.Set(atomPcpId.GetName(), m_pcpId);
    attributes.Set(atomChecked.GetName(), Flag(m_checked));
    attributes.Set(atomUniqueVisitId.GetName(), m_uniqueVisitId);
    attributes.Set(atomChargingPhysician.GetName(), m_chargingPhysician);
    writer.StartElement(atomPatient, attributes);

    if (!m_extendedXml.isEmpty()) {
        // The check runs on the same UTF-8 bytes that WriteRaw gets. A fragment that fails it is
        // left out without a message, and the rest of the patient is still written.
        const QByteArray extended = WideToUtf8(m_extendedXml);
        if (IsWellFormedXmlFragment(extended)) {
            writer.WriteRaw(extended);
            writer.WriteRaw("\n");
        }
    }

    // Read straight from the list: writing is no change to the patient.
    writer.StartElement(atomVisits, XmlAttributeMap());
    for (const std::unique_ptr<CPatientVisit>& visit : m_visits) {
        XmlAttributeMap visitAttributes;
        visit->WriteXml(writer, visitAttributes);
    }
    writer.EndElement(atomVisits);
    writer.EndElement(atomPatient);
}

int CPatient::OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element)
{
    if (!element.IsTag(atomPatient)) {
        return 0;
    }
    SetState(StateModified);
    // GetVisits asks for the modified state itself, so the loading state has to be set after this
    // call. Reading into a filled patient drops its old visits here.
    GetVisits().DeleteAll();
    SetState(StateLoading);

    // The return leaves only this lambda, so a missing attribute does not end the method: the
    // reads after it still run, each gap gets its own report, and the field concerned keeps its
    // earlier value.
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

    read(atomPatientId, [&](const QByteArray& v) { SetPatientId(number(v)); });
    read(atomAccount, [&](const QByteArray& v) { SetAccount(text(v)); });
    read(atomLastName, [&](const QByteArray& v) { SetLastName(text(v)); });
    read(atomFirstName, [&](const QByteArray& v) { SetFirstName(text(v)); });
    // Written as the locale's date text; one that does not read keeps the date as it is.
    read(atomDob, [&](const QByteArray& v) {
        COleDateTime date;
        if (ParseUserDateTime(text(v), date)) {
            SetDob(date);
        }
    });
    read(atomGender, [&](const QByteArray& v) { SetGender(number(v)); });
    read(atomPmsh, [&](const QByteArray& v) { SetPmsh(text(v)); });
    read(atomPhone, [&](const QByteArray& v) { SetPhone(text(v)); });
    read(atomAllergies, [&](const QByteArray& v) { SetAllergies(text(v)); });
    read(atomDoctor, [&](const QByteArray& v) { SetDoctor(text(v)); });
    read(atomPcpId, [&](const QByteArray& v) { SetPcpId(number(v)); });
    read(atomChecked, [&](const QByteArray& v) { SetChecked(number(v)); });
    read(atomUniqueVisitId, [&](const QByteArray& v) { SetUniqueVisitId(number(v)); });
    read(atomChargingPhysician, [&](const QByteArray& v) { SetChargingPhysician(text(v)); });

    SetState(StateLoaded);
    return 0;
}

int CPatient::OnXmlEndElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}

void CPatient::SetVolatile(int value)
{
    CBase::SetVolatile(value);
    for (const std::unique_ptr<CPatientVisit>& visit : GetVisits()) {
        visit->SetVolatile(value);
    }
}

HRESULT CPatient::Save(CDataManager& manager)
{
    const HRESULT hr = manager.SavePatient(*this);
    if (SUCCEEDED(hr)) {
        SetState(StateSaved);
    }
    return hr;
}

// Only the stored record goes here. The object stays alive in the detached state, and
// CPatientSet::DeleteCurrent removes it from the list afterwards. On failure the state is
// untouched.
HRESULT CPatient::Delete(CDataManager& manager)
{
    const HRESULT hr = manager.DeletePatient(*this);
    if (FAILED(hr)) {
        pellix::ShowMessage(QStringLiteral("Unable to delete patient record."), QStringLiteral("Error"),
                            MB_OK | MB_ICONWARNING);
        return hr;
    }
    SetState(StateDetached);
    return hr;
}

HRESULT CPatient::LoadAll(CDataManager& manager, CPatientList& patients)
{
    return manager.LoadAllPatients(patients);
}

// The setters for numbers and texts hand their member to ChangeField together with the patient, so
// that value and record state change together. Assigning a member directly would leave the state
// unaware of the change.
void CPatient::SetPatientId(int id)
{
    ChangeField(*this, m_patientId, id);
}
void CPatient::SetAccount(const QString& text)
{
    ChangeField(*this, m_account, text);
}
void CPatient::SetLastName(const QString& text)
{
    ChangeField(*this, m_lastName, text);
}
void CPatient::SetFirstName(const QString& text)
{
    ChangeField(*this, m_firstName, text);
}
void CPatient::SetGender(int gender)
{
    ChangeField(*this, m_gender, gender);
}
void CPatient::SetPmsh(const QString& text)
{
    ChangeField(*this, m_pmsh, text);
}
void CPatient::SetPhone(const QString& text)
{
    ChangeField(*this, m_phone, text);
}
void CPatient::SetAllergies(const QString& text)
{
    ChangeField(*this, m_allergies, text);
}
void CPatient::SetDoctor(const QString& text)
{
    ChangeField(*this, m_doctor, text);
}
void CPatient::SetPcpId(int id)
{
    ChangeField(*this, m_pcpId, id);
}
void CPatient::SetChecked(int checked)
{
    ChangeField(*this, m_checked, checked);
}
void CPatient::SetUniqueVisitId(int id)
{
    ChangeField(*this, m_uniqueVisitId, id);
}
void CPatient::SetChargingPhysician(const QString& text)
{
    ChangeField(*this, m_chargingPhysician, text);
}
// The answer cached by HasLastChargeTemplate needs no reset here, since that method compares the
// text it last parsed with the current one.
void CPatient::SetExtendedXml(const QString& text)
{
    ChangeField(*this, m_extendedXml, text);
}

void CPatient::SetDob(const COleDateTime& date)
{
    if (date.GetStatus() == m_dob.GetStatus() && date.GetDayNumber() == m_dob.GetDayNumber()) {
        return;
    }
    SetState(StateModified);
    m_dob = date;
    m_dob.SetStatus(COleDateTime::valid);
}

CPatientVisitList& CPatient::GetVisits()
{
    SetState(StateModified);
    return m_visits;
}

// Without a current visit the charges count as absent and the extended XML alone decides. That
// text is only tested for being non-empty, not parsed, so this can be true where
// HasLastChargeTemplate is false.
bool CPatient::HasChargeHistory()
{
    CPatientVisit* visit = GetVisits().GetCurrent();
    const bool hasCharges = visit != nullptr && !visit->GetCharges().IsEmpty();
    return hasCharges || !m_extendedXml.isEmpty();
}

bool CPatient::HasLastChargeTemplate()
{
    for (const std::unique_ptr<CPatientVisit>& visit : GetVisits()) {
        if (!visit->GetCharges().IsEmpty()) {
            return true;
        }
    }
    if (m_extendedXml.isEmpty()) {
        return false;
    }
    // The result is kept together with the text it came from. Asking twice with the same extended
    // XML parses once; after SetExtendedXml stores another text, the comparison fails and the next
    // ask parses again. The charge built for the test is dropped at once.
    if (!m_historyAskedOnce || m_historyAsked != m_extendedXml) {
        m_historyHasTemplate = ChargeTemplateFromHistory(m_extendedXml) != nullptr;
        m_historyAsked = m_extendedXml;
        m_historyAskedOnce = true;
    }
    return m_historyHasTemplate;
}

std::unique_ptr<CCharge> CPatient::CreateLastChargeTemplate()
{
    const CCharge* latest = nullptr;
    for (const std::unique_ptr<CPatientVisit>& visit : GetVisits()) {
        for (const std::unique_ptr<CCharge>& charge : visit->GetCharges()) {
            // The first of several charges on the latest date is kept.
            if (latest == nullptr || charge->GetProcDate() > latest->GetProcDate()) {
                // With charges dated 3 May, 7 May, 7 May and 5 May in list order, latest moves to
                // the second and stays there, as neither the equal nor the earlier date is
                // greater.
                latest = charge.get();
            }
        }
    }
    if (latest != nullptr) {
        auto copy = std::make_unique<CCharge>();
        *copy = *latest;
        return copy;
    }
    return ChargeTemplateFromHistory(m_extendedXml);
}
