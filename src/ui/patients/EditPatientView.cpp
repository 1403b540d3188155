/*
 * Shows the current patient and visit as a two-column property list and writes the edited rows
 * back to the patient, the visit, the pick lists and the visit's relations. AttachDataSets must
 * run first: it finds or creates the sets in the view's data set map. OnInitialUpdate then builds
 * the rows, fills them and keeps a copy of their texts for HasUnsavedChanges. TransferData moves
 * values between rows and objects in memory, and the patient set's SaveCurrent stores them. Saving
 * and cancelling end by sending a view switch through the frame, after which the view must not be
 * touched.
 */
#include "ui/patients/EditPatientView.h"

#include "datamodel/ClassKind.h"
#include "datamodel/EntityRel.h"
#include "datamodel/EntityRelSet.h"
#include "datamodel/KeyValue.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/MessageSink.h"
#include "platform/OleDateTime.h"
#include "ui/controls/CommandBar.h"
#include "ui/controls/PropertyListCtrl.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/InputPanel.h"
#include "ui/kit/ViewFrame.h"
#include "ui/kit/WaitCursor.h"
#include "ui/patients/VoiceRecorder.h"

#include <QKeySequence>
#include <QVBoxLayout>

#include <functional>

namespace {

enum class Field
{
    Patient,
    Visit,
};

// One row of the editor: its label, kind and pick list, and the text field it edits.
struct RowSpec
{
    // The label is Latin-1 text: SetupRows converts it with fromLatin1.
    const char* label;
    int type;
    int flags;
    // Counts from 1, as GetPickListSet expects, so that 0 is free to mean none.
    int category; // 0: no pick list
    // Handed to the Edit List dialog by way of BrowseCategory; rows that BrowseCategory refuses
    // never have it read.
    bool multiple;
};

// The position in this table is the row id: SetupRows and BrowseCategory index it with the Row
// constants, so the entries must keep the order of those constants. An entry left out at the end
// would still compile and give a row with a null label.
constexpr RowSpec kRows[CEditPatientView::RowCount] = {
    {"Last Name:", PropertyRowText, 0, 0, false},
    {"First Name:", PropertyRowText, 0, 0, false},
    {"Patient Account:", PropertyRowText, 0, 0, false},
    {"Date of birth:", PropertyRowDate, 0, 0, false},
    {"Complaint:", PropertyRowText, 0, 0, false},
    {"D.O.A.", PropertyRowDate, 0, 0, false},
    {"Discharge Date:", PropertyRowDate, 0, 0, false},
    {"Location:", PropertyRowText, 0x18, 3, false},
    {"Room #:", PropertyRowText, 0, 0, false},
    {"PCP:", PropertyRowText, 0x18, 11, false},
    {"Referring:", PropertyRowText, 0x18, 12, false},
    {"Assistant:", PropertyRowText, 0x18, 8, false},
    {"Type:", PropertyRowText, 8, 2, false},
    {"Gender:", PropertyRowText, 8, 7, false},
    {"Phone:", PropertyRowText, 0, 0, false},
    {"Allergies:", PropertyRowText, 0x20, 6, true},
    {"Medication:", PropertyRowText, 0x20, 5, true},
    {"Notes:", PropertyRowText, 0, 0, false},
};

// The rows whose "..." opens the Edit List dialog, with their category and choice kind.
bool BrowseCategory(int row, int& category, bool& multiple)
{
    // Having a category is not enough to open the dialog: Type (2) and Gender (7) have pick lists
    // but fall to the default. On false, `category` and `multiple` keep the caller's values.
    switch (row) {
    case CEditPatientView::RowLocation:
    case CEditPatientView::RowPcp:
    case CEditPatientView::RowReferring:
    case CEditPatientView::RowAssistant:
    case CEditPatientView::RowAllergies:
    case CEditPatientView::RowMedication:
        category = kRows[row].category;
        multiple = kRows[row].multiple;
        return true;
    default:
        return false;
    }
}

// These two values mark a relation as linking a pick list entry to a visit. OnPickListButton
// writes them into new relations and searches with them again, so both uses must agree.
constexpr int kRelationEntity = KindKeyValue;
constexpr int kRelationToVisit = KindPatientVisit;

} // namespace

