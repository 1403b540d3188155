/*
 * Reads one server reply into the attributes of its root element and, for a download, into a list
 * of patients with their visits or a list of favourites. Parse clears the previous reply and runs
 * the XML reader, which calls back for each element in document order. The root decides which list
 * exists, and the record handlers do nothing without theirs. The current item of a list ties later
 * elements to the record they belong to. After a successful Parse the Take methods move the lists
 * out; the next Parse discards what was not taken.
 */
#include "sync/SyncResponse.h"

#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/OwnerInfo.h"
#include "datamodel/PatientList.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlText.h"
#include "platform/MessageSink.h"
#include "platform/Numbers.h"

#include <cstdlib>
#include <limits>

namespace {

const CXmlAtom atomResponse("KVNSS_RESPONSE");
const CXmlAtom atomFavorite("FAVORITE");
const CXmlAtom atomPatient("PATIENT");
const CXmlAtom atomVisit("VISIT");
const CXmlAtom atomCharge("CHARGE");
const CXmlAtom atomExtendedXml("EXTENDED_XML");

// These must equal the names CSyncProtocol::DownloadTypeName sends. A reply with another spelling
// creates no list, and its records are ignored.
constexpr QByteArrayView kRespPatients = "escPatientsANDVisits";
constexpr QByteArrayView kRespCpt = "escCPTFavorites";
constexpr QByteArrayView kRespIcd = "escICDFavorites";
constexpr int kFavoriteType = 2;

QString Text(const QByteArray& value)
{
    return DecodeXmlUtf8(value);
}

int Number(const QByteArray& value)
{
    return pellix::LeadingInt32(QByteArrayView(value));
}

// The value is an OLE day number whose fraction is the time of day: 36526.5 is noon on 1 January
// 2000. The status is then set to valid explicitly.
COleDateTime Date(const QByteArray& value)
{
    COleDateTime date(pellix::LeadingDouble(QByteArrayView(value)));
    date.SetStatus(COleDateTime::valid);
    return date;
}

// Calls apply with the attribute's value when the element has it.
template <typename F> void IfPresent(const CXmlElement& element, QByteArrayView name, F apply)
{
    // A missing attribute leaves the field at its default, while one that is present but empty
    // still reaches the setter with an empty value.
    const CXmlNode* node = nullptr;
    if (element.FindAttribute(name, node) && node != nullptr) {
        apply(node->GetValue());
    }
}

} // namespace

CSyncResponse::CSyncResponse() : m_owner(std::make_unique<COwnerInfo>())
{
    // The owner is read once per object and survives Reset; ReadPatient takes the default charging
    // physician from it.
    m_owner->Read();
    Reset();
}

CSyncResponse::~CSyncResponse() = default;

// The reader must stay untouched here: ReadRoot calls this from inside a callback, and destroying
// the reader would take it away from its own running Parse.
void CSyncResponse::Reset()
{
    m_type.clear();
    m_data.clear();
    m_desc.clear();
    m_respType.clear();
    m_rootSeen = 0;
    m_malformed = false;
    m_patients.reset();
    m_cptFavorites.reset();
    m_icdFavorites.reset();
}

HRESULT CSyncResponse::Parse(QByteArrayView message)
{
    Reset();
    // Text after the first zero byte is ignored, so a terminated buffer can be passed with its
    // terminator.
    const qsizetype end = message.indexOf('\0');
    if (end >= 0) {
        message = message.first(end);
    }
    // The reader takes its length as an int; without this limit the cast below could give a wrong
    // or negative size.
    if (message.size() > std::numeric_limits<int>::max()) {
        message = message.first(std::numeric_limits<int>::max());
    }

    // One parser serves every message: an upload makes thousands of small replies, and a new parser
    // for each cost more than reading it. A large message's buffers are not kept for the rest.
    if (m_reader == nullptr) {
        m_reader = std::make_unique<CXmlReader>(this);
    } else {
        m_reader->Restart(this);
    }
    const int result = m_reader->Parse(message.data(), static_cast<int>(message.size()), true);
    constexpr qsizetype kMostKept = 64 * 1024;
    // Tested before the result is looked at, so a large message that fails gives its buffers back
    // too. A message of exactly 65536 bytes keeps the reader.
    if (message.size() > kMostKept) {
        m_reader.reset();
    }
    if (result == XmlReaderOk) {
        // Success means well-formed XML only. A document without a KVNSS_RESPONSE element also
        // ends here, with m_rootSeen still 0.
        return S_OK;
    }
    // A reply cut short may already hold an acceptance or half a download: keep none of it.
    Reset();
    // Set after Reset, which would clear it again.
    m_malformed = true;
    pellix::ShowMessage(ParseErrorText(), QStringLiteral("Error"), MB_ICONEXCLAMATION);
    return E_FAIL;
}

