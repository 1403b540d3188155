#pragma once

#include "ui/kit/BaseFormView.h"

#include <QKeySequence>
#include <QString>

class CCodeSet;
class CGridListCtrl;
class CIconButton;
class CPatient;
class CPatientSet;
class CPatientVisit;

// What the patient list and the charges view share: the grid of a patient and its current visit
// (the same 18 columns, each view under its own layout name), the grid and report menus, the launch
// hand-over of the other vendor's program, and starting that program. The view owns its grid; the
// data sets belong to the view's map.
class CPatientGridView : public CBaseFormView
{
    Q_OBJECT
public:
    // The column ids: 101-108 read the patient, 201-210 its current visit.
    static constexpr int kCellLimit = 128;

    // A button of the view: its command, its face icon, its tooltip and its key (none: 0).
    struct ButtonSpec
    {
        int id;
        int icon;
        const char* tip;
        QKeyCombination keys = QKeyCombination();
    };

    CPatientGridView(int templateId, const QString& layoutName, QWidget* parent = nullptr);
    ~CPatientGridView() override;

    CGridListCtrl* GetGrid() const { return m_grid; }
    CPatientSet* GetPatientSet() const { return m_patientSet; }
    CCodeSet* GetCodeSet() const { return m_codeSet; }

    // The text of a column id for a patient and its visit (none: empty visit cells).
    static QString CellText(int columnId, const CPatient& patient, const CPatientVisit* visit);
    // Month/day/year without leading zeros; empty for a date that holds no valid value.
    static QString DateText(const class COleDateTime& date);
    // The patient's current visit, or null.
    static CPatientVisit* CurrentVisit(CPatient& patient);

    int AttachDataSets() override;
    void SetupCommandBar(CCommandBar& bar) override;
    QWidget* GetFocusControl() const override;

protected:
    bool event(QEvent* event) override;
    bool OnCommand(int id) override;
    // A changed grid layout is saved when the screen goes.
    void hideEvent(QHideEvent* event) override;

    // Adds the 18 column records, loads the stored layout and builds the columns.
    void SetupGridColumns();
    // Appends the row of one patient at `row` with the patient as item data.
    void AddPatientRow(int row, CPatient& patient);
    // The patient a row shows, or null.
    CPatient* RowPatient(int row) const;
    // Makes the row's own patient current (by id when it is stored); null for a row without one.
    CPatient* SelectRowPatient(int row);
    // Fills the grid again from the patient set.
    virtual void FillGrid() = 0;
    // Whether the report menu is offered now (a row selected).
    virtual bool HasReportTarget() const;

    // Applies the other program's launch data when they wait to be applied: the patient of the same
    // names (letter case ignored) becomes current, or a new one is made and stored.
    void ApplyLaunchHandOver();
    // Starts the other program, waits for it and re-creates the view to pick up its launch file.
    void OnLaunchDataExchange();
    void OnGridColumnClick(const QPoint& screenPos);
    void OnVisibleColumns();
    void OnResizeToFit();
    void OnGridContextMenu(const QPoint& screenPos);
    // Makes the view's icon buttons (each sending its command to the view) and lays them out left to
    // right in `order`; returns the layout.
    class QHBoxLayout* MakeButtonRow(const ButtonSpec* defs, int count, const int* order, CIconButton** buttons);
    // Gives each button its face icon at 25 x 25, not flat.
    static void SetButtonFaces(const ButtonSpec* defs, int count, CIconButton** buttons);

    // Sends the view switch with this view's map; the view must touch nothing of itself afterwards.
    void SwitchTo(int templateId);
    void PostSwitchTo(int templateId);

    CGridListCtrl* m_grid = nullptr;
    CPatientSet* m_patientSet = nullptr;
    CCodeSet* m_codeSet = nullptr;

private:
    QString m_layoutName;
};