CEditPatientView::CEditPatientView(QWidget* parent) : CBaseFormView(IDD_EDITPATIENT, parent)
{
    m_list = new CPropertyListCtrl(this);
    m_list->setObjectName(QStringLiteral("ctl%1").arg(IDC_LIST));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // With `this` as the context object, Qt drops the connection when the view is destroyed.
    connect(m_list, &CPropertyListCtrl::Browse, this, [this](int row) { OnPickListButton(row); });
}

CEditPatientView::~CEditPatientView()
{
    // A dictation of this patient ends with its view, so no half-written file is left for upload.
    CVoiceRecorder::Close();
}

CPickListSet* CEditPatientView::GetPickListSet(int category) const
{
    // Categories count from 1 and the array from 0: category 3 is in slot 2. Category 0, or one
    // above kCategoryCount, gives null instead of reading outside the array.
    return category >= 1 && category <= CPickListSet::kCategoryCount ? m_pickLists[size_t(category - 1)].get()
                                                                     : nullptr;
}

// Runs before the rows are built, because SetupRows takes the current patient and the pick lists
// from here. The map owns the patient and relation sets, so the view holds plain pointers to them,
// while the pick lists belong to the view itself.
int CEditPatientView::AttachDataSets()
{
    CDataSetMap* map = GetDataSetMap();
    // The cast gives null both for a missing set and for one of another type; either way a new set
    // is inserted below.
    m_patientSet = dynamic_cast<CPatientSet*>(map->Lookup(DATASET_PATIENTS));
    if (m_patientSet == nullptr) {
        m_patientSet = static_cast<CPatientSet*>(map->Insert(DATASET_PATIENTS, std::make_unique<CPatientSet>()));
    }
    // The pick lists are read through the patient set's data manager, so the patient set has to
    // exist by now.
    CDataManager* manager = m_patientSet->GetDataManager(QStringLiteral("CKeyValue"));
    if (manager == nullptr || FAILED(CPickListSet::LoadAll(*manager, m_pickLists))) {
        // Without stored pick lists the rows still edit their texts.
        for (int i = 0; i < CPickListSet::kCategoryCount; ++i) {
            // LoadAll may have filled some slots before it failed; those are kept, and just the
            // empty ones get an empty set.
            if (!m_pickLists[size_t(i)]) {
                m_pickLists[size_t(i)] = std::make_unique<CPickListSet>();
                // Slot 0 gets category 1, the reverse of the step in GetPickListSet.
                m_pickLists[size_t(i)]->SetCategory(i + 1);
            }
        }
    }
    m_relations = dynamic_cast<CEntityRelSet*>(map->Lookup(DATASET_ENTITYRELS));
    if (m_relations == nullptr) {
        m_relations = static_cast<CEntityRelSet*>(map->Insert(DATASET_ENTITYRELS, std::make_unique<CEntityRelSet>()));
    }
    return 1;
}

CPatient* CEditPatientView::CurrentPatient() const
{
    // The patient is looked up anew at each call, so it follows the list's selection. Null before
    // AttachDataSets or when nothing is selected; callers check for it.
    return m_patientSet != nullptr ? m_patientSet->GetList()->GetCurrent() : nullptr;
}

CPatientVisit* CEditPatientView::CurrentVisitOf(CPatient* patient) const
{
    return patient != nullptr ? patient->GetVisits().GetCurrent() : nullptr;
}

