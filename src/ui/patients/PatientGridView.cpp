/*
 * Fills a grid with one row per patient, each cell chosen by a column id and read from the patient
 * or its current visit. The two data sets come from the view's map, so AttachDataSets has to run
 * before anything that needs m_patientSet. A row carries the address of its patient as item data,
 * which is how a selected row leads back to the object. Menus and icon buttons pass plain command
 * ids to ExecuteCommand, while screen changes go to the frame together with the map. The hand-over
 * from the other program rests on a pending flag outside the view, so it outlives the view that
 * sets it.
 */
#include "ui/patients/PatientGridView.h"

#include "datamodel/CodeSet.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/CodePage.h"
#include "platform/MessageSink.h"
#include "platform/OleDateTime.h"
#include "ui/controls/CommandBar.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/LaunchData.h"
#include "ui/kit/PopupMenuFactory.h"
#include "ui/kit/ViewFrame.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMenu>

namespace {

struct ColumnSpec
{
    const char* header;
    int id;
    int width;
};

// The id ties a header to its text: 203 is headed "Date" here and CellText answers it with the
// visit's Doa. A new column needs an entry here and a case there; an id without a case shows empty
// cells.
const ColumnSpec kColumns[] = {{"Patient Name", 101, 115}, {"First Name", 102, 75}, {"Last Name", 103, 75},
                               {"Account", 104, 75},       {"DOB", 105, 75},        {"Gender", 106, 75},
                               {"Phone", 107, 75},         {"Allergies", 108, 75},  {"Location", 201, 75},
                               {"Room", 202, 75},          {"Date", 203, 75},       {"Complaint", 204, 75},
                               {"Type", 205, 75},          {"Medication", 206, 75}, {"Notes", 207, 75},
                               {"Referring", 208, 75},     {"Discharge", 209, 75},  {"Assisting", 210, 75}};

// The HTML reports always exist; the text history needs its screen.
bool IsReportAvailable(int id, const IViewFrame* frame)
{
    if (id == ID_SUMMARY_VIEW_HTML || id == ID_HISTORY_VIEW_HTML) {
        return true;
    }
    // Without a frame there is nobody to ask for the screen, so the text history counts as
    // unavailable.
    if (id == ID_HISTORY_VIEW_TEXT) {
        return frame != nullptr && frame->IsViewRegistered(IDD_SUMMARYTEXT);
    }
    return false;
}

// Walks sub-menus recursively and touches only the three report ids; other entries keep the state
// they were loaded with. With textHistory false the text history is disabled even if its screen is
// registered.
void DisableUnavailable(QMenu& menu, const IViewFrame* frame, bool textHistory)
{
    const auto actions = menu.actions();
    for (QAction* action : actions) {
        if (action->menu() != nullptr) {
            DisableUnavailable(*action->menu(), frame, textHistory);
            continue;
        }
        const int id = action->data().toInt();
        if (id == ID_SUMMARY_VIEW_HTML || id == ID_HISTORY_VIEW_HTML || id == ID_HISTORY_VIEW_TEXT) {
            action->setEnabled(IsReportAvailable(id, frame) && (id != ID_HISTORY_VIEW_TEXT || textHistory));
        }
    }
}

} // namespace

// The grid is a child widget, so Qt deletes it with the view. The layout name is the key for both
// loading and saving the column setup, so two views with different names keep separate layouts.
CPatientGridView::CPatientGridView(int templateId, const QString& layoutName, QWidget* parent)
    : CBaseFormView(templateId, parent), m_layoutName(layoutName)
{
    m_grid = new CGridListCtrl(this);
}

CPatientGridView::~CPatientGridView() = default;

int CPatientGridView::AttachDataSets()
{
    // Looks in the map before creating, so a view that receives a filled map goes on with the same
    // sets and their current patient. The dynamic_cast gives null for a missing entry as well as
    // for one of another type, and both lead to a new set.
    CDataSetMap* map = GetDataSetMap();
    m_patientSet = dynamic_cast<CPatientSet*>(map->Lookup(DATASET_PATIENTS));
    if (m_patientSet == nullptr) {
        m_patientSet = static_cast<CPatientSet*>(map->Insert(DATASET_PATIENTS, std::make_unique<CPatientSet>()));
    }
    m_codeSet = dynamic_cast<CCodeSet*>(map->Lookup(DATASET_CODES));
    if (m_codeSet == nullptr) {
        m_codeSet = static_cast<CCodeSet*>(map->Insert(DATASET_CODES, std::make_unique<CCodeSet>()));
    }
    return 1;
}

