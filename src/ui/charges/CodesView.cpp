/*
 * Shows the current patient in a one-row grid and the charges of the current visit in a tree,
 * grouped by procedure date, with modifier and diagnoses as details below each charge. Tree items
 * carry raw pointers to charges owned by the visit, so the tree has to follow every change to that
 * list. Adding a charge only stores the date and browse kind in the code set and switches screens,
 * while deleting and repeating change the visit here and go through the patient set.
 * OnInitialUpdate must run first, since it loads the code lists and sets the patient the commands
 * work on.
 */
#include "ui/charges/CodesView.h"

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeSet.h"
#include "datamodel/DataManager.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/MessageSink.h"
#include "platform/OleDateTime.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/InputPanel.h"
#include "ui/kit/LaunchData.h"
#include "ui/kit/PopupMenuFactory.h"
#include "ui/kit/WaitCursor.h"
#include "ui/reports/ReportFile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace {

using ButtonSpec = CPatientGridView::ButtonSpec;

// In field order.
constexpr ButtonSpec kButtons[] = {
    {CCodesView::IDC_ADD_CPT, 329, "Add a CPT charge", Qt::ALT | Qt::Key_C},
    {CCodesView::IDC_ADD_EM, 330, "Add an E/M charge", Qt::ALT | Qt::Key_M},
    {CCodesView::IDC_BACK, 321, "Back to the patient list", Qt::ALT | Qt::Key_B},
    {CCodesView::IDC_DELETE, 326, "Delete the selected charge", QKeyCombination(Qt::Key_Delete)},
    {CCodesView::IDC_LAUNCH, 350, "Start the patient data program", Qt::ALT | Qt::Key_L},
    {CCodesView::IDC_REPEAT, 391, "Repeat the last charge", Qt::ALT | Qt::Key_R}};

// Left to right along the bottom, as the screen shows them.
constexpr int kButtonOrder[] = {CCodesView::IDC_ADD_CPT, CCodesView::IDC_ADD_EM, CCodesView::IDC_DELETE,
                                CCodesView::IDC_REPEAT,  CCodesView::IDC_BACK,   CCodesView::IDC_LAUNCH};

QString Trimmed(const QString& text)
{
    return text.trimmed();
}

// The table a charge's procedure code comes from: 1 codes, 2 CPT favourites, 3 E/M codes.
int KindOfSource(int source)
{
    switch (source) {
    case 2:
        return KindFavoriteCPT;
    case 3:
        return KindEMCode;
    default:
        return KindCode;
    }
}

// The inverse of KindOfSource for the three procedure tables. Any other kind counts as the plain
// code table.
int SourceOfKind(int kind)
{
    switch (kind) {
    case KindFavoriteCPT:
        return ChargeSourceCptFavorite;
    case KindEMCode:
        return ChargeSourceEMCode;
    default:
        return ChargeSourceCode;
    }
}

// Finds a code again by its texts in the first of the kinds that has it; copies it into `target`
// and gives that kind, or 0 when none has it.
int Refind(CCodeSet& set, CCode& target, const QList<int>& kinds)
{
    for (int kind : kinds) {
        if (const CCodeSet::CodePtr found = set.FindCodeByText(target.GetString1(), target.GetString2(), kind)) {
            // The whole entry is overwritten, id included, so the caller can read the present id
            // from `target` afterwards. When nothing is found, `target` keeps its old contents.
            target = *found;
            return kind;
        }
    }
    return 0;
}

// Where a previous procedure is looked for: the table of its charge's source first, then the
// others in the order codes, favourite CPT, E/M. A charge rebuilt from the stored history has no
// source, and a code may have moved since (favourites are replaced by every synchronisation).
QList<int> ProcedureKinds(int source)
{
    QList<int> kinds = {KindCode, KindFavoriteCPT, KindEMCode};
    if (source == ChargeSourceCode || source == ChargeSourceCptFavorite || source == ChargeSourceEMCode) {
        // The source's own table moves to the front and the others keep their order:
        // ChargeSourceEMCode gives KindEMCode, KindCode, KindFavoriteCPT. The order matters
        // because Refind stops at the first table with matching texts.
        kinds.removeOne(KindOfSource(source));
        kinds.prepend(KindOfSource(source));
    }
    return kinds;
}

} // namespace

