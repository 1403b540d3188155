/*
 * Lets the user pick one entry or several from a pick list and add, edit or delete entries on the
 * way. Each row stores its entry's index in m_entries, so an add, edit or delete is followed by a
 * Refill. The handlers save the check boxes with CurrentChecks before the change and hand them to
 * Refill, which puts them back by entry. OnOK builds the result text and, with multiple choice,
 * writes the marks into the entries' ids; OnCancel reloads the set to drop unsaved changes.
 */
#include "ui/dialogs/EditListDialog.h"

#include "datamodel/KeyValue.h"
#include "datamodel/KeyValueList.h"
#include "datamodel/PickListSet.h"
#include "platform/MessageSink.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/dialogs/EditEntryDialog.h"
#include "ui/kit/InputPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <map>
#include <utility>

namespace {

// OnOK writes these marks into an entry's id. Without a saved check, Refill ticks a row only for
// kMarkChosen, so both 0 and the -1 of an entry just added come up unchecked.
constexpr int kMarkChosen = 1, kMarkNotChosen = 0;

CIconButton* MakeButton(int id, const QString& tip, QWidget* parent)
{
    auto* button = new CIconButton(parent);
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoDefault(false);
    return button;
}

} // namespace

CEditListDialog::CEditListDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD));
    setWindowTitle(QStringLiteral("Edit List"));

    m_list = new CGridListCtrl(this);
    m_list->setObjectName(QStringLiteral("ctl%1").arg(IDC_LIST));
    m_list->SetMode(CGridListCtrl::ModeFixed);
    m_list->SetSingleSelection(true);
    m_list->SetShowSelectionAlways(true);
    m_list->setHeaderHidden(true);
    m_list->header()->setStretchLastSection(true);

    m_ok = MakeButton(IDC_OK, QStringLiteral("OK"), this);
    m_add = MakeButton(IDC_ADD, QStringLiteral("Add"), this);
    m_edit = MakeButton(IDC_EDIT, QStringLiteral("Edit"), this);
    m_delete = MakeButton(IDC_DELETE, QStringLiteral("Delete"), this);
    // Enter anywhere in the dialog is OK.
    m_ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    for (CIconButton* button : {m_ok, m_add, m_edit, m_delete}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    setTabOrder(m_list, m_ok);
    setTabOrder(m_ok, m_add);
    setTabOrder(m_add, m_edit);
    setTabOrder(m_edit, m_delete);
    resize(320, 320);

    connect(m_ok, &QPushButton::clicked, this, &CEditListDialog::OnOK);
    connect(m_add, &QPushButton::clicked, this, &CEditListDialog::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CEditListDialog::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CEditListDialog::OnDelete);
    connect(m_list, &CGridListCtrl::ItemChanged, this, [this] { UpdateButtons(); });
}

CEditListDialog::~CEditListDialog() = default;

void CEditListDialog::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CEditListDialog::OnInitDialog()
{
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    const std::pair<CIconButton*, int> faces[] = {{m_add, kAddIcon}, {m_delete, 326}, {m_edit, 348}, {m_ok, 346}};
    for (const auto& [button, icon] : faces) {
        button->setFont(font());
        button->SetIconsFromResources(icon, 25, 25);
        button->SetFlatStyle(false, true);
    }
    m_list->InsertColumn(0, QStringLiteral("Entry"), LVCFMT_LEFT, 250);
    // m_multiple decides here whether the rows get check boxes, so it has to be set before the
    // dialog is shown.
    m_list->SetExtendedStyle(m_multiple ? LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT : LVS_EX_FULLROWSELECT);
    FillList();
    m_list->setFocus();
}

CKeyValue* CEditListDialog::EntryOfRow(int row) const
{
    if (m_entries == nullptr || row < 0 || row >= m_list->GetItemCount()) {
        return nullptr;
    }
    return m_entries->GetAt(static_cast<int>(m_list->GetItemData(row)));
}

CKeyValue* CEditListDialog::SelectedEntry() const
{
    const QList<int> selected = m_list->GetSelectedRows();
    return selected.isEmpty() ? nullptr : EntryOfRow(selected.first());
}

// Keyed by the entry's address, since row numbers shift when an entry goes. With single choice the
// result is empty.
QHash<const CKeyValue*, bool> CEditListDialog::CurrentChecks() const
{
    QHash<const CKeyValue*, bool> checks;
    if (m_multiple) {
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            if (const CKeyValue* entry = EntryOfRow(row)) {
                checks.insert(entry, m_list->GetCheck(row));
            }
        }
    }
    return checks;
}

void CEditListDialog::FillList()
{
    Refill({}, nullptr);
}

void CEditListDialog::Refill(const QHash<const CKeyValue*, bool>& checks, const CKeyValue* select)
{
    m_list->SetRedraw(false);
    m_list->DeleteAllItems();
    int selectRow = -1;
    if (m_entries != nullptr) {
        for (int i = 0; i < m_entries->GetCount(); ++i) {
            const CKeyValue* entry = m_entries->GetAt(i);
            // Only the shown text is cut to kMaxRowText; OnOK takes the full value from the entry.
            const int row = m_list->InsertItem(m_list->GetItemCount(), entry->GetValue().left(kMaxRowText),
                                               static_cast<quintptr>(i));
            if (m_multiple) {
                // A saved check wins over the mark: an entry with id 1 that the user has unticked
                // stays unticked after a refill. On the first fill there are no saved checks, and
                // the ids decide.
                m_list->SetCheck(row, checks.value(entry, entry->GetId() == kMarkChosen));
            }
            if (entry == select) {
                selectRow = row;
            }
        }
    }
    m_list->SetRedraw(true);
    // The current index is moved too, so the arrow keys go on from the selected row.
    if (selectRow >= 0) {
        m_list->SetItemSelected(selectRow, true);
        m_list->setCurrentIndex(m_list->model()->index(selectRow, 0));
        m_list->EnsureVisible(selectRow);
    }
    UpdateButtons();
}