// Ownership passes to the caller. The result is null when the reply was not a patient download,
// failed to parse, or has already been taken.
std::unique_ptr<CPatientList> CSyncResponse::TakePatients()
{
    return std::move(m_patients);
}

std::unique_ptr<CCodeList> CSyncResponse::TakeCptFavorites()
{
    return std::move(m_cptFavorites);
}

std::unique_ptr<CCodeList> CSyncResponse::TakeIcdFavorites()
{
    return std::move(m_icdFavorites);
}

QString CSyncResponse::ParseErrorText()
{
    return QStringLiteral("Unable to load XML response from KVNSS.\nPlease contact technical support.");
}

void CSyncResponse::WriteXml(CXmlWriter& /*writer*/, XmlAttributeMap& /*attributes*/) {}

// Nesting is not checked here: the handlers judge by the lists and current items that exist, so
// the order of elements in the reply decides where a record goes. Unknown tags are skipped.
int CSyncResponse::OnXmlStartElement(CXmlReaderBase& /*reader*/, CXmlElement& element)
{
    if (element.IsTag(atomResponse)) {
        ReadRoot(element);
    } else if (element.IsTag(atomPatient)) {
        ReadPatient(element);
    } else if (element.IsTag(atomVisit)) {
        ReadVisit(element);
    } else if (element.IsTag(atomFavorite)) {
        ReadFavorite(element);
    }
    return 0;
}

int CSyncResponse::OnXmlEndElement(CXmlReaderBase& /*reader*/, CXmlElement& element)
{
    // This value is the element's text and not an attribute, so it is complete only at the end
    // tag. It goes to the patient started last; before the first PATIENT there is none and the
    // text is dropped.
    if (element.IsTag(atomExtendedXml) && m_patients != nullptr) {
        if (CPatient* patient = m_patients->GetCurrent()) {
            patient->SetExtendedXml(DecodeXmlUtf8(element.GetText()));
        }
    }
    return 0;
}

void CSyncResponse::ReadRoot(const CXmlElement& element)
{
    // A further KVNSS_RESPONSE inside the same message starts over and discards the records read
    // before it.
    Reset();
    m_rootSeen = 1;
    m_type = element.GetAttribute("TYPE");
    m_data = element.GetAttribute("DATA");
    m_desc = element.GetAttribute("DESC");
    m_respType = element.GetAttribute("RESP_TYPE");
    // For replies to other commands all lists stay null, so stray records in them have no effect.
    if (m_desc != "DOWNLOAD_DELTA") {
        return;
    }
    // At most one list exists after this, which ReadFavorite relies on. It is created before any
    // record arrives, so a download without records gives an empty list rather than null.
    if (m_respType == kRespPatients) {
        if (m_patients == nullptr) {
            m_patients = std::make_unique<CPatientList>();
        }
    } else if (m_respType == kRespCpt) {
        if (m_cptFavorites == nullptr) {
            m_cptFavorites = std::make_unique<CCodeList>();
            m_cptFavorites->SetOwnsItems(true);
        }
    } else if (m_respType == kRespIcd) {
        if (m_icdFavorites == nullptr) {
            m_icdFavorites = std::make_unique<CCodeList>();
            m_icdFavorites->SetOwnsItems(true);
        }
    }
}

void CSyncResponse::ReadPatient(const CXmlElement& element)
{
    if (m_patients == nullptr) {
        return;
    }
    // The patient joins the list before its fields are filled and becomes current, so that the
    // VISIT and EXTENDED_XML elements that follow find it.
    CPatient* patient = m_patients->AddTail(std::make_unique<CPatient>());
    m_patients->SetCurrent(patient);

    IfPresent(element, "PATIENT_ID", [&](const QByteArray& v) { patient->SetPatientId(Number(v)); });
    IfPresent(element, "PATIENT_ACCT_NV", [&](const QByteArray& v) { patient->SetAccount(Text(v)); });
    IfPresent(element, "LAST_NAME_NV", [&](const QByteArray& v) { patient->SetLastName(Text(v)); });
    IfPresent(element, "FIRST_NAME_NV", [&](const QByteArray& v) { patient->SetFirstName(Text(v)); });
    IfPresent(element, "DOB_DT", [&](const QByteArray& v) { patient->SetDob(Date(v)); });
    // Only the exact text "1" gives 1; an empty or different value gives 0.
    IfPresent(element, "GENDER_TI", [&](const QByteArray& v) { patient->SetGender(v == "1" ? 1 : 0); });
    IfPresent(element, "PHONE_NV", [&](const QByteArray& v) { patient->SetPhone(Text(v)); });
    IfPresent(element, "ALLERGIES_NV", [&](const QByteArray& v) { patient->SetAllergies(Text(v)); });
    IfPresent(element, "PHYSICIAN_NAME_NV", [&](const QByteArray& v) { patient->SetDoctor(Text(v)); });
    IfPresent(element, "PATIENT_PCPID_FIELD", [&](const QByteArray& v) { patient->SetPcpId(Number(v)); });
    // The server leaves the charging physician empty for the device's own physician.
    IfPresent(element, "CHARGING_PHYSICIAN_NAME_NV", [&](const QByteArray& v) {
        // The owner's name replaces an empty value only. When the attribute is missing altogether,
        // this code does not run and the field keeps its default.
        const QString name = Text(v);
        patient->SetChargingPhysician(name.isEmpty() ? m_owner->GetOwnerName() : name);
    });
    IfPresent(element, "PATIENT_VISIT_UNIQUE_ID", [&](const QByteArray& v) { patient->SetUniqueVisitId(Number(v)); });
}

