/*
 * Fills a check-box grid from the loaded patient list and turns buttons, grid signals and menu
 * commands into work on its rows. OnInitialUpdate prepares the buttons, the data and the columns,
 * then calls FillPatientGrid, which runs again after a deletion. Commands arrive in OnCommand, and
 * their handlers find patients by the selected rows, by the tick boxes or in the list itself. The
 * patient set saves and deletes its current patient, so a handler makes the right one current
 * first. m_filled tells ticks set by the fill from later changes of a row.
 */
#include "ui/patients/PatientListView.h"

#include "datamodel/CodeSet.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "platform/MessageSink.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/InputPanel.h"
#include "ui/kit/LaunchData.h"
#include "ui/kit/PopupMenuFactory.h"
#include "ui/kit/ViewFrame.h"
#include "ui/kit/WaitCursor.h"
#include "ui/patients/VoiceRecorder.h"
#include "ui/reports/ReportFile.h"
#include "ui/summaries/PatientSummaryDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using ButtonSpec = CPatientGridView::ButtonSpec;

// In field order.
constexpr ButtonSpec kButtons[] = {
    {CPatientListView::IDC_NEW, 167, "New patient", Qt::ALT | Qt::Key_N},
    {CPatientListView::IDC_EDIT, 230, "Edit patient", QKeyCombination(Qt::Key_F2)},
    {CPatientListView::IDC_DELETE, 326, "Delete patient", QKeyCombination(Qt::Key_Delete)},
    {CPatientListView::IDC_CHARGES, 327, "Enter charges", Qt::ALT | Qt::Key_C},
    {CPatientListView::IDC_SUMMARY, 328, "Patient summary"},
    {CPatientListView::IDC_LAUNCH, 350, "Start the patient data program", Qt::ALT | Qt::Key_L},
    {CPatientListView::IDC_DICTATION, 357, "Dictation", Qt::ALT | Qt::Key_D}};

// Left to right along the bottom, as the screen shows them.
constexpr int kButtonOrder[] = {CPatientListView::IDC_NEW,       CPatientListView::IDC_EDIT,
                                CPatientListView::IDC_DELETE,    CPatientListView::IDC_CHARGES,
                                CPatientListView::IDC_DICTATION, CPatientListView::IDC_SUMMARY,
                                CPatientListView::IDC_LAUNCH};

} // namespace