// The order matters: the rows must exist before TransferData can fill them, and the copy for
// HasUnsavedChanges is taken after filling, so that an untouched editor compares equal.
void CEditPatientView::OnInitialUpdate()
{
    CBaseFormView::OnInitialUpdate();
    SetupRows();
    TransferData(false);
    m_loadedTexts = RowTexts();
    FitColumns();
    m_list->setFocus();
}

void CEditPatientView::SetupRows()
{
    CPatient* patient = CurrentPatient();
    if (patient != nullptr) {
        // The mark is set as soon as the editor opens, so it does not tell whether the user
        // changed anything; HasUnsavedChanges compares texts for that.
        patient->SetState(StateModified);
    }
    const CPatientVisit* visit = CurrentVisitOf(patient);
    // Gives starting texts to the rows that have a pick list. The others start empty and get their
    // values from TransferData(false), which OnInitialUpdate calls next.
    auto initial = [&](int row) -> QString {
        if (patient == nullptr) {
            return QString();
        }
        switch (row) {
        case RowLocation:
            return visit != nullptr ? visit->GetLocation() : QString();
        case RowPcp:
            return patient->GetDoctor();
        case RowReferring:
            return visit != nullptr ? visit->GetReferring() : QString();
        case RowAssistant:
            return visit != nullptr ? visit->GetAssistant() : QString();
        case RowType:
            return visit != nullptr ? visit->GetVisitType() : QString();
        case RowGender:
            return patient->GetGender() != 0 ? QStringLiteral("Male") : QStringLiteral("Female");
        case RowAllergies:
            return patient->GetAllergies();
        case RowMedication:
            return visit != nullptr ? visit->GetMedication() : QString();
        default:
            return QString();
        }
    };
    m_list->SetColumnHeading(0, QStringLiteral("Patient Details"));
    m_list->SetColumnHeading(1, QString());
    m_list->SetColumnWidth(0, 45);
    m_list->SetColumnWidth(1, 120);
    for (int row = 0; row < RowCount; ++row) {
        const RowSpec& def = kRows[row];
        CPickListSet* set = def.category != 0 ? GetPickListSet(def.category) : nullptr;
        m_list->AddRow(row, QString::fromLatin1(def.label), def.type, def.flags,
                       set != nullptr ? set->GetList() : nullptr, initial(row));
    }
}

void CEditPatientView::FitColumns()
{
    m_list->SizeColumnsToContents();
    // The values take the rest of the width: there is nothing else to show beside them.
    const int rest = m_list->viewport()->width() - m_list->GetColumnWidth(0);
    // With a viewport of 240 and a label column of 80, 160 is left: a value column of 120 grows to
    // 160, but one of 200 keeps its width, so that long values are not cut.
    if (rest > m_list->GetColumnWidth(1)) {
        m_list->SetColumnWidth(1, rest);
    }
}

void CEditPatientView::resizeEvent(QResizeEvent* event)
{
    CBaseFormView::resizeEvent(event);
    // A resize can arrive before OnInitialUpdate has added the rows; there is nothing to fit then.
    if (m_list->GetRowCount() > 0) {
        FitColumns();
    }
}