void CEditListDialog::UpdateButtons()
{
    const bool selected = m_list->GetSelectedCount() > 0;
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
}

void CEditListDialog::OnAdd()
{
    if (m_entries == nullptr) {
        return;
    }
    const QHash<const CKeyValue*, bool> checks = CurrentChecks();
    const CKeyValue* added = nullptr;
    CEditEntryDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) {
        if (std::unique_ptr<CKeyValue> entry = dialog.TakeNewEntry()) {
            // No mark, category or key until the owner saves the set.
            entry->SetId(-1);
            entry->SetCategory(-1);
            entry->SetKey(-1);
            added = m_entries->AddTail(std::move(entry));
        }
    }
    pellix::ui::ShowInputPanel(false);
    Refill(checks, added);
}

void CEditListDialog::OnEdit()
{
    CKeyValue* entry = SelectedEntry();
    if (entry == nullptr) {
        return;
    }
    const QHash<const CKeyValue*, bool> checks = CurrentChecks();
    CEditEntryDialog dialog(this);
    dialog.SetEntry(entry);
    dialog.exec();
    pellix::ui::ShowInputPanel(false);
    Refill(checks, entry);
}

void CEditListDialog::OnDelete()
{
    CKeyValue* entry = SelectedEntry();
    if (entry == nullptr) {
        return;
    }
    // The row leaves the database at once and a later Cancel does not bring it back: ask first.
    const int answer = pellix::ShowMessage(QStringLiteral("Delete \"%1\" from the list?").arg(entry->GetValue()),
                                           QStringLiteral("Edit List"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer != IDYES) {
        return;
    }
    // The checks must be read before Remove: with A, B, C in rows 0 to 2 and B removed, row 1
    // would look up C's entry.
    const QHash<const CKeyValue*, bool> checks = CurrentChecks();
    // DeleteCurrent works on the set's current entry, so this entry is made current and compared
    // first. If the set's current entry is another one, or there is no set, a stored entry stays.
    bool deleted = false;
    if (!entry->IsStored()) {
        // Added in this dialog and never saved: nothing to remove from the database.
        deleted = true;
    } else if (m_set != nullptr && m_entries->SetCurrent(entry) && m_set->GetList()->GetCurrent() == entry) {
        // A failure has been shown by the entry; it stays in the list, as it stays in the database.
        deleted = m_set->DeleteCurrent() == 1;
    }
    // The pointer is cleared so that Refill selects nothing and does not use the removed entry.
    // Its address left in checks is just a key and is never followed.
    if (deleted) {
        m_entries->Remove(entry);
        entry = nullptr;
    }
    Refill(checks, entry);
}

void CEditListDialog::OnOK()
{
    m_result.clear();
    // Single choice returns the selected entry's text, or an empty text when nothing is selected,
    // and leaves the ids alone.
    if (!m_multiple) {
        if (const CKeyValue* entry = SelectedEntry()) {
            m_result = entry->GetValue();
        }
        done(QDialog::Accepted);
        return;
    }
    // Kept apart from m_result, because a checked entry may have an empty text. With A and C
    // checked out of A, B, C the result is "A,C" and the ids become 1, 0, 1.
    bool anyChecked = false;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        CKeyValue* entry = EntryOfRow(row);
        if (entry == nullptr) {
            continue;
        }
        if (m_list->GetCheck(row)) {
            if (!m_result.isEmpty()) {
                m_result += u',';
            }
            m_result += entry->GetValue();
            entry->SetId(kMarkChosen);
            anyChecked = true;
        } else {
            entry->SetId(kMarkNotChosen);
        }
    }
    // With no box checked, the selected row's text is the result.
    if (!anyChecked) {
        if (const CKeyValue* entry = SelectedEntry()) {
            m_result = entry->GetValue();
        }
    }
    done(QDialog::Accepted);
}

void CEditListDialog::OnCancel()
{
    // Entries added or changed here were never stored; without a reload they would stay in the list
    // looking stored, and the owner's next save would store them after all. The marks survive.
    if (m_set != nullptr && m_entries == m_set->GetList()) {
        // The marks are keyed by category and key, not by address, as Reload may replace the entry
        // objects. Unstored entries are left out; those from OnAdd have -1 for both and would
        // share one slot.
        std::map<std::pair<int, int>, int> marks;
        for (const auto& entry : *m_entries) {
            if (entry->IsStored()) {
                marks[{entry->GetCategory(), entry->GetKey()}] = entry->GetId();
            }
        }
        m_set->Reload();
        // A stored entry with category 2, key 7 and id 1 gets its 1 back; an entry without a saved
        // mark gets -1. Boxes ticked in this dialog are not among the marks, as OnOK is what
        // writes them into the ids.
        for (const auto& entry : *m_entries) {
            const auto it = marks.find({entry->GetCategory(), entry->GetKey()});
            entry->SetId(it != marks.end() ? it->second : -1);
        }
    }
    done(QDialog::Rejected);
}