void CPatientGridView::SetupCommandBar(CCommandBar& bar)
{
    bar.Clear();
    bar.InsertMenuBar(IViewFrame::IDR_MAINFRAME);
    bar.setIconSize(QSize(16, 16));
}

QString CPatientGridView::DateText(const COleDateTime& date)
{
    if (date.GetStatus() != COleDateTime::valid) {
        return QString();
    }
    // No padding is applied: 5 March 2024 becomes "3/5/2024".
    return QStringLiteral("%1/%2/%3").arg(date.GetMonth()).arg(date.GetDay()).arg(date.GetYear());
}

CPatientVisit* CPatientGridView::CurrentVisit(CPatient& patient)
{
    return patient.GetVisits().GetCurrent();
}

QString CPatientGridView::CellText(int columnId, const CPatient& patient, const CPatientVisit* visit)
{
    QString text;
    switch (columnId) {
    case 101:
        // The two-argument arg() replaces both places in one pass, so a last name that itself
        // contains "%2" is not filled in again.
        text = QStringLiteral("%1, %2").arg(patient.GetLastName(), patient.GetFirstName());
        break;
    case 102:
        text = patient.GetFirstName();
        break;
    case 103:
        text = patient.GetLastName();
        break;
    case 104:
        text = patient.GetAccount();
        break;
    case 105:
        text = DateText(patient.GetDob());
        break;
    case 106:
        // Any non-zero value reads as "M", which matches the 1 or 0 that ApplyLaunchHandOver
        // stores.
        text = patient.GetGender() != 0 ? QStringLiteral("M") : QStringLiteral("F");
        break;
    case 107:
        text = patient.GetPhone();
        break;
    case 108:
        text = patient.GetAllergies();
        break;
    default:
        // A patient without a visit has empty visit cells.
        if (visit == nullptr) {
            break;
        }
        switch (columnId) {
        case 201:
            text = visit->GetLocation();
            break;
        case 202:
            text = visit->GetRoom();
            break;
        case 203:
            text = DateText(visit->GetDoa());
            break;
        case 204:
            text = visit->GetComplaint();
            break;
        case 205:
            text = visit->GetVisitType();
            break;
        case 206:
            text = visit->GetMedication();
            break;
        case 207:
            text = visit->GetNotes();
            break;
        case 208:
            text = visit->GetReferring();
            break;
        case 209:
            text = DateText(visit->GetDischargeDate());
            break;
        case 210:
            text = visit->GetAssistant();
            break;
        default:
            break;
        }
    }
    // Cuts every column alike: a note of 300 characters shows its first 128, and shorter texts
    // pass unchanged.
    return text.left(kCellLimit);
}

// The records must exist before LoadSetup, which applies the stored layout to them, and
// RebuildColumns comes last so that it sees the result. Redrawing is off in between to avoid
// showing half-built columns.
void CPatientGridView::SetupGridColumns()
{
    CGridColumnList& columns = m_grid->GetColumns();
    columns.DeleteAll();
    int order = 0;
    for (const ColumnSpec& def : kColumns) {
        columns.Add(order++, QString::fromLatin1(def.header), QString(), 0, def.id, true, 0, 0, 0, 0, def.width);
    }
    m_grid->SetRedraw(false);
    m_grid->LoadSetup(m_layoutName);
    m_grid->SetAutoWidth(true);
    m_grid->RebuildColumns();
    m_grid->SetRedraw(true);
}

// A record's place in the list and its m_columnIndex are different things, so the records are
// searched for the visible one at index 0. If the record at list position 2 has index 0, its text
// creates the row, and the records at positions 0 and 1 are written afterwards by their own
// indexes.
void CPatientGridView::AddPatientRow(int row, CPatient& patient)
{
    const CPatientVisit* visit = CurrentVisit(patient);
    const CGridColumnList& columns = m_grid->GetColumns();
    int inserted = -1;
    // Column 0 first, so that the row exists before its other cells are set.
    for (int i = 0; i < columns.GetCount() && inserted < 0; ++i) {
        const CGridColumn* record = columns.GetAt(i);
        if (record->m_visible && record->m_columnIndex == 0) {
            inserted =
                m_grid->InsertItem(row, CellText(record->m_id, patient, visit), reinterpret_cast<quintptr>(&patient));
        }
    }
    // With no visible record at index 0 there is no row to write into, and the patient is left out
    // of the grid.
    if (inserted < 0) {
        return;
    }
    for (int i = 0; i < columns.GetCount(); ++i) {
        const CGridColumn* record = columns.GetAt(i);
        // The upper bound keeps a record whose index lies beyond the columns now built from being
        // written.
        if (record->m_visible && record->m_columnIndex > 0 && record->m_columnIndex < m_grid->GetColumnCount()) {
            // Uses the row number that InsertItem returned, which need not be the one asked for.
            m_grid->SetItemText(inserted, record->m_columnIndex, CellText(record->m_id, patient, visit));
        }
    }
}