// Copies between rows and objects: false fills the rows, true reads them back. Both directions use
// one table of getter and setter pairs, so a text field added there is loaded and saved alike.
// Without a visit, the visit's rows are left alone. Nothing is stored here; that takes
// SaveCurrent.
void CEditPatientView::TransferData(bool save)
{
    CPatient* patient = CurrentPatient();
    if (patient == nullptr) {
        return;
    }
    patient->SetState(StateModified);
    CPatientVisit* visit = CurrentVisitOf(patient);
    struct TextField
    {
        int row;
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };
    // The lambdas hold references to the local `patient` and `visit`, so the table must not
    // outlive this call.
    std::vector<TextField> texts = {
        {RowLastName, [&] { return patient->GetLastName(); }, [&](const QString& t) { patient->SetLastName(t); }},
        {RowFirstName, [&] { return patient->GetFirstName(); }, [&](const QString& t) { patient->SetFirstName(t); }},
        {RowAccount, [&] { return patient->GetAccount(); }, [&](const QString& t) { patient->SetAccount(t); }},
        {RowPcp, [&] { return patient->GetDoctor(); }, [&](const QString& t) { patient->SetDoctor(t); }},
        {RowPhone, [&] { return patient->GetPhone(); }, [&](const QString& t) { patient->SetPhone(t); }},
        {RowAllergies, [&] { return patient->GetAllergies(); }, [&](const QString& t) { patient->SetAllergies(t); }},
    };
    // The visit's lambdas dereference `visit` unchecked, so they join the table only when there is
    // one.
    if (visit != nullptr) {
        const std::vector<TextField> visitTexts = {
            {RowComplaint, [&] { return visit->GetComplaint(); }, [&](const QString& t) { visit->SetComplaint(t); }},
            {RowLocation, [&] { return visit->GetLocation(); }, [&](const QString& t) { visit->SetLocation(t); }},
            {RowRoom, [&] { return visit->GetRoom(); }, [&](const QString& t) { visit->SetRoom(t); }},
            {RowReferring, [&] { return visit->GetReferring(); }, [&](const QString& t) { visit->SetReferring(t); }},
            {RowAssistant, [&] { return visit->GetAssistant(); }, [&](const QString& t) { visit->SetAssistant(t); }},
            {RowType, [&] { return visit->GetVisitType(); }, [&](const QString& t) { visit->SetVisitType(t); }},
            {RowMedication, [&] { return visit->GetMedication(); }, [&](const QString& t) { visit->SetMedication(t); }},
            {RowNotes, [&] { return visit->GetNotes(); }, [&](const QString& t) { visit->SetNotes(t); }},
        };
        texts.insert(texts.end(), visitTexts.begin(), visitTexts.end());
    }

    if (!save) {
        for (const TextField& field : texts) {
            m_list->SetRowText(field.row, field.get());
        }
        // Dates pass as date values through their own calls, which is why they are not in the text
        // table.
        m_list->SetRowDate(RowDob, patient->GetDob());
        if (visit != nullptr) {
            m_list->SetRowDate(RowDoa, visit->GetDoa());
            m_list->SetRowDate(RowDischarge, visit->GetDischargeDate());
        }
        m_list->SetRowText(RowGender, patient->GetGender() != 0 ? QStringLiteral("male") : QStringLiteral("female"));
        return;
    }
    // An open editor hands its text to its cell first.
    m_list->EndEdit();
    for (const TextField& field : texts) {
        field.set(m_list->GetRowText(field.row));
    }
    patient->SetDob(m_list->GetRowDate(RowDob));
    if (visit != nullptr) {
        visit->SetDoa(m_list->GetRowDate(RowDoa));
        visit->SetDischargeDate(m_list->GetRowDate(RowDischarge));
    }
    // The patient keeps a number where the row shows a word. The comparison ignores case, so
    // "Male" and "male" both give 1; any other text gives 0.
    patient->SetGender(m_list->GetRowText(RowGender).compare(QStringLiteral("male"), Qt::CaseInsensitive) == 0 ? 1 : 0);
}

// Checks the patient object, not the rows, so TransferData(true) must come first. It does not stop
// at the first gap: a missing last name and a missing account give two messages, one after the
// other.
bool CEditPatientView::ValidatePatient(const CPatient& patient)
{
    bool valid = true;
    // The table holds pointers to the patient's own strings, so the patient must stay alive and
    // unchanged while it is in use.
    const std::pair<const QString*, const char*> checks[] = {
        {&patient.GetLastName(), "Last Name required"},
        {&patient.GetFirstName(), "First Name required"},
        {&patient.GetAccount(), "Patient Account required"},
    };
    for (const auto& [text, message] : checks) {
        if (text->isEmpty()) {
            pellix::ShowMessage(QString::fromLatin1(message), QStringLiteral("Tip"), MB_OK);
            valid = false;
        }
    }
    return valid;
}