// The grid exists already when this body runs: the base class makes it under the layout name given
// here, and this constructor only names it, places it and connects its signals.
CPatientListView::CPatientListView(QWidget* parent)
    : CPatientGridView(IDD_PATIENTLIST, QStringLiteral("PATIENT_GRID"), parent)
{
    m_title = new QLabel(QStringLiteral("Patient List"), this);
    m_title->setObjectName(QStringLiteral("ctl1008"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_grid->setObjectName(QStringLiteral("ctl%1").arg(IDC_GRID));

    // The count 7 must match kButtons, kButtonOrder and m_buttons, and it stands again in the
    // loops of GetButton and OnInitialUpdate. A new button needs all of them changed together.
    QHBoxLayout* buttons = MakeButtonRow(kButtons, 7, kButtonOrder, m_buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_title);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // Connected before any row exists, so the handler can also run for changes the fill itself
    // makes; m_filled starts at 0 to keep those from being saved.
    connect(m_grid, &CGridListCtrl::ItemChanged, this, &CPatientListView::OnGridItemChanged);
    connect(m_grid, &CGridListCtrl::ItemDoubleClicked, this, [this](int) { OnGridDblClk(); });
    // Return opens the charges of the selected patient, or of the row the focus is on.
    connect(m_grid, &CGridListCtrl::ItemReturnPressed, this, [this](int row) {
        // OnEnterCharges goes by the selection alone, so the focused row has to be selected before
        // the command is sent. With no selection and a negative row nothing is selected, and the
        // command then returns without effect.
        if (m_grid->GetSelectedCount() == 0 && row >= 0) {
            m_grid->SetItemSelected(row, true);
        }
        ExecuteCommand(IDC_CHARGES);
    });
    connect(m_grid, &CGridListCtrl::ColumnClicked, this,
            [this](int, const QPoint& screenPos) { OnGridColumnClick(screenPos); });
}

// The recorder is a child widget of this view. Closing it here, while the view is still whole,
// stops it before the base destructors delete the children; passing `this` leaves a recorder over
// another view alone.
CPatientListView::~CPatientListView()
{
    // A recording over this view is finished before the view goes.
    CVoiceRecorder::Close(this);
}

// Relies on m_buttons having the same index order as kButtons, not the screen order of
// kButtonOrder. An id outside the table gives null; callers here pass table ids and use the result
// unchecked.
CIconButton* CPatientListView::GetButton(int id) const
{
    for (int i = 0; i < 7; ++i) {
        if (kButtons[i].id == id) {
            return m_buttons[i];
        }
    }
    return nullptr;
}

// Asks the frame whether the editor view is registered, so the answer follows the program's set of
// views. Without a frame the answer is no.
bool CPatientListView::CanEditPatients() const
{
    const IViewFrame* frame = GetParentFrame();
    return frame != nullptr && frame->IsViewRegistered(IDD_EDITPATIENT);
}

void CPatientListView::OnInitialUpdate()
{
    pellix::ui::ShowInputPanel(false);
    CPatientGridView::OnInitialUpdate();

    for (int i = 0; i < 7; ++i) {
        if (kButtons[i].id != IDC_LAUNCH) {
            m_buttons[i]->setFont(font());
        }
    }
    SetButtonFaces(kButtons, 7, m_buttons);
    // The editor of a patient comes with a later version: its buttons say so.
    for (int id : {IDC_NEW, IDC_EDIT}) {
        GetButton(id)->setEnabled(CanEditPatients());
        if (!CanEditPatients()) {
            GetButton(id)->setToolTip(GetButton(id)->toolTip() + QStringLiteral(" (not available in this version)"));
        }
    }
    // These start hidden; the fill at the end of this method runs UpdateButtons, which decides by
    // selection and launch data what is shown.
    for (int id : {IDC_LAUNCH, IDC_EDIT, IDC_DELETE, IDC_CHARGES, IDC_SUMMARY}) {
        GetButton(id)->hide();
    }

    {
        CWaitCursor wait;
        // Patients already loaded are kept when the user comes back to this view; only an empty
        // list is read again.
        if (m_patientSet->GetList()->IsEmpty()) {
            m_patientSet->ReloadAll();
        }
    }
    // Has to come before the fill: it may add a new patient to the set, and that patient would
    // otherwise have no row.
    ApplyLaunchHandOver();

    SetupGridColumns();
    // The check boxes are switched on before the fill, because FillPatientGrid sets a tick in each
    // row.
    m_grid->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    FillPatientGrid();
}

// Rebuilds the grid in list order, with redraw off so that the rows appear at once. Row numbers
// and the selection from before the call no longer hold afterwards, so callers must keep patients,
// not rows.
void CPatientListView::FillPatientGrid()
{
    m_filled = 0;
    m_grid->SetRedraw(false);
    m_grid->DeleteAllItems();
    int row = 0;
    for (const auto& patient : *m_patientSet->GetList()) {
        // A later save of any listed patient writes its row.
        patient->SetState(StateModified);
        AddPatientRow(row, *patient);
        // The tick is the inverse of the volatile flag: 0 shows a ticked box, any other value an
        // empty one. OnGridItemChanged writes the flag back by the same rule.
        m_grid->SetCheck(row, patient->GetVolatile() == 0);
        ++row;
    }
    m_filled = 1;
    m_grid->SetRedraw(true);
    m_grid->FitColumns();
    UpdateButtons();
}

// Must run after each change of selection or content, as the handlers for one patient need a
// selected row. The launch button instead depends on the global launch data flag.
void CPatientListView::UpdateButtons()
{
    const bool selected = m_grid->GetSelectedCount() > 0;
    for (int id : {IDC_EDIT, IDC_DELETE, IDC_CHARGES, IDC_DICTATION}) {
        GetButton(id)->setVisible(selected);
    }
    GetButton(IDC_LAUNCH)->setVisible(pellix::launch::LaunchDataPresent != 0);
}

// Options is offered whatever is selected or loaded; other ids are left to the base class.
bool CPatientListView::OnUpdateCommand(int id, bool& enabled)
{
    if (id == ID_OPTIONS) {
        enabled = true;
        return true;
    }
    return CPatientGridView::OnUpdateCommand(id, enabled);
}

// Returns true for a handled command. Several handlers end in a view switch, after which this view
// must not be touched, so each case returns a constant straight after its handler and reads no
// member.
bool CPatientListView::OnCommand(int id)
{
    switch (id) {
    case ID_SUMMARY_VIEW_HTML:
        OnSummaryReportHtml();
        return true;
    case ID_HISTORY_VIEW_HTML:
        OnChargeHistoryReportHtml();
        return true;
    case IDC_NEW:
        OnNewPatient();
        return true;
    case IDC_EDIT:
        OnEditPatient();
        return true;
    case IDC_DELETE:
        OnDeletePatient();
        return true;
    case IDC_CHARGES:
        OnEnterCharges();
        return true;
    case IDC_LAUNCH:
        OnLaunchDataExchange();
        return true;
    case IDC_DICTATION:
        OnDictation();
        return true;
    case IDC_SUMMARY:
        OnPatientSummary();
        return true;
    case ID_HISTORY_VIEW_TEXT:
        OnChargeHistoryReportText();
        return true;
    case ID_OPTIONS:
        OnOptions();
        return true;
    default:
        return CPatientGridView::OnCommand(id);
    }
}

// The editor is checked before AddNew; otherwise a new patient would be added with no view to fill
// it in.
void CPatientListView::OnNewPatient()
{
    if (!CanEditPatients()) {
        return;
    }
    m_patientSet->AddNew();
    SwitchTo(IDD_EDITPATIENT);
}

void CPatientListView::OnEditPatient()
{
    const QList<int> rows = m_grid->GetSelectedRows();
    if (rows.isEmpty() || !CanEditPatients()) {
        return;
    }
    SelectRowPatient(rows.first());
    SwitchTo(IDD_EDITPATIENT);
}

// Only the first selected row counts. The patient is made current before the switch, and SwitchTo
// stays the last statement because the view may be gone after it.
void CPatientListView::OnEnterCharges()
{
    const QList<int> rows = m_grid->GetSelectedRows();
    if (rows.isEmpty()) {
        return;
    }
    SelectRowPatient(rows.first());
    SwitchTo(IDD_CODES);
}

void CPatientListView::OnChargeHistoryReportText()
{
    const QList<int> rows = m_grid->GetSelectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // Only the list's current patient changes; the summary reads what is loaded.
    if (CPatient* patient = RowPatient(rows.first())) {
        m_patientSet->GetList()->SetCurrent(patient);
        SwitchTo(IDD_SUMMARYTEXT);
    }
}

// Goes by the ticks, not the selection: one modal dialog after another, each for the next ticked
// row. With rows 0 and 2 ticked, closing the dialog of row 0 opens that of row 2.
void CPatientListView::OnPatientSummary()
{
    for (int row = 0; row < m_grid->GetItemCount(); ++row) {
        CPatient* patient = RowPatient(row);
        if (patient == nullptr || patient->GetVolatile() != 0) {
            continue;
        }
        m_patientSet->GetList()->SetCurrent(patient);
        CPatientSummaryDialog dialog(this);
        dialog.SetPatientList(m_patientSet->GetList());
        dialog.exec();
    }
}

// Deletes the selected patients one at a time after a single confirmation. Each one is made
// current first, since DeleteCurrent takes no patient, and a non-zero result refills the grid.
void CPatientListView::OnDeletePatient()
{
    const QList<int> rows = m_grid->GetSelectedRows();
    if (rows.isEmpty()) {
        return;
    }
    if (pellix::ShowMessage(QStringLiteral("Are you sure you want to delete the selected patient(s)?"),
                            QStringLiteral("Confirm"), MB_YESNO) != IDYES) {
        return;
    }
    // The rows' own patients, gathered before the first deletion refills the grid.
    QList<CPatient*> patients;
    for (int row : rows) {
        if (CPatient* patient = RowPatient(row)) {
            patients.append(patient);
        }
    }
    CPatientList* list = m_patientSet->GetList();
    for (CPatient* patient : patients) {
        // The list is asked again before each deletion, so a patient that has left it in the
        // meantime is skipped.
        if (list->Find(patient) < 0) {
            continue;
        }
        list->SetCurrent(patient);
        if (m_patientSet->DeleteCurrent() != 0) {
            CWaitCursor wait;
            FillPatientGrid();
        }
    }
}

// The account of the first selected patient decides the recording's file name. A second press
// closes the open recorder, as Toggle does both.
void CPatientListView::OnDictation()
{
    const QList<int> rows = m_grid->GetSelectedRows();
    const CPatient* patient = rows.isEmpty() ? nullptr : RowPatient(rows.first());
    if (patient == nullptr) {
        return;
    }
    // At the left edge of the button, 26 pixels above its top.
    const QPoint where = GetButton(IDC_DICTATION)->mapTo(this, QPoint(0, -26));
    CVoiceRecorder::Toggle(this, where, patient->GetAccount());
}

void CPatientListView::OnGridDblClk()
{
    for (int row : m_grid->GetSelectedRows()) {
        SelectRowPatient(row);
    }
}

// Any change of a row, a mere selection too, closes an open recorder, so a dictation does not run
// on while the user moves to another patient.
void CPatientListView::OnGridItemChanged(int row, unsigned, unsigned oldState, unsigned newState)
{
    CVoiceRecorder::Close();
    // The XOR leaves the bits that changed, and the mask keeps those of the check box. Going from
    // 0x1000 to 0x2000 gives 0x3000 and is saved; a change of selection alone gives 0 under the
    // mask.
    if (m_filled != 0 && ((oldState ^ newState) & LVIS_STATEIMAGEMASK) != 0) {
        if (CPatient* patient = RowPatient(row)) {
            m_patientSet->GetList()->SetCurrent(patient);
            // State image 1 (0x1000) is the empty box, so leaving it means the row was just ticked
            // and the volatile flag becomes 0. Leaving the ticked image 0x2000 sets it to 1.
            const bool ticked = (oldState & LVIS_STATEIMAGEMASK) == 0x1000;
            patient->SetVolatile(ticked ? 0 : 1);
            m_patientSet->SaveCurrent();
        }
    }
    UpdateButtons();
}

// The dialog works on the preferences of the data set map; they are written out only when it ends
// with OK.
void CPatientListView::OnOptions()
{
    IViewFrame* frame = GetParentFrame();
    CPreferences* preferences = GetDataSetMap()->GetPreferences();
    if (frame == nullptr || preferences == nullptr) {
        return;
    }
    if (pellix::ui::Dialogs().DoModalOptions(this, *preferences) == IDOK) {
        frame->SavePreferences();
    }
}

// The code lists are loaded before PrepareForReport, which is handed the code set along with the
// patient. Only the first selected row is reported.
void CPatientListView::OnSummaryReportHtml()
{
    const QList<int> rows = m_grid->GetSelectedRows();
    if (rows.isEmpty()) {
        return;
    }
    CPatient* patient = RowPatient(rows.first());
    if (patient == nullptr) {
        return;
    }
    m_codeSet->EnsureListsLoaded();
    CReportFile::PrepareForReport(*m_codeSet, *patient);
    pellix::ui::RunReport(
        this, QLatin1String(CReportFile::kSummarySheet), [patient](CReportFile& file) { file.WritePatient(*patient); },
        false);
}

// Walks the patient set rather than the grid and needs no selection. Patients with a volatile flag
// other than 0 are left out, so with no box ticked the callback writes no patient.
void CPatientListView::OnChargeHistoryReportHtml()
{
    m_codeSet->EnsureListsLoaded();
    pellix::ui::RunReport(
        this, QLatin1String(CReportFile::kChargeHistorySheet),
        [this](CReportFile& file) {
            for (const auto& patient : *m_patientSet->GetList()) {
                if (patient->GetVolatile() == 0) {
                    CReportFile::PrepareForReport(*m_codeSet, *patient);
                    file.WritePatient(*patient);
                }
            }
        },
        true);
}