// The item data is a bare address that owns nothing. It is good only while the patient object
// lives, so the grid has to be refilled after patients are removed or reloaded. Zero item data
// comes back as null.
CPatient* CPatientGridView::RowPatient(int row) const
{
    return reinterpret_cast<CPatient*>(m_grid->GetItemData(row));
}

// The result of SelectById is compared with the row's own object. If the id leads to a different
// object or to none, the row's object is made current directly, so later commands act on the
// patient the user picked.
CPatient* CPatientGridView::SelectRowPatient(int row)
{
    CPatient* patient = RowPatient(row);
    if (patient == nullptr || m_patientSet == nullptr) {
        return nullptr;
    }
    // Unsaved patients share the id -1: only a stored one is found by its id.
    if (!patient->IsStored() || m_patientSet->SelectById(patient->GetPatientId()) != patient) {
        m_patientSet->GetList()->SetCurrent(patient);
    }
    return patient;
}

bool CPatientGridView::HasReportTarget() const
{
    return m_grid->GetSelectedCount() > 0;
}

void CPatientGridView::ApplyLaunchHandOver()
{
    using namespace pellix::launch;
    if (LaunchDataPresent == 0 || LaunchPending == 0 || m_patientSet == nullptr) {
        return;
    }
    // Cleared before the read, so one hand-over is applied at most once, even when reading fails
    // or no patient can be added.
    LaunchPending = 0;
    // A failed read leaves the data of the last good one, which are used then.
    if (IViewFrame* frame = GetParentFrame()) {
        frame->ReadLaunchData();
    }
    const CLaunchData& data = g_launchData;
    const QString firstName = pellix::FromCodePage(data.firstName);
    const QString lastName = pellix::FromCodePage(data.lastName);
    CPatientList* list = m_patientSet->GetList();
    // The first patient with both names wins and its data stay as they are; account, gender, dates
    // and room from the launch data are used only for a new patient.
    for (const auto& patient : *list) {
        if (patient->GetFirstName().compare(firstName, Qt::CaseInsensitive) == 0 &&
            patient->GetLastName().compare(lastName, Qt::CaseInsensitive) == 0) {
            list->SetCurrent(patient.get());
            return;
        }
    }
    CPatient* patient = m_patientSet->AddNew();
    if (patient == nullptr) {
        return;
    }
    patient->SetFirstName(firstName);
    patient->SetLastName(lastName);
    patient->SetAccount(pellix::FromCodePage(data.account));
    patient->SetGender(data.male != 0 ? 1 : 0);
    patient->SetDob(COleDateTime(data.birthDate));
    patient->SetState(StateModified);
    // Room and admission date belong to the visit, so they are set only if the new patient has a
    // current one, and before SaveCurrent.
    if (CPatientVisit* visit = CurrentVisit(*patient)) {
        visit->SetRoom(pellix::FromCodePage(data.room));
        visit->SetDoa(COleDateTime(data.admissionDate));
    }
    m_patientSet->SaveCurrent();
}

void CPatientGridView::OnLaunchDataExchange()
{
    IViewFrame* frame = GetParentFrame();
    if (frame == nullptr || !frame->RunOtherProgram()) {
        return;
    }
    // Set only after the other program ran, and before the switch is posted, so that the
    // re-created view finds it in ApplyLaunchHandOver.
    pellix::launch::LaunchPending = 1;
    PostSwitchTo(0);
}

void CPatientGridView::OnGridColumnClick(const QPoint& screenPos)
{
    std::unique_ptr<QMenu> menu = pellix::ui::LoadPopupMenu(IDR_GRID_MENU, this);
    const auto actions = menu->actions();
    for (QAction* action : actions) {
        if (action->data().toInt() == ID_GRID_RESIZE_TO_FIT) {
            action->setChecked(m_grid->GetStretch());
        }
    }
    const int id = pellix::ui::PopupMenus().TrackPopupMenu(*menu, screenPos, this);
    // Zero means the menu was closed without a choice.
    if (id != 0) {
        ExecuteCommand(id);
    }
}

void CPatientGridView::OnVisibleColumns()
{
    if (pellix::ui::Dialogs().DoModalColumnSetup(this, m_grid) != IDOK) {
        return;
    }
    // The rebuild comes before FillGrid because cells are placed by column index: rows filled
    // under the old arrangement would show texts under the wrong headers. Cancelling the dialog
    // skips all of this, including the save.
    m_grid->RebuildColumns();
    m_grid->SetDirty(true);
    m_grid->SaveChangedSetup(m_layoutName);
    FillGrid();
}