void CEditPatientView::SetupCommandBar(CCommandBar& bar)
{
    bar.Clear();
    // The ids, tips and shortcuts are parallel lists: the third of each belongs to dictation, with
    // Alt+D. A button added or moved has to change in all three.
    bar.InsertToolbar(kToolbar, {ID_SAVE_BACK, ID_SAVE_CHARGES, ID_DICTATION, ID_CANCEL},
                      {QStringLiteral("Switch back to patient list"), QStringLiteral("Enter Charges for this patient"),
                       QStringLiteral("Start Dictation"), QStringLiteral("Cancel changes")},
                      [this](int id) {
                          // Going through the frame gives the command its usual route, which
                          // starts at the current view. A view without a frame runs it directly.
                          if (IViewFrame* frame = GetParentFrame()) {
                              frame->ExecuteCommand(id);
                          } else {
                              ExecuteCommand(id);
                          }
                      },
                      {QKeySequence(Qt::ALT | Qt::Key_B), QKeySequence(Qt::ALT | Qt::Key_C),
                       QKeySequence(Qt::ALT | Qt::Key_D), QKeySequence(Qt::ALT | Qt::Key_X)});
    bar.InsertMenuBar(IViewFrame::IDR_MAINFRAME);
}

QWidget* CEditPatientView::GetFocusControl() const
{
    return m_list;
}

bool CEditPatientView::OnUpdateCommand(int id, bool& enabled)
{
    switch (id) {
    case ID_SAVE_BACK:
    case ID_SAVE_CHARGES:
    case ID_DICTATION:
    case ID_CANCEL:
        // These buttons stay enabled even without a current patient; the handlers test for one
        // themselves.
        enabled = true;
        return true;
    default:
        return CBaseFormView::OnUpdateCommand(id, enabled);
    }
}

bool CEditPatientView::OnCommand(int id)
{
    switch (id) {
    case ID_SAVE_BACK:
        // The view may already have been switched away when OnSave or OnCancel returns, so no
        // member is used after these calls.
        OnSave(IDD_PATIENTLIST);
        return true;
    case ID_SAVE_CHARGES:
        OnSave(IDD_CODES);
        return true;
    case ID_DICTATION:
        OnDictation();
        return true;
    case ID_CANCEL:
        OnCancel();
        return true;
    default:
        return CBaseFormView::OnCommand(id);
    }
}

// One text per row in row order, so that two results can be compared as whole lists.
QStringList CEditPatientView::RowTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_list->GetRowCount(); ++row) {
        texts << m_list->GetRowText(row);
    }
    return texts;
}

bool CEditPatientView::HasUnsavedChanges()
{
    const CPatient* patient = CurrentPatient();
    if (patient == nullptr) {
        return false;
    }
    // Text still in an open cell editor is not in its row yet and would be missed by the
    // comparison.
    m_list->EndEdit();
    // A patient never stored counts as unsaved even with nothing typed. For a stored one, a text
    // changed and then typed back the same counts as no change.
    return !patient->IsStored() || RowTexts() != m_loadedTexts;
}

