#pragma once

#include "ui/kit/BaseFormView.h"

class CCodeSet;
class CPatient;
class CPatientSet;
class CPatientVisit;
class QMenu;

// Base of the report screens: they work on the current patient of the patient set (key 2) with the
// code set (key 3), both made when missing, and lead back to the patient list.
class CSummaryFormView : public CBaseFormView
{
    Q_OBJECT
public:
    static constexpr int ID_FILE_SAVE_AS = 57604;

    // `backCommand`: the bar's button that leads back to the patient list (0: none).
    CSummaryFormView(int templateId, int backCommand, QWidget* parent = nullptr);
    ~CSummaryFormView() override;

    int AttachDataSets() override;
    bool OnUpdateCommand(int id, bool& enabled) override;

    // The "Export" menu of the bar; null until the bar was set up with one.
    QMenu* GetExportMenu() const { return m_exportMenu; }

protected:
    bool OnCommand(int id) override;
    // Save as...: the views that can save do it here.
    virtual void OnSaveAs() {}
    virtual bool CanSaveAs() const { return false; }

    CPatientSet* PatientSet() const { return m_patientSet; }
    CCodeSet* CodeSet() const { return m_codeSet; }
    CPatient* CurrentPatient() const;
    CPatientVisit* CurrentVisit() const;
    // Like every screen, a summary marks the patient and the visit it shows modified; it stores
    // nothing itself.
    void MarkShownModified() const;

    // Fills the bar with the one button of the strip (tooltip "Switch back to patient list") and, when
    // asked, the "Export" menu holding "Save as...".
    bool SetupSummaryBar(CCommandBar& bar, int toolbarId, bool withExport, bool exportEnabled);
    // Back to the patient list, handing on the map; the view is deleted afterwards.
    void SwitchToPatientList();

private:
    CPatientSet* m_patientSet = nullptr;
    CCodeSet* m_codeSet = nullptr;
    QMenu* m_exportMenu = nullptr;
    int m_backCommand;
};
