#pragma once

#include "datamodel/PickListSet.h"
#include "ui/kit/BaseFormView.h"

class CEntityRelSet;
class CPatient;
class CPatientSet;
class CPatientVisit;
class CPropertyListCtrl;

// The patient editor (template 133): the current patient and its current visit as 18 labelled rows
// edited in place, with pick lists for the free-text fields; the multiple-choice rows also record the
// chosen entries as relations of the visit. Save validates the names and the account and stores the
// patient; the data sets show their own failures. The view owns its fifteen pick-list sets.
class CEditPatientView : public CBaseFormView
{
    Q_OBJECT
public:
    static constexpr int IDC_LIST = 1006;
    static constexpr int ID_SAVE_BACK = 32777, ID_SAVE_CHARGES = 32785, ID_DICTATION = 32823, ID_CANCEL = 32786;
    static constexpr int kToolbar = 293;
    // The rows, in order.
    enum Row
    {
        RowLastName,
        RowFirstName,
        RowAccount,
        RowDob,
        RowComplaint,
        RowDoa,
        RowDischarge,
        RowLocation,
        RowRoom,
        RowPcp,
        RowReferring,
        RowAssistant,
        RowType,
        RowGender,
        RowPhone,
        RowAllergies,
        RowMedication,
        RowNotes,
        RowCount
    };

    explicit CEditPatientView(QWidget* parent = nullptr);
    ~CEditPatientView() override;

    int AttachDataSets() override;
    void OnInitialUpdate() override;
    QWidget* GetFocusControl() const override;
    void SetupCommandBar(CCommandBar& bar) override;
    bool OnUpdateCommand(int id, bool& enabled) override;
    bool SaveBeforeSynchronize() override;

    CPropertyListCtrl* GetList() const { return m_list; }
    CPickListSet* GetPickListSet(int category) const;
    CEntityRelSet* GetRelationSet() const { return m_relations; }

    // Rows and fields: load (false) or save (true).
    void TransferData(bool save);
    // The three "Tip" messages; true when the last name, first name and account are all given.
    static bool ValidatePatient(const CPatient& patient);
    // The "..." of a row: the Edit List dialog of its pick list, and the relations of its choices.
    void OnPickListButton(int row);

protected:
    bool OnCommand(int id) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetupRows();
    void FitColumns();
    void OnSave(int nextView);
    void OnCancel();
    void OnDictation();
    CPatient* CurrentPatient() const;
    CPatientVisit* CurrentVisitOf(CPatient* patient) const;
    // The text of every row, as the user sees it.
    QStringList RowTexts() const;
    // True when the patient was never stored or a row differs from what was loaded into it.
    bool HasUnsavedChanges();

    CPropertyListCtrl* m_list = nullptr;
    CPatientSet* m_patientSet = nullptr;
    CPickListSet::SetArray m_pickLists;
    CEntityRelSet* m_relations = nullptr;
    QStringList m_loadedTexts;
};
