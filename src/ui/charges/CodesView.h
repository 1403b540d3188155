#pragma once

#include "ui/patients/PatientGridView.h"

class CCharge;
class CCodeMap;
class CIconButton;
class QTreeWidget;
class QTreeWidgetItem;

// The charges of the current patient's current visit (template 134): a one-row grid of the patient
// and visit, a tree of the visit's charges grouped by procedure day, and the buttons to add a CPT or
// E/M charge (through the procedure date and the code browser), delete one, repeat the last one, go
// back, and hand over to the other program. It also applies a launch hand-over when the program was
// started with a patient to charge.
class CCodesView : public CPatientGridView
{
    Q_OBJECT
public:
    static constexpr int IDC_GRID = 1055, IDC_TREE = 1025;
    static constexpr int IDC_ADD_CPT = 1011, IDC_ADD_EM = 1012, IDC_BACK = 1013, IDC_DELETE = 1017, IDC_LAUNCH = 1021,
                         IDC_REPEAT = 1018;

    explicit CCodesView(QWidget* parent = nullptr);
    ~CCodesView() override;

    void OnInitialUpdate() override;
    QWidget* GetFocusControl() const override;

    CIconButton* GetButton(int id) const;
    QTreeWidget* GetTree() const { return m_tree; }
    CPatient* GetCurrentPatient() const { return m_patient; }
    // The charge an item stands for, or null for a date root or a detail.
    static CCharge* ItemCharge(const QTreeWidgetItem* item);
    // The tree text of a charge: code, " (modifier) " or a blank, description.
    static QString ChargeText(const CCharge& charge);

protected:
    bool OnCommand(int id) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FillGrid() override { FillVisitGrid(); }
    bool HasReportTarget() const override;

private:
    void FillVisitGrid();
    void FillChargeTree();
    void UpdateButtons();
    void OnAddCharge(int browseKind);
    void OnDeleteCharge();
    void OnCloneCharge();
    // Both HTML reports show the view's patient.
    void OnReportHtml(const char* sheetName);
    CPatientVisit* CurrentPatientVisit() const;

    QTreeWidget* m_tree = nullptr;
    CIconButton* m_buttons[6] = {};
    CPatient* m_patient = nullptr;
    CCodeMap* m_codes = nullptr;
    CCodeMap* m_modifiers = nullptr;
    CCodeMap* m_emCodes = nullptr;
    CCodeMap* m_favoriteIcd = nullptr;
    CCodeMap* m_favoriteCpt = nullptr;
    bool m_fillingGrid = false;
};
