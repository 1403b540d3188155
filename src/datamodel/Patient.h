#pragma once

#include "datamodel/Base.h"
#include "datamodel/PatientVisitList.h"
#include "platform/HResult.h"
#include "platform/OleDateTime.h"

#include <QString>

#include <memory>

class CCharge;
class CDataManager;
class CPatientList;

// One patient: identification, demographic texts, a few flags, the charging physician, the
// extended XML the server sends, and the patient's visits (each with its charges).
class CPatient : public CBase
{
public:
    CPatient();
    ~CPatient() override;
    CPatient(const CPatient&) = delete;
    CPatient& operator=(const CPatient&) = delete;

    // The patient element with its visits and their charges. Writing changes no record state. The
    // extended XML goes in unescaped, and only when it is a well-formed fragment: anything else
    // would break the file around it.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    // A patient element fills the patient; each missing attribute is reported and stops the reader.
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;
    // The patient's flag, then the same value on every visit (each marks itself when it changes).
    void SetVolatile(int value) override;
    // SavePatient; saved on success. Failures are reported by the caller.
    HRESULT Save(CDataManager& manager) override;
    // DeletePatient; detached on success, a message on failure.
    HRESULT Delete(CDataManager& manager);

    static HRESULT LoadAll(CDataManager& manager, CPatientList& patients);
    static void BeginLoad(CPatient& patient) { patient.SetState(StateLoading); }
    static void EndLoad(CPatient& patient) { patient.SetState(StateLoaded); }

    int GetPatientId() const { return m_patientId; }
    const QString& GetAccount() const { return m_account; }
    const QString& GetLastName() const { return m_lastName; }
    const QString& GetFirstName() const { return m_firstName; }
    COleDateTime GetDob() const { return m_dob; }
    int GetGender() const { return m_gender; }
    const QString& GetPmsh() const { return m_pmsh; }
    const QString& GetPhone() const { return m_phone; }
    const QString& GetAllergies() const { return m_allergies; }
    const QString& GetDoctor() const { return m_doctor; }
    int GetPcpId() const { return m_pcpId; }
    int GetChecked() const { return m_checked; }
    int GetUniqueVisitId() const { return m_uniqueVisitId; }
    const QString& GetChargingPhysician() const { return m_chargingPhysician; }
    const QString& GetExtendedXml() const { return m_extendedXml; }

    // A different value marks the patient modified, then is stored; an equal one changes nothing.
    void SetPatientId(int id);
    void SetAccount(const QString& text);
    void SetLastName(const QString& text);
    void SetFirstName(const QString& text);
    // Compared by status and value; the stored date is made valid.
    void SetDob(const COleDateTime& date);
    void SetGender(int gender);
    void SetPmsh(const QString& text);
    void SetPhone(const QString& text);
    void SetAllergies(const QString& text);
    void SetDoctor(const QString& text);
    void SetPcpId(int id);
    void SetChecked(int checked);
    void SetUniqueVisitId(int id);
    void SetChargingPhysician(const QString& text);
    void SetExtendedXml(const QString& text);

    // Marks the patient modified first: whoever walks the visits may change them.
    CPatientVisitList& GetVisits();

    // Whether the current visit has charges or the extended XML holds a history (marks the
    // patient and its current visit modified).
    bool HasChargeHistory();
    // A new charge copied from the charge with the latest procedure date of all visits, else one
    // built from the charge history of the extended XML; null when there is neither.
    std::unique_ptr<CCharge> CreateLastChargeTemplate();
    // Whether CreateLastChargeTemplate would give a charge, without building one: any charge of a
    // visit says so at once; the history is parsed only when the extended XML is new since the last ask.
    bool HasLastChargeTemplate();

private:
    int m_patientId = -1;
    QString m_account;
    QString m_lastName;
    QString m_firstName;
    COleDateTime m_dob;
    int m_gender = 1;
    QString m_pmsh;
    QString m_phone;
    QString m_allergies;
    QString m_doctor;
    int m_pcpId = -1;
    int m_checked = 0;
    int m_uniqueVisitId = -1;
    QString m_chargingPhysician;
    QString m_extendedXml;
    CPatientVisitList m_visits;
    // The extended XML whose history HasLastChargeTemplate last parsed, and what it found.
    QString m_historyAsked;
    bool m_historyAskedOnce = false;
    bool m_historyHasTemplate = false;
};