CCodesView::CCodesView(QWidget* parent)
    : CPatientGridView(IDD_CODES, QStringLiteral("PATIENT_CHARGES_VISIT_GRID"), parent)
{
    m_grid->setObjectName(QStringLiteral("ctl%1").arg(IDC_GRID));
    m_grid->SetSingleSelection(true);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("ctl%1").arg(IDC_TREE));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setColumnCount(1);

    QHBoxLayout* buttons = MakeButtonRow(kButtons, 6, kButtonOrder, m_buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_grid);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    // While FillVisitGrid rebuilds the row, its changes are ignored here; it fills the tree itself
    // once the row is complete.
    connect(m_grid, &CGridListCtrl::ItemChanged, this, [this] {
        if (!m_fillingGrid) {
            FillChargeTree();
        }
    });
    connect(m_grid, &CGridListCtrl::ColumnClicked, this,
            [this](int, const QPoint& screenPos) { OnGridColumnClick(screenPos); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // Return opens or closes the item's details, as a double tap does.
    m_tree->installEventFilter(this);
}

QWidget* CCodesView::GetFocusControl() const
{
    return m_tree;
}

bool CCodesView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (QTreeWidgetItem* item = m_tree->currentItem(); item != nullptr && item->childCount() > 0) {
                item->setExpanded(!item->isExpanded());
            }
            // The key is consumed even when the item has no details to open. With a modifier held,
            // it goes on to the base class.
            return true;
        }
    }
    return CPatientGridView::eventFilter(watched, event);
}

CCodesView::~CCodesView() = default;

CIconButton* CCodesView::GetButton(int id) const
{
    // The position in kButtons is also the index into m_buttons, whatever the order on the screen.
    // UpdateButtons uses the result without a null test, so each id it asks for must be in that
    // table.
    for (int i = 0; i < 6; ++i) {
        if (kButtons[i].id == id) {
            return m_buttons[i];
        }
    }
    return nullptr;
}

