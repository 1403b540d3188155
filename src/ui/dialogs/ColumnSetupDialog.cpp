/*
 * Shows the target grid's column records as a check list and writes the user's choice back.
 * OnInitDialog fills the list, each row carrying its record's pointer as item data; OnDeltaPos
 * moves the selected row by letting SwapItems trade the contents of two neighbours; Apply reads
 * the rows from top to bottom to set the visible flags and rebuild the record list. The records
 * must stay alive while the dialog is open, since the rows only point at them.
 */
#include "ui/dialogs/ColumnSetupDialog.h"

#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Column indexes from 0 to 999 are looked for when the list is filled; a record with an index
// outside that range gets no row.
constexpr int kMaxColumnIndex = 1000;

CGridColumn* RecordOf(const CGridListCtrl* list, int row)
{
    return reinterpret_cast<CGridColumn*>(list->GetItemData(row));
}

QToolButton* MakeArrow(Qt::ArrowType arrow, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    // Holding an arrow down repeats its click, so the row keeps moving. With Tab focus alone, a
    // mouse click on the arrow leaves the keyboard focus in the list.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumSize(28, 28);
    return button;
}

} // namespace

CColumnSetupDialog::CColumnSetupDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD));
    setWindowTitle(QStringLiteral("Column setup"));

    m_list = new CGridListCtrl(this);
    m_list->setObjectName(QStringLiteral("ctl%1").arg(IDC_LIST));
    m_list->SetMode(CGridListCtrl::ModeColumns);
    m_list->SetSingleSelection(true);
    m_list->SetShowSelectionAlways(true);
    m_list->setHeaderHidden(true);
    // One column as wide as the list: never anything to scroll sideways.
    m_list->header()->setStretchLastSection(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* spin = new QWidget(this);
    spin->setObjectName(QStringLiteral("ctl%1").arg(IDC_SPIN));
    m_up = MakeArrow(Qt::UpArrow, QStringLiteral("Move up"), spin);
    m_down = MakeArrow(Qt::DownArrow, QStringLiteral("Move down"), spin);
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->addWidget(m_up);
    spinLayout->addWidget(m_down);
    spinLayout->addStretch();

    m_ok = new CIconButton(this);
    m_ok->setObjectName(QStringLiteral("ctl%1").arg(IDC_OK));
    m_ok->setToolTip(QStringLiteral("OK"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
    m_cancel = new CIconButton(this);
    m_cancel->setObjectName(QStringLiteral("ctl%1").arg(IDC_CANCEL));
    m_cancel->setToolTip(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Enter anywhere in the dialog is OK.
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addWidget(spin);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(300, 280);

    connect(m_up, &QToolButton::clicked, this, [this] { OnDeltaPos(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { OnDeltaPos(1); });
    connect(m_ok, &QPushButton::clicked, this, &CColumnSetupDialog::Apply);
    connect(m_cancel, &QPushButton::clicked, this, &CColumnSetupDialog::Discard);
}

CColumnSetupDialog::~CColumnSetupDialog() = default;

void CColumnSetupDialog::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CColumnSetupDialog::OnInitDialog()
{
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    m_list->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_list->SetRedraw(false);
    m_list->InsertColumn(0, QString(), LVCFMT_LEFT, m_list->viewport()->width());
    if (m_target != nullptr) {
        const CGridColumnList& records = m_target->GetColumns();
        // Each record under the column it was last shown in: the shown ones in their displayed order.
        for (int index = 0; index < kMaxColumnIndex; ++index) {
            // One pass over the records for each index sorts them without touching the record
            // list: records with the indexes 2, 0, 1 are listed as second, third, first. Records
            // that share an index are listed in record order.
            for (int i = 0; i < records.GetCount(); ++i) {
                CGridColumn* record = records.GetAt(i);
                if (record->m_columnIndex == index) {
                    const int row =
                        m_list->InsertItem(m_list->GetItemCount(), record->m_name, reinterpret_cast<quintptr>(record));
                    m_list->SetCheck(row, record->m_visible);
                }
            }
        }
    }
    m_list->SetRedraw(true);

    m_ok->SetIconsFromResources(346, 25, 25);
    m_cancel->SetIconsFromResources(347, 25, 25);
    for (CIconButton* button : {m_ok, m_cancel}) {
        button->setFont(font());
        button->SetFlatStyle(false, true);
    }
    // The arrows need a selected row, as OnDeltaPos does nothing without one.
    if (m_list->GetItemCount() > 0) {
        m_list->SetItemSelected(0, true);
    }
    m_list->setFocus();
}

// The rows stay where they are and trade text, record pointer and check, so a check moves along
// with its column. Both checks are read first, because the first SetCheck overwrites one of them.
void CColumnSetupDialog::SwapItems(int a, int b)
{
    CGridColumn* first = RecordOf(m_list, a);
    CGridColumn* second = RecordOf(m_list, b);
    const bool firstChecked = m_list->GetCheck(a);
    const bool secondChecked = m_list->GetCheck(b);
    m_list->SetItemText(a, 0, second->m_name);
    m_list->SetItemData(a, reinterpret_cast<quintptr>(second));
    m_list->SetCheck(a, secondChecked);
    m_list->SetItemText(b, 0, first->m_name);
    m_list->SetItemData(b, reinterpret_cast<quintptr>(first));
    m_list->SetCheck(b, firstChecked);
    std::swap(first->m_order, second->m_order);
}

// Only the sign of the delta counts. In a list of three, row 2 with a delta of 1 finds no
// neighbour and is just scrolled into view, while row 1 swaps with row 2. The selection follows
// the moved column, so the next click moves the same one again.
void CColumnSetupDialog::OnDeltaPos(int delta)
{
    const QList<int> selected = m_list->GetSelectedRows();
    if (selected.isEmpty()) {
        return;
    }
    const int item = selected.first();
    int neighbour = -1;
    if (delta > 0 && item < m_list->GetItemCount() - 1) {
        neighbour = item + 1;
    } else if (delta < 0 && item > 0) {
        neighbour = item - 1;
    }
    if (neighbour < 0) {
        m_list->EnsureVisible(item);
        return;
    }
    SwapItems(item, neighbour);
    m_list->SetItemSelected(item, false);
    m_list->SetItemSelected(neighbour, true);
    m_list->EnsureVisible(neighbour);
}

void CColumnSetupDialog::Apply()
{
    if (m_target != nullptr) {
        CGridColumnList& records = m_target->GetColumns();
        // The pool takes over the records while the grid's list is built anew, so the pointers in
        // the rows stay valid.
        std::vector<std::unique_ptr<CGridColumn>> pool = records.TakeAll();
        auto take = [&pool](const CGridColumn* record) {
            for (auto& slot : pool) {
                if (slot.get() == record) {
                    return std::move(slot);
                }
            }
            return std::unique_ptr<CGridColumn>();
        };

        const int count = m_list->GetItemCount();
        int order = 0;
        int firstChecked = -1;
        // Checked rows are numbered 0, 1, 2 without gaps; an unchecked row's record keeps its
        // m_order.
        for (int row = 0; row < count; ++row) {
            CGridColumn* record = RecordOf(m_list, row);
            record->m_visible = m_list->GetCheck(row);
            if (record->m_visible) {
                record->m_order = order++;
                if (firstChecked < 0) {
                    firstChecked = row;
                }
            }
        }
        // The records go back starting with the first checked row, and the unchecked rows above it
        // follow after the last row. Rows A off, B on, C off, D on give the orders B 0 and D 1 and
        // the sequence B, C, D, A. With nothing checked the head is 0 and the list order is kept.
        const int head = firstChecked < 0 ? 0 : firstChecked;
        for (int row = head; row < count; ++row) {
            records.Append(take(RecordOf(m_list, row)));
        }
        for (int row = 0; row < head; ++row) {
            records.Append(take(RecordOf(m_list, row)));
        }
        // Records the list did not show stay in the grid, after the others.
        for (auto& rest : pool) {
            records.Append(std::move(rest));
        }
    }
    done(QDialog::Accepted);
}

void CColumnSetupDialog::Discard()
{
    done(QDialog::Rejected);
}
