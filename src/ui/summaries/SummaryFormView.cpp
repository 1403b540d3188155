/*
 * Gives the summary screens their shared base: access to the patient and code sets, the command
 * bar, and the commands for going back and saving. AttachDataSets finds or creates the sets in the
 * view's map, and the current patient and visit are then read through them on each call. Bar
 * buttons and the export menu run ExecuteCommand. OnUpdateCommand and OnCommand accept the same
 * two commands under the same conditions and leave the rest to the base class.
 */
#include "ui/summaries/SummaryFormView.h"

#include "datamodel/CodeSet.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "ui/controls/CommandBar.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/ViewFrame.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

CSummaryFormView::CSummaryFormView(int templateId, int backCommand, QWidget* parent)
    : CBaseFormView(templateId, parent), m_backCommand(backCommand)
{
}

CSummaryFormView::~CSummaryFormView()
{
    // The menu is created without a parent, so nothing else deletes it; it is null if no bar with
    // export was set up.
    delete m_exportMenu;
}

int CSummaryFormView::AttachDataSets()
{
    CDataSetMap* map = GetDataSetMap();
    // A key that holds a set of another kind leaves the view without it: it then shows nothing.
    if (map->Lookup(DATASET_PATIENTS) == nullptr) {
        // Created just when missing: a set already in the map stays, with the current patient
        // chosen in it.
        map->Insert(DATASET_PATIENTS, std::make_unique<CPatientSet>());
    }
    if (map->Lookup(DATASET_CODES) == nullptr) {
        map->Insert(DATASET_CODES, std::make_unique<CCodeSet>());
    }
    // The map keeps ownership; these are plain pointers into it, and the cast gives null for a set
    // of another kind.
    m_patientSet = dynamic_cast<CPatientSet*>(map->Lookup(DATASET_PATIENTS));
    m_codeSet = dynamic_cast<CCodeSet*>(map->Lookup(DATASET_CODES));
    return 1;
}

CPatient* CSummaryFormView::CurrentPatient() const
{
    // Null without a patient set as well as without a current patient, so callers need one check
    // for both.
    return m_patientSet != nullptr ? m_patientSet->GetList()->GetCurrent() : nullptr;
}

CPatientVisit* CSummaryFormView::CurrentVisit() const
{
    CPatient* patient = CurrentPatient();
    return patient != nullptr ? patient->GetVisits().GetCurrent() : nullptr;
}

void CSummaryFormView::MarkShownModified() const
{
    // The visit is marked just when there is one; a patient without a current visit is still
    // marked.
    if (CPatient* patient = CurrentPatient()) {
        patient->SetState(StateModified);
        if (CPatientVisit* visit = patient->GetVisits().GetCurrent()) {
            visit->SetState(StateModified);
        }
    }
}

bool CSummaryFormView::SetupSummaryBar(CCommandBar& bar, int toolbarId, bool withExport, bool exportEnabled)
{
    // Emptied first, so that setting up the same bar again does not double its buttons.
    bar.Clear();
    const bool buttons = bar.InsertToolbar(toolbarId, {m_backCommand}, {QStringLiteral("Switch back to patient list")},
                                           [this](int id) { ExecuteCommand(id); }, {QKeySequence(Qt::ALT | Qt::Key_B)});
    // Without the toolbar no export menu is added either.
    if (!buttons) {
        return false;
    }
    if (withExport) {
        // Built on the first call and reused later, so the action is connected once and Save as...
        // does not run twice.
        if (m_exportMenu == nullptr) {
            // Owned by the view, not the bar: it goes when the screen does.
            m_exportMenu = new QMenu(QStringLiteral("Export"));
            m_exportMenu->setObjectName(QStringLiteral("exportMenu"));
            QAction* saveAs = m_exportMenu->addAction(QStringLiteral("Save as..."));
            saveAs->setData(ID_FILE_SAVE_AS);
            connect(saveAs, &QAction::triggered, this, [this] { ExecuteCommand(ID_FILE_SAVE_AS); });
        }
        // Set on each call, as the reused menu may carry the state of an earlier one.
        m_exportMenu->setEnabled(exportEnabled);
        bar.addAction(m_exportMenu->menuAction());
        if (auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(m_exportMenu->menuAction()))) {
            // A click anywhere on the button opens the menu at once.
            button->setPopupMode(QToolButton::InstantPopup);
        }
    }
    bar.setIconSize(QSize(16, 16));
    return true;
}

bool CSummaryFormView::OnUpdateCommand(int id, bool& enabled)
{
    // A back command of 0 means the view has none, so id 0 must not match it. The tests here have
    // to agree with those in OnCommand, or an enabled command would do nothing.
    if ((id == m_backCommand && id != 0) || (id == ID_FILE_SAVE_AS && CanSaveAs())) {
        enabled = true;
        return true;
    }
    return CBaseFormView::OnUpdateCommand(id, enabled);
}

bool CSummaryFormView::OnCommand(int id)
{
    if (id == m_backCommand && id != 0) {
        SwitchToPatientList();
        return true;
    }
    // When saving is not possible the command falls through to the base class.
    if (id == ID_FILE_SAVE_AS && CanSaveAs()) {
        OnSaveAs();
        return true;
    }
    return CBaseFormView::OnCommand(id);
}

void CSummaryFormView::SwitchToPatientList()
{
    if (IViewFrame* frame = GetParentFrame()) {
        // The list view gets this view's own map, so it goes on with the same sets and the same
        // current patient. Without a frame nothing happens.
        frame->SendSwitchView(IDD_PATIENTLIST, GetDataSetMap());
    }
}