CCharge* CCodesView::ItemCharge(const QTreeWidgetItem* item)
{
    // Date headings and detail rows carry no pointer and give null, which is how the delete
    // command tells them from charges. A pointer is good only while the visit still owns the
    // charge.
    return item != nullptr ? reinterpret_cast<CCharge*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

CPatientVisit* CCodesView::CurrentPatientVisit() const
{
    // Null without a patient as well as without a current visit, so a caller that has tested the
    // visit may also use m_patient.
    return m_patient != nullptr ? CurrentVisit(*m_patient) : nullptr;
}

void CCodesView::OnInitialUpdate()
{
    pellix::ui::ShowInputPanel(false);
    CPatientGridView::OnInitialUpdate();
    {
        CWaitCursor wait;
        // The lists are loaded before the maps are fetched below and before any charge's codes are
        // resolved.
        m_codeSet->EnsureListsLoaded();
    }
    m_codes = m_codeSet->GetMap(KindCode);
    m_modifiers = m_codeSet->GetMap(KindModifier);
    m_emCodes = m_codeSet->GetMap(KindEMCode);
    m_favoriteIcd = m_codeSet->GetMap(KindFavoriteICD);
    m_favoriteCpt = m_codeSet->GetMap(KindFavoriteCPT);
    for (CCodeMap* map : {m_modifiers, m_emCodes, m_favoriteIcd, m_favoriteCpt}) {
        if (map != nullptr) {
            map->SetCurrent(nullptr);
        }
    }

    using namespace pellix::launch;
    if (LaunchDataPresent != 0 && LaunchPending != 0) {
        // Started for a patient: the list is read again so that a stored patient is found.
        CWaitCursor wait;
        m_patientSet->ReloadAll();
    }
    ApplyLaunchHandOver();
    // Read after the reload and the hand-over, so that m_patient is the list's current patient as
    // those steps leave it. A pointer taken before ReloadAll would not reflect them.
    m_patient = m_patientSet->GetList()->GetCurrent();
    if (m_patient != nullptr) {
        m_patient->SetState(StateModified);
        CWaitCursor wait;
        if (CPatientVisit* visit = CurrentPatientVisit()) {
            visit->SetState(StateModified);
            // Charges hold ids; the tree and the reports need the code texts, so the codes are
            // resolved before either is produced.
            m_codeSet->ResolveChargeCodes(visit->GetCharges());
        }
        if (m_codes != nullptr) {
            m_codes->SetCurrent(nullptr);
        }
    }

    SetButtonFaces(kButtons, 6, m_buttons);
    SetupGridColumns();
    m_grid->FitColumns();
    m_grid->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    FillVisitGrid();
}

void CCodesView::FillVisitGrid()
{
    // Set for the whole rebuild, so the tree is filled once at the end and not for each change to
    // the grid. Without a patient the grid stays empty, and FillChargeTree still runs to clear the
    // tree and update the buttons.
    m_fillingGrid = true;
    m_grid->SetRedraw(false);
    m_grid->DeleteAllItems();
    if (m_patient != nullptr) {
        m_patient->SetState(StateModified);
        AddPatientRow(0, *m_patient);
    }
    m_grid->FitColumns();
    m_grid->SetRedraw(true);
    // One row, a little higher than a row, so that its header and row show without a scroll bar.
    m_grid->setFixedHeight(m_grid->header()->sizeHint().height() + m_grid->sizeHintForRow(0) +
                           2 * m_grid->frameWidth() + m_grid->horizontalScrollBar()->sizeHint().height() + 2);
    m_fillingGrid = false;
    FillChargeTree();
}

QString CCodesView::ChargeText(const CCharge& charge)
{
    const CCodeSet::CodePtr& code = charge.GetCptCode();
    const CCodeSet::CodePtr& modifier = charge.GetModCode();
    // With code "99213", modifier "25" and text "Office visit" the result is "99213 (25) Office
    // visit"; without a modifier the middle is a single space. With an unresolved code of id 17
    // and no modifier it reads "Code 17 (not in the code set)".
    const QString middle =
        modifier ? QStringLiteral(" (%1) ").arg(Trimmed(modifier->GetString1())) : QStringLiteral(" ");
    if (!code) {
        // The code set no longer holds the procedure: show its id rather than nothing.
        return QStringLiteral("Code %1%2(not in the code set)").arg(charge.GetCptId()).arg(middle);
    }
    // The outer trim removes the joining space when the code's first or second text is empty.
    return Trimmed(Trimmed(code->GetString1()) + middle + Trimmed(code->GetString2()));
}

void CCodesView::FillChargeTree()
{
    m_tree->setUpdatesEnabled(false);
    // Clearing deletes all items, so no item pointer taken before this call may be used after it.
    // The selection is lost too, which hides the delete button until a charge is chosen again.
    m_tree->clear();
    CPatient* patient = m_patientSet->GetList()->GetCurrent();
    CPatientVisit* visit = patient != nullptr ? CurrentVisit(*patient) : nullptr;
    if (patient != nullptr && visit != nullptr) {
        patient->SetState(StateModified);
        visit->SetState(StateModified);
        std::map<long long, QTreeWidgetItem*> roots;
        for (const auto& owned : visit->GetCharges()) {
            CCharge& charge = *owned;
            // An id of -1 means the charge has no modifier. Any other id without a resolved
            // modifier is looked up here, before ChargeText and the detail row need it.
            if (!charge.GetModCode() && charge.GetModId() != -1) {
                charge.SetModCode(m_codeSet->FindModifier(charge.GetModId()));
            }
            // The whole part of the number is the day and the fraction the time, so charges at
            // 45000.25 and 45000.75 share the heading for 45000.
            const long long day = static_cast<long long>(std::trunc(charge.GetProcDate().GetDayNumber()));
            // A reference into the map: a new day starts as null, and the item assigned below is
            // kept for the day's later charges. Headings stand in the order in which their days
            // first occur among the charges, since the map only finds them and does not sort the
            // tree.
            QTreeWidgetItem*& root = roots[day];
            if (root == nullptr) {
                const QDate date = COleDateTime(double(day)).ToQDateTime().date();
                root = new QTreeWidgetItem(
                    m_tree, QStringList{QStringLiteral("Procedure Date: %1")
                                            .arg(QLocale::system().toString(date, QLocale::ShortFormat))});
            }
            auto* item = new QTreeWidgetItem(root, QStringList{ChargeText(charge)});
            // The item stores the charge's address and does not own it. The charge must therefore
            // stay at this address in the visit until the item is deleted or the tree is rebuilt.
            item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&charge)));
            if (const CCodeSet::CodePtr& modifier = charge.GetModCode()) {
                new QTreeWidgetItem(item, QStringList{Trimmed(modifier->GetString2())});
            }
            // Each of the four diagnosis slots is tested on its own, so an empty slot between two
            // filled ones leaves no gap in the tree.
            for (int slot = 0; slot < 4; ++slot) {
                if (const CCodeSet::CodePtr icd = charge.GetIcdCode(slot)) {
                    new QTreeWidgetItem(
                        item, QStringList{Trimmed(Trimmed(icd->GetString1()) + u' ' + Trimmed(icd->GetString2()))});
                }
            }
            root->setExpanded(true);
        }
    }
    m_tree->setUpdatesEnabled(true);
    UpdateButtons();
}