void CPatientGridView::OnResizeToFit()
{
    // Marked changed, so that the choice is kept: it is saved with the layout when the screen goes.
    m_grid->SetStretch(!m_grid->GetStretch());
    m_grid->SetDirty(true);
    m_grid->RebuildColumns();
    FillGrid();
}

void CPatientGridView::hideEvent(QHideEvent* event)
{
    // Hidden by the frame's switch to another screen or by the window closing (not minimised): a
    // dragged width or "Resize to fit" is written now.
    if (!event->spontaneous()) {
        m_grid->SaveChangedSetup(m_layoutName);
    }
    CBaseFormView::hideEvent(event);
}

void CPatientGridView::OnGridContextMenu(const QPoint& screenPos)
{
    if (!HasReportTarget()) {
        return;
    }
    std::unique_ptr<QMenu> menu = pellix::ui::LoadPopupMenu(IDR_REPORT_MENU, this);
    // The first sub-menu of the resource is what pops up.
    QMenu* reports = menu.get();
    // The text history is offered only from the patient list; other templates show the entry
    // disabled.
    DisableUnavailable(*reports, GetParentFrame(), GetTemplateId() == IDD_PATIENTLIST);
    const int id = pellix::ui::PopupMenus().TrackPopupMenu(*reports, screenPos, this);
    if (id != 0) {
        ExecuteCommand(id);
    }
}

bool CPatientGridView::event(QEvent* event)
{
    if (event->type() == WM_GRIDCONTEXTMENU) {
        // A view that is being left opens no menu, but the event still counts as handled and does
        // not reach the base class.
        if (!IsLeaving()) {
            OnGridContextMenu(static_cast<CGridContextMenuEvent*>(event)->ScreenPos());
        }
        return true;
    }
    return CBaseFormView::event(event);
}

bool CPatientGridView::OnCommand(int id)
{
    switch (id) {
    case ID_GRID_VISIBLE_COLUMNS:
        OnVisibleColumns();
        return true;
    case ID_GRID_RESIZE_TO_FIT:
        OnResizeToFit();
        return true;
    default:
        return CBaseFormView::OnCommand(id);
    }
}

// The caller provides room for `count` pointers in `buttons`, and `order` holds `count` command
// ids, not positions. The array follows defs while the layout follows order: with defs 5, 9, 7 and
// order 7, 5, 9, the row shows buttons[2], buttons[0], buttons[1].
QHBoxLayout* CPatientGridView::MakeButtonRow(const ButtonSpec* defs, int count, const int* order, CIconButton** buttons)
{
    for (int i = 0; i < count; ++i) {
        auto* button = new CIconButton(this);
        button->setObjectName(QStringLiteral("ctl%1").arg(defs[i].id));
        button->setToolTip(QString::fromLatin1(defs[i].tip));
        button->setAccessibleName(QString::fromLatin1(defs[i].tip));
        if (defs[i].keys != QKeyCombination()) {
            button->SetShortcutKeys(QKeySequence(defs[i].keys));
        }
        // Copied so that the click handler holds its own id and does not depend on defs or the
        // loop counter later.
        const int id = defs[i].id;
        connect(button, &QPushButton::clicked, this, [this, id] { ExecuteCommand(id); });
        buttons[i] = button;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            if (defs[j].id == order[i]) {
                row->addWidget(buttons[j]);
            }
        }
    }
    // The stretch takes the spare width, which keeps the buttons together at the left.
    row->addStretch(1);
    return row;
}

QWidget* CPatientGridView::GetFocusControl() const
{
    return m_grid;
}

// Pairs by position, so it needs the same defs and the array MakeButtonRow filled from them, and
// must run after it.
void CPatientGridView::SetButtonFaces(const ButtonSpec* defs, int count, CIconButton** buttons)
{
    for (int i = 0; i < count; ++i) {
        buttons[i]->SetIconsFromResources(defs[i].icon, 25, 25);
        buttons[i]->SetFlatStyle(false, true);
    }
}

void CPatientGridView::SwitchTo(int templateId)
{
    if (IViewFrame* frame = GetParentFrame()) {
        frame->SendSwitchView(templateId, GetDataSetMap());
    }
}

void CPatientGridView::PostSwitchTo(int templateId)
{
    if (IViewFrame* frame = GetParentFrame()) {
        frame->PostSwitchView(templateId, GetDataSetMap());
    }
}