// True means that synchronizing may go on: nothing to save, saved, or the user chose No. False
// means stop: the user cancelled, or the check or the save failed.
bool CEditPatientView::SaveBeforeSynchronize()
{
    CPatient* patient = CurrentPatient();
    if (patient == nullptr || !HasUnsavedChanges()) {
        return true;
    }
    // The outer trim removes the space left by a missing half: "Ann" without a last name gives
    // "Ann", and two empty names give an empty text, replaced below by "the new patient". Passing
    // both names to one arg() call keeps a "%2" typed in the first name from being taken as a
    // place marker.
    const QString name = QStringLiteral("%1 %2")
                             .arg(m_list->GetRowText(RowFirstName).trimmed(), m_list->GetRowText(RowLastName).trimmed())
                             .trimmed();
    const int answer = pellix::ShowMessage(QStringLiteral("Save the changes to %1 before synchronizing?")
                                               .arg(name.isEmpty() ? QStringLiteral("the new patient") : name),
                                           QStringLiteral("Please confirm."), MB_YESNOCANCEL | MB_ICONQUESTION);
    // No leaves the typed texts in the rows, without copying them to the patient.
    if (answer == IDNO) {
        return true;
    }
    if (answer != IDYES) {
        return false;
    }
    // The editor's own save: the same checks and messages; on failure the editor stays.
    TransferData(true);
    // The save runs only when the check has passed; SaveCurrent gives 0 on failure.
    return ValidatePatient(*patient) && m_patientSet->SaveCurrent() != 0;
}

void CEditPatientView::OnSave(int nextView)
{
    CPatient* patient = CurrentPatient();
    if (patient == nullptr) {
        return;
    }
    // The rows are copied before the check because ValidatePatient reads the patient. If the check
    // or the save fails, the editor stays open with the patient object already holding the new
    // values.
    TransferData(true);
    if (!ValidatePatient(*patient) || m_patientSet->SaveCurrent() == 0) {
        return;
    }
    pellix::ui::ShowInputPanel(false);
    if (IViewFrame* frame = GetParentFrame()) {
        // Handing on the view's own map lets the next view work on the same sets and current
        // patient. This must stay the last step, since the switch runs at once.
        frame->SendSwitchView(nextView, GetDataSetMap());
    }
}

