#pragma once

#include "datamodel/Base.h"
#include "datamodel/ChargeList.h"
#include "platform/OleDateTime.h"

#include <QString>

// One visit of a patient: where, when, by whom and why, with the visit's charges.
class CPatientVisit : public CBase
{
public:
    CPatientVisit();
    ~CPatientVisit() override;
    CPatientVisit(const CPatientVisit&) = delete;
    CPatientVisit& operator=(const CPatientVisit&) = delete;

    // The visit element with its charges. Writing changes no record state: a report must not make
    // unsaved charges look stored.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    // A visit element fills the visit (each missing attribute is reported and stops the reader); a
    // charge element inside it adds a charge filled from that element.
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    const QString& GetLocation() const { return m_location; }
    const QString& GetRoom() const { return m_room; }
    const QString& GetAssistant() const { return m_assistant; }
    const QString& GetReferring() const { return m_referring; }
    const QString& GetPcp() const { return m_pcp; }
    const QString& GetVisitType() const { return m_type; }
    const QString& GetMedication() const { return m_medication; }
    const QString& GetNotes() const { return m_notes; }
    COleDateTime GetDoa() const { return m_doa; }
    COleDateTime GetDischargeDate() const { return m_dischargeDate; }
    const QString& GetComplaint() const { return m_complaint; }
    int GetIsDeleted() const { return m_isDeleted; }
    int GetVisitCharges() const { return m_visitCharges; }
    int GetVisitPatientId() const { return m_visitPatientId; }
    int GetVisitId() const { return m_visitId; }

    // Texts and integers: a different value marks the visit modified, then is stored.
    void SetLocation(const QString& text);
    void SetRoom(const QString& text);
    void SetAssistant(const QString& text);
    void SetReferring(const QString& text);
    void SetPcp(const QString& text);
    void SetVisitType(const QString& text);
    void SetMedication(const QString& text);
    void SetNotes(const QString& text);
    void SetComplaint(const QString& text);
    void SetIsDeleted(int value);
    void SetVisitCharges(int value);
    void SetVisitPatientId(int id);
    void SetVisitId(int id);
    // Only the day numbers are compared; a different one marks the visit modified and is stored
    // as a valid date.
    void SetDoa(const COleDateTime& date);
    void SetDischargeDate(const COleDateTime& date);

    // Marks the visit modified first: whoever walks the charges may change them.
    CChargeList& GetCharges();

private:
    QString m_location;
    QString m_room;
    QString m_assistant;
    QString m_referring;
    QString m_pcp;
    QString m_type;
    QString m_medication;
    QString m_notes;
    COleDateTime m_doa;
    COleDateTime m_dischargeDate;
    QString m_complaint;
    int m_isDeleted = 0;
    int m_visitCharges = 0;
    int m_visitPatientId = -1;
    int m_visitId = -1;
    CChargeList m_charges;
};
