/*
 * Works on the current patient of an owned list: adding, selecting, saving and deleting it,
 * deleting its current charge, and reloading the whole list. A delete goes to the data manager
 * first, and the object leaves the list only once that has succeeded. Saving and deleting need a
 * current patient, which AddNew and SelectById set.
 */
#include "datamodel/PatientSet.h"

#include "datamodel/Charge.h"
#include "datamodel/DataManager.h"
#include "datamodel/OwnerInfo.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "platform/MessageSink.h"

namespace {

const QString kManagerName = QStringLiteral("CPatient");
constexpr qsizetype kMessageCapacity = 260;

} // namespace

CPatientSet::CPatientSet() = default;

CPatientSet::~CPatientSet() = default;

CPatient* CPatientSet::AddNew()
{
    auto patient = std::make_unique<CPatient>();
    // The count before adding serves as the id, so the first patient gets 0 and one added to a
    // list of three gets 3.
    patient->SetId(m_patients.GetCount());
    COwnerInfo owner;
    owner.Read();
    patient->SetChargingPhysician(owner.GetOwnerName());
    CPatientVisitList& visits = patient->GetVisits();
    visits.SetCurrent(visits.AddTail(std::make_unique<CPatientVisit>()));
    CPatient* added = m_patients.AddTail(std::move(patient));
    m_patients.SetCurrent(added);
    return added;
}

int CPatientSet::DeleteCurrent()
{
    CPatient* patient = m_patients.GetCurrent();
    if (patient == nullptr) {
        return 0;
    }
    CDataManager* manager = GetDataManager(kManagerName);
    if (manager == nullptr || FAILED(patient->Delete(*manager))) {
        return 0;
    }
    // Remove ends the patient's life, so the pointer must not be used below this line, and the
    // current patient is cleared.
    m_patients.Remove(patient);
    m_patients.SetCurrent(nullptr);
    return 1;
}

int CPatientSet::SaveCurrent()
{
    CPatient* patient = m_patients.GetCurrent();
    if (patient == nullptr) {
        return 0;
    }
    CDataManager* manager = GetDataManager(kManagerName);
    const HRESULT hr = manager != nullptr ? patient->Save(*manager) : E_FAIL;
    if (SUCCEEDED(hr)) {
        return 1;
    }
    const QString error = manager != nullptr ? manager->GetLastErrorText() : QString();
    // Both values go in with one arg call, so a %1 or %2 inside the error text is not replaced in
    // turn. Without a manager the error text is empty and hr is E_FAIL.
    const QString text = QStringLiteral("Unable to save patient (%1, %2)\n").arg(QString::number(hr), error);
    pellix::ShowMessage(text.left(kMessageCapacity), QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

CPatient* CPatientSet::SelectById(int patientId)
{
    for (const auto& patient : m_patients) {
        if (patient->GetPatientId() == patientId) {
            m_patients.SetCurrent(patient.get());
            return patient.get();
        }
    }
    return nullptr;
}

HRESULT CPatientSet::ReloadAll()
{
    // Emptied before the manager is looked up, so pointers to earlier patients are invalid even
    // when this returns E_FAIL.
    m_patients.DeleteAll();
    CDataManager* manager = GetDataManager(kManagerName);
    if (manager == nullptr) {
        return E_FAIL;
    }
    // An empty list, or patients without their charges, must not pass for what is stored.
    return RunLoad(*manager, QStringLiteral("The patient list could not be read from the database."),
                   [&] { return CPatient::LoadAll(*manager, m_patients); });
}

HRESULT CPatientSet::DeleteCurrentCharge()
{
    CPatient* patient = m_patients.GetCurrent();
    // Each step passes null on, so a missing patient, visit or charge ends in the one test below.
    CPatientVisit* visit = patient != nullptr ? patient->GetVisits().GetCurrent() : nullptr;
    CChargeList* charges = visit != nullptr ? &visit->GetCharges() : nullptr;
    CCharge* charge = charges != nullptr ? charges->GetCurrent() : nullptr;
    if (charge == nullptr) {
        return E_FAIL;
    }
    CDataManager* manager = GetDataManager(QStringLiteral("CCharge"));
    if (manager == nullptr) {
        return E_FAIL;
    }
    const HRESULT hr = DeleteStoredCharge(*manager, *charge);
    if (FAILED(hr)) {
        return hr;
    }
    charges->Remove(charge);
    charges->SetCurrent(nullptr);
    return hr;
}
