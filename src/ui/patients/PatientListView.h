#pragma once

#include "ui/patients/PatientGridView.h"

class CIconButton;
class QLabel;

// The hub after the login (template 132): every patient with its current visit in a grid with a check
// box per row (ticked = kept on the device at the next synchronisation, saved at once), and the
// buttons to add, edit, delete, charge, dictate and hand over to the other program. Failures of the
// data sets are shown by the sets themselves.
class CPatientListView : public CPatientGridView
{
    Q_OBJECT
public:
    static constexpr int IDC_GRID = 1004;
    static constexpr int IDC_NEW = 1005, IDC_EDIT = 32774, IDC_DELETE = 1009, IDC_CHARGES = 1010, IDC_SUMMARY = 1006,
                         IDC_LAUNCH = 1021, IDC_DICTATION = 1011;

    explicit CPatientListView(QWidget* parent = nullptr);
    ~CPatientListView() override;

    void OnInitialUpdate() override;
    bool OnUpdateCommand(int id, bool& enabled) override;

    CIconButton* GetButton(int id) const;
    bool IsFilled() const { return m_filled != 0; }

protected:
    bool OnCommand(int id) override;
    void FillGrid() override { FillPatientGrid(); }

private:
    void FillPatientGrid();
    void UpdateButtons();
    void OnNewPatient();
    void OnEditPatient();
    void OnEnterCharges();
    void OnDeletePatient();
    void OnDictation();
    void OnChargeHistoryReportText();
    void OnPatientSummary();
    void OnGridDblClk();
    void OnGridItemChanged(int row, unsigned changed, unsigned oldState, unsigned newState);
    void OnOptions();
    // The HTML reports of the first selected patient and of the ticked patients.
    void OnSummaryReportHtml();
    void OnChargeHistoryReportHtml();
    bool CanEditPatients() const;

    QLabel* m_title = nullptr;
    CIconButton* m_buttons[7] = {};
    int m_filled = 0;
};