void CCodesView::UpdateButtons()
{
    // The buttons for adding a charge need both a patient and a visit to put it in. Delete depends
    // on the selected row and launch on the hand-over data, so this runs after each change of the
    // tree or its current item.
    const bool hasPatient = m_patient != nullptr && CurrentPatientVisit() != nullptr;
    GetButton(IDC_ADD_CPT)->setVisible(hasPatient);
    GetButton(IDC_ADD_EM)->setVisible(hasPatient);
    GetButton(IDC_BACK)->setVisible(true);
    GetButton(IDC_DELETE)->setVisible(ItemCharge(m_tree->currentItem()) != nullptr);
    GetButton(IDC_LAUNCH)->setVisible(pellix::launch::LaunchDataPresent != 0);
    // Offered only when there is a charge to repeat; the charge itself is made when the button is pressed.
    bool repeat = false;
    if (hasPatient && m_patient->HasChargeHistory()) {
        repeat = m_patient->HasLastChargeTemplate();
    }
    GetButton(IDC_REPEAT)->setVisible(repeat);
}

bool CCodesView::HasReportTarget() const
{
    return m_grid->GetItemCount() > 0 && m_grid->GetSelectedCount() > 0;
}

bool CCodesView::OnCommand(int id)
{
    switch (id) {
    case IDC_BACK:
        SwitchTo(IDD_PATIENTLIST);
        return true;
    case IDC_ADD_CPT:
        OnAddCharge(KindCategory);
        return true;
    case IDC_ADD_EM:
        OnAddCharge(KindEMCode);
        return true;
    case IDC_DELETE:
        OnDeleteCharge();
        return true;
    case IDC_LAUNCH:
        OnLaunchDataExchange();
        return true;
    case IDC_REPEAT:
        OnCloneCharge();
        return true;
    case ID_SUMMARY_VIEW_HTML:
        OnReportHtml(CReportFile::kSummarySheet);
        return true;
    case ID_HISTORY_VIEW_HTML:
        OnReportHtml(CReportFile::kChargeHistorySheet);
        return true;
    default:
        return CPatientGridView::OnCommand(id);
    }
}

void CCodesView::OnAddCharge(int browseKind)
{
    COleDateTime date = COleDateTime::GetCurrentTime();
    // Cancelling leaves the code set's date and browse kind as they were. Once confirmed, both are
    // stored before the switch, and no charge is made here.
    if (pellix::ui::Dialogs().DoModalProcedureDate(this, date) != IDOK) {
        return;
    }
    m_codeSet->SetProcedureDate(date);
    m_codeSet->SetBrowseKind(browseKind);
    SwitchTo(IDD_DRILLDOWN);
}