void CEditPatientView::OnCancel()
{
    if (pellix::ShowMessage(QStringLiteral("Are you sure you want to cancel your changes?"),
                            QStringLiteral("Please confirm."), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    CPatient* patient = CurrentPatient();
    // A new patient exists just in the list and would remain there as an unsaved entry; a stored
    // one stays in it.
    if (patient != nullptr && !patient->IsStored()) {
        CPatientList* list = m_patientSet->GetList();
        // The selection is cleared before the removal, so that the list does not keep a removed
        // patient as its current one.
        list->SetCurrent(nullptr);
        list->Remove(patient);
    }
    pellix::ui::ShowInputPanel(false);
    if (IViewFrame* frame = GetParentFrame()) {
        frame->SendSwitchView(IDD_PATIENTLIST, GetDataSetMap());
    }
}

void CEditPatientView::OnDictation()
{
    CPatient* patient = CurrentPatient();
    if (patient == nullptr) {
        return;
    }
    patient->SetState(StateModified);
    // The command is a toggle: with a recorder open it closes it. This comes before the account
    // check, so a running dictation can be ended even after the account field was emptied.
    if (CVoiceRecorder::Current() != nullptr) {
        CVoiceRecorder::Close();
        return;
    }
    // The file is named after the account as typed: a patient not yet saved has none stored, and
    // every such patient would record into the one file of the empty account.
    m_list->EndEdit();
    const QString account = m_list->GetRowText(RowAccount);
    if (account.trimmed().isEmpty()) {
        pellix::ShowMessage(QStringLiteral("Type the patient's account before dictating: the dictation is kept "
                                           "under the account."),
                            QStringLiteral("Tip"), MB_OK);
        return;
    }
    // The vertical position is counted from the bottom edge: a view 320 high gives 268.
    CVoiceRecorder::Toggle(this, QPoint(48, height() - 52), account);
}

// Lets the user choose entries for one row, then brings the visit's relations into line with the
// choice. During this, an entry's id serves as its selection mark: 1 chosen, 0 not chosen.
// Cancelling the dialog returns before anything is saved.
void CEditPatientView::OnPickListButton(int row)
{
    int category = 0;
    bool multiple = false;
    if (row < 0) {
        pellix::ShowMessage(QStringLiteral("No Row Selected When PickList pressed.\n"), QStringLiteral("Pellix"),
                            MB_OK);
        return;
    }
    if (!BrowseCategory(row, category, multiple)) {
        return;
    }
    CPickListSet* set = GetPickListSet(category);
    if (set == nullptr) {
        return;
    }
    CKeyValueList* entries = set->GetList();
    // An empty set may be one that AttachDataSets made after a failed load, so reading is tried
    // once more here.
    if (entries->IsEmpty()) {
        set->Reload();
    }
    CPatient* patient = CurrentPatient();
    CPatientVisit* visit = CurrentVisitOf(patient);
    if (patient == nullptr || visit == nullptr) {
        return;
    }
    patient->SetState(StateModified);
    // Relations are found by the visit's keys, so there are none to load for a patient not yet
    // stored.
    if (patient->IsStored()) {
        m_relations->LoadForVisit(*visit, kRelationEntity);
        CEntityRelList* relations = m_relations->GetList();
        // Runs backwards because RemoveAt moves later items down: removing item 2 of 4 puts item 3
        // in its place, and that one has been handled already.
        for (int i = relations->GetCount() - 1; i >= 0; --i) {
            const CEntityRel* relation = relations->GetAt(i);
            // Key1 holds the category and Key2 the entry's key. Relations of other categories
            // belong to other rows and stay as they are.
            if (relation->GetKey1() != category) {
                continue;
            }
            bool found = false;
            for (const auto& entry : *entries) {
                if (entry->GetCategory() == relation->GetKey1() && entry->GetKey() == relation->GetKey2()) {
                    entry->SetId(1);
                    found = true;
                    break;
                }
            }
            // A relation to an entry deleted since names nothing: it is not kept or written back.
            if (!found) {
                relations->RemoveAt(i);
            }
        }
    }
    set->SetCategory(category);
    QString result;
    if (pellix::ui::Dialogs().DoModalEditList(this, *set, multiple, result) != IDOK) {
        return;
    }
    CWaitCursor wait;
    // Saving a new patient now gives the visit its keys for the relations below. If the check or
    // the save fails, the relations are skipped, but the chosen text still reaches the row.
    if (!patient->IsStored()) {
        TransferData(true);
        if (ValidatePatient(*patient)) {
            m_patientSet->SaveCurrent();
        }
    }
    // The pick list entries are saved before the loop below copies their keys into relations.
    set->SaveAll();
    // Relations need the visit's keys: a patient still not stored gets them with its first save.
    if (patient->IsStored()) {
        for (const auto& entry : *entries) {
            if (entry->GetCategory() != category) {
                continue;
            }
            const CEntityRel* found =
                m_relations->FindAndSelect(kRelationEntity, kRelationToVisit, category, entry->GetKey(),
                                           visit->GetVisitPatientId(), visit->GetVisitId());
            // FindAndSelect also makes the relation it finds the current one, and DeleteCurrent
            // acts on that, so no other call on the set may come between them. A relation no
            // longer chosen is deleted, and a choice without a relation gets one: entry 7 chosen
            // for Allergies is added with Key1 6 and Key2 7. Where both agree, nothing changes.
            if (found != nullptr && entry->GetId() == 0) {
                m_relations->DeleteCurrent();
            } else if (found == nullptr && entry->GetId() == 1) {
                CEntityRel* relation = m_relations->AddNew();
                relation->SetEntityType(kRelationEntity);
                relation->SetRelationType(kRelationToVisit);
                relation->SetKey1(category);
                relation->SetKey2(entry->GetKey());
                relation->SetInt1(visit->GetVisitPatientId());
                relation->SetInt2(visit->GetVisitId());
            }
        }
        m_relations->SaveAll();
    }
    // The chosen text goes to the row alone; the patient or visit receives it with the next
    // TransferData(true).
    m_list->SetRowPickList(row, entries, result);
}