void CSyncResponse::ReadVisit(const CXmlElement& element)
{
    if (m_patients == nullptr || m_patients->GetCurrent() == nullptr) {
        return;
    }
    CPatientVisitList& visits = m_patients->GetCurrent()->GetVisits();
    // The visit made for the first VISIT stays current, so another one under the same patient
    // updates it, and attributes absent there keep their earlier values.
    CPatientVisit* visit = visits.GetCurrent();
    if (visit == nullptr) {
        visit = visits.AddTail(std::make_unique<CPatientVisit>());
        visits.SetCurrent(visit);
    }

    IfPresent(element, "VISIT_ID", [&](const QByteArray& v) { visit->SetVisitId(Number(v)); });
    IfPresent(element, "PATIENT_ID", [&](const QByteArray& v) { visit->SetVisitPatientId(Number(v)); });
    IfPresent(element, "REFERRING_PHYSICIAN_NV", [&](const QByteArray& v) { visit->SetReferring(Text(v)); });
    IfPresent(element, "LOCATION_NV", [&](const QByteArray& v) { visit->SetLocation(Text(v)); });
    IfPresent(element, "ROOM_NV", [&](const QByteArray& v) { visit->SetRoom(Text(v)); });
    IfPresent(element, "NOTES_NV", [&](const QByteArray& v) { visit->SetNotes(Text(v)); });
    IfPresent(element, "DOA_DT", [&](const QByteArray& v) { visit->SetDoa(Date(v)); });
    IfPresent(element, "DISCHARGE_DT", [&](const QByteArray& v) { visit->SetDischargeDate(Date(v)); });
    IfPresent(element, "MEDICATION_NV", [&](const QByteArray& v) { visit->SetMedication(Text(v)); });
    IfPresent(element, "VISIT_TYPE_NV", [&](const QByteArray& v) { visit->SetVisitType(Text(v)); });
    IfPresent(element, "COMPLAINT_NV", [&](const QByteArray& v) { visit->SetComplaint(Text(v)); });
    // XML names are case-sensitive, so the mixed case has to match the spelling in the reply.
    IfPresent(element, "Assisting_NV", [&](const QByteArray& v) { visit->SetAssistant(Text(v)); });
}

void CSyncResponse::ReadFavorite(const CXmlElement& element)
{
    // The choice is unambiguous because ReadRoot creates one list at most. Both null means that
    // this reply brings no favourites.
    CCodeList* list = m_cptFavorites != nullptr ? m_cptFavorites.get() : m_icdFavorites.get();
    if (list == nullptr) {
        return;
    }
    auto code = std::make_shared<CCode>();
    code->SetVolatile(1);
    list->AddTail(code);
    // The list and its current item share ownership of the code, so filling it after it was added
    // changes the entry in the list.
    list->SetCurrent(code);

    // Favourites are stored under negative ids whatever sign the server sends.
    const std::int64_t id = Number(element.GetAttribute("ID"));
    // Both 17 and -17 are stored as -17, and 0 stays 0. The 64-bit type is needed for -2147483648,
    // whose absolute value does not fit an int; negated again, it does.
    code->SetCodeId(static_cast<int>(-std::abs(id)));
    code->SetString1(Text(element.GetAttribute("NUM_NV")));
    code->SetString2(Text(element.GetAttribute("DESC_NV")));
    // Procedure and diagnosis favourites get the same type, so the list they came in is what tells
    // them apart here.
    code->SetType(kFavoriteType);
}