void CCodesView::OnDeleteCharge()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    CCharge* charge = ItemCharge(item);
    CPatientVisit* visit = CurrentPatientVisit();
    if (charge == nullptr || visit == nullptr) {
        return;
    }
    if (pellix::ShowMessage(
            QStringLiteral("Are you sure you want to delete this procedure and it's corresponding diagnosis codes?"),
            QStringLiteral("Please confirm."), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    m_patient->SetState(StateModified);
    visit->SetState(StateModified);
    // DeleteCurrentCharge takes no argument, so the charge has to be made the current one first;
    // otherwise another charge could be deleted.
    visit->GetCharges().SetCurrent(charge);
    const HRESULT hr = m_patientSet->DeleteCurrentCharge();
    if (FAILED(hr)) {
        // The charge is still in the visit: its item stays too.
        CDataManager* manager = m_patientSet->GetDataManager(QStringLiteral("CCharge"));
        const QString reason = manager != nullptr ? manager->GetLastErrorText() : QString();
        // The cast to unsigned prints a failure code as its eight hex digits, such as 80004005,
        // instead of as a negative number. The text after it is either a full stop or a colon and
        // the manager's reason.
        pellix::ShowMessage(QStringLiteral("The charge could not be deleted (error 0x%1)%2\nIt is kept.")
                                .arg(quint32(hr), 8, 16, QLatin1Char('0'))
                                .arg(reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason),
                            QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The item still holds the address of the deleted charge, so it goes at once, together with
    // its detail rows. UpdateButtons then looks at whichever item has become current.
    delete item;
    UpdateButtons();
}

void CCodesView::OnCloneCharge()
{
    CPatientVisit* visit = CurrentPatientVisit();
    if (m_patient == nullptr || visit == nullptr) {
        return;
    }
    // The copy belongs to this function until it is added to the visit, so every early return
    // below discards it and leaves the visit unchanged.
    std::unique_ptr<CCharge> charge = m_patient->CreateLastChargeTemplate();
    if (!charge) {
        return;
    }
    COleDateTime date = COleDateTime::GetCurrentTime();
    if (pellix::ui::Dialogs().DoModalProcedureDate(this, date) != IDOK) {
        return;
    }
    charge->SetProcDate(date);

    const CCodeSet::CodePtr& procedure = charge->GetCptCode();
    // Refind writes into the charge's own code object, so `procedure` then holds the present
    // table's entry and id. A missing or unknown procedure ends the cloning, because the charge
    // would have no valid code to name.
    const int procedureKind = procedure ? Refind(*m_codeSet, *procedure, ProcedureKinds(charge->GetSource())) : 0;
    if (procedureKind == 0) {
        pellix::ShowMessage(QStringLiteral("Cannot find the previous CPT code in the current database!"),
                            QStringLiteral("Sorry"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    charge->SetCptId(procedure->GetCodeId());
    // The id names a row of the table it was found in.
    charge->SetSource(SourceOfKind(procedureKind));
    for (int slot = 0; slot < 4; ++slot) {
        const CCodeSet::CodePtr icd = charge->GetIcdCode(slot);
        // A diagnosis is searched in the full code table before the favourites. One that is not
        // found does not stop the cloning; its slot keeps the id it came with.
        if (icd && !icd->GetString1().isEmpty() && Refind(*m_codeSet, *icd, {KindCode, KindFavoriteICD}) != 0) {
            charge->SetIcdId(slot, icd->GetCodeId());
        }
    }
    const CCodeSet::CodePtr& modifier = charge->GetModCode();
    // The modifier is optional in the same way: with empty texts, or when neither table has it,
    // the charge keeps its modifier id.
    if (modifier && !modifier->GetString1().isEmpty() && Refind(*m_codeSet, *modifier, {KindCode, KindModifier}) != 0) {
        charge->SetModId(modifier->GetCodeId());
    }

    m_patient->SetState(StateModified);
    visit->SetState(StateModified);
    charge->SetState(StateModified);
    // The links to the visit and patient are set before Add, which takes ownership and leaves
    // `charge` null. The references `procedure` and `modifier` point into the charge and are
    // likewise used only before that.
    charge->SetVisit(visit);
    charge->SetVisitId(visit->GetVisitId());
    charge->SetPatientId(visit->GetVisitPatientId());
    visit->GetCharges().Add(std::move(charge));
    // Run again because the new charge has just joined the list with ids that may differ from
    // those it was built with.
    m_codeSet->ResolveChargeCodes(visit->GetCharges());
    // A result of 0 means the save failed. The screen switch below follows in either case.
    if (m_patientSet->SaveCurrent() == 0) {
        pellix::ShowMessage(QStringLiteral("Failed to save patient object, previous charge not cloned as new charge."),
                            QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
    }
    PostSwitchTo(0);
}

void CCodesView::OnReportHtml(const char* sheetName)
{
    // The report writer captures this pointer and not a copy, so the patient must still exist when
    // RunReport calls it.
    CPatient* patient = m_patient;
    if (patient == nullptr) {
        return;
    }
    // The charge codes were resolved when the view was set up.
    pellix::ui::RunReport(
        this, QLatin1String(sheetName), [patient](CReportFile& file) { file.WritePatient(*patient); }, false);
}
