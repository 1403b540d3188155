#pragma once

#include "datamodel/Base.h"
#include "platform/OleDateTime.h"

#include <QString>

#include <array>
#include <memory>

class CCode;
class CDataManager;
class CPatientVisit;

// Which table a charge's procedure code id points into.
enum ChargeSource : int
{
    ChargeSourceNone = 0,
    ChargeSourceCode = 1,        // CODE
    ChargeSourceCptFavorite = 2, // CPT_FAVORITE
    ChargeSourceEMCode = 3,      // EMCODE
};

// One billable service of a visit: a procedure code, an optional modifier, up to four diagnoses
// (slots 0 to 3), the procedure date and two free texts. For display it may hold the code objects
// of its ids; they are shared with the code maps that show them, so a charge keeps them alive.
class CCharge : public CBase
{
public:
    using CodePtr = std::shared_ptr<CCode>;
    static constexpr int kDiagnosisSlots = 4;

    CCharge();
    ~CCharge() override;
    CCharge(const CCharge&) = delete;
    // Copies the charge's own fields and codes, not the procedure date and nothing of the base:
    // the target keeps its record state, id, volatile flag and dates (a copy into a new charge is
    // a new record). The target gets codes of its own, copies of the source's.
    CCharge& operator=(const CCharge& source);

    // An empty charge element whose attributes come out in byte order of their names.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    // Reads the attributes of a charge element; each missing one is reported and stops the reader.
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    // No state change.
    void SetCptId(int id) { m_cptId = id; }
    void SetModId(int id) { m_modId = id; }
    void SetIcdId(int slot, int id);
    void SetVisitId(int id) { m_visitId = id; }
    void SetPatientId(int id) { m_patientId = id; }
    // Modified when the value differs.
    void SetChargeId(int id);
    // Always modified, the same code again included.
    void SetCptCode(CodePtr code);
    void SetModCode(CodePtr code);
    void SetIcdCode(int slot, CodePtr code);
    // Modified when the status or the day number differs.
    void SetProcDate(const COleDateTime& date);
    // Modified when the text differs (exact comparison).
    void SetResponsibility(const QString& text);
    void SetAttending(const QString& text);

    int GetCptId() const { return m_cptId; }
    int GetModId() const { return m_modId; }
    // -1 for a slot outside 0 to 3.
    int GetIcdId(int slot) const;
    int GetVisitId() const { return m_visitId; }
    int GetPatientId() const { return m_patientId; }
    int GetChargeId() const { return m_chargeId; }
    const CodePtr& GetCptCode() const { return m_cptCode; }
    const CodePtr& GetModCode() const { return m_modCode; }
    // Null for a slot outside 0 to 3.
    CodePtr GetIcdCode(int slot) const;
    const COleDateTime& GetProcDate() const { return m_procDate; }
    const QString& GetResponsibility() const { return m_responsibility; }
    const QString& GetAttending() const { return m_attending; }

    // Written by the storage layer, the code browser and the code set; no state change.
    int GetSource() const { return m_source; }
    void SetSource(int source) { m_source = source; }
    CPatientVisit* GetVisit() const { return m_visit; }
    void SetVisit(CPatientVisit* visit) { m_visit = visit; }

private:
    int m_cptId = -1;
    std::array<int, kDiagnosisSlots> m_icdIds{-1, -1, -1, -1};
    int m_modId = -1;
    int m_visitId = -1;
    int m_patientId = -1;
    CodePtr m_cptCode;
    CodePtr m_modCode;
    std::array<CodePtr, kDiagnosisSlots> m_icdCodes;
    CPatientVisit* m_visit = nullptr;
    int m_chargeId = -1;
    COleDateTime m_procDate{0.0};
    QString m_responsibility;
    QString m_attending;
    int m_source = ChargeSourceNone;
};

// Deletes the stored row of the charge (kind 7); on success the charge is detached. The result is
// the data manager's, unchanged.
HRESULT DeleteStoredCharge(CDataManager& manager, CCharge& charge);
