#pragma once

#include "datamodel/DataSet.h"
#include "datamodel/PatientList.h"
#include "platform/HResult.h"

class CPatient;

// The patient list with its current patient, that patient's current visit and the visit's current
// charge.
class CPatientSet : public CDataSet
{
public:
    CPatientSet();
    ~CPatientSet() override;

    // Deletes the stored current patient, then the patient itself; 0 (the patient stays) on failure
    // or without a data manager.
    int DeleteCurrent() override;
    // Saves the current patient; a failure is shown to the user and gives 0.
    int SaveCurrent() override;
    // A new current patient numbered after the others, charged by the device owner, with one new
    // current visit.
    CPatient* AddNew() override;
    CPatientList* GetList(int = 1) { return &m_patients; }

    // The first patient with that patient_id, made current; null (current unchanged) when none has it.
    CPatient* SelectById(int patientId);
    // Replaces the list with every stored patient, each with its current visit.
    HRESULT ReloadAll();
    // Deletes the stored current charge of the current visit, then the charge itself; on failure
    // nothing changes.
    HRESULT DeleteCurrentCharge();

private:
    CPatientList m_patients;
};
