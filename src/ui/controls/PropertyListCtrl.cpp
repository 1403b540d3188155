/*
 * Shows labels and values in a two-column tree view and edits a value in place with a date picker,
 * a pick-list combo or an edit box, with an optional "..." button. A row lives in two lists under
 * one index: the model holds the shown texts, the control's m_rows the type, flags, pick list and
 * chosen value. Clicks, keys and the Tab walk lead to BeginEdit, which closes an open editor
 * before making another. Text returns through OnEndLabelEdit, and EditorClosed disposes of the
 * widget. Scrolling, column resizing and adding a row end an edit first, since an editor is tied
 * to a row number and a place.
 */
#include "ui/controls/PropertyListCtrl.h"

#include "datamodel/KeyValueList.h"
#include "ui/controls/CellComboBox.h"
#include "ui/controls/CellDatePicker.h"
#include "ui/controls/CellEditBox.h"
#include "ui/controls/GridListCtrl.h"

#include <QAbstractTableModel>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>

// The labels and value texts of the rows, and the two column headings.
class CPropertyModel : public QAbstractTableModel
{
public:
    // Just the visible texts. The entry at the same index in the control's own m_rows describes
    // how the row is edited, so both vectors must grow together, as they do in AddRow.
    struct Row
    {
        QString label;
        QString value;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // A valid parent means a row is asked for its children. The answer 0 keeps the tree view flat;
    // without it every row would seem to contain the whole list again.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
            return {};
        }
        return Text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section > 1) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return m_headings[section];
        }
        if (role == Qt::TextAlignmentRole) {
            const int format = m_formats[section];
            // This alignment concerns the heading alone: drawRow sets the labels right and the
            // values left whatever the format is.
            const Qt::Alignment h =
                format == LVCFMT_RIGHT ? Qt::AlignRight : (format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
            return int(h | Qt::AlignVCenter);
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Does not check its arguments, so callers test the row first. The result refers into m_rows
    // and is good only until a row is inserted or the text is replaced.
    const QString& Text(int row, int column) const
    {
        const Row& r = m_rows[size_t(row)];
        return column == 0 ? r.label : r.value;
    }
    // Cuts the text to kMaxCellText characters before storing it, then emits dataChanged so that
    // the view repaints that one cell. Like Text, it relies on the caller for a valid row.
    void SetText(int row, int column, const QString& text)
    {
        Row& r = m_rows[size_t(row)];
        (column == 0 ? r.label : r.value) = text.left(CPropertyListCtrl::kMaxCellText);
        const QModelIndex cell = index(row, column);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
    // The vector may change only between beginInsertRows and endInsertRows, or the view's idea of
    // the rows would differ from the model's. The value cell starts empty; SetText fills it later.
    void InsertRow(int row, const QString& label)
    {
        beginInsertRows(QModelIndex(), row, row);
        m_rows.insert(m_rows.begin() + row, Row{label.left(CPropertyListCtrl::kMaxCellText), QString()});
        endInsertRows();
    }
    void SetHeading(int column, const QString& heading)
    {
        m_headings[column] = heading;
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }

    std::vector<Row> m_rows;
    QString m_headings[2];
    int m_formats[2] = {LVCFMT_LEFT, LVCFMT_LEFT};
};

namespace {

const QColor kLabelColour(58, 110, 165);

// Rows are as tall as the tallest editor, so an editor never clips over its cell.
class CPropertyDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width serves SizeColumnsToContents. Of the 8 extra pixels, 6 match the 3-pixel inset
    // that drawRow leaves at either side of the text; the other 2 are slack against eliding.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics metrics(option.font);
        return {metrics.horizontalAdvance(index.data().toString()) + 8, m_height};
    }

    // A starting value that lasts until the list's constructor calls UpdateRowHeight.
    int m_height = 14;
};

} // namespace

// Without a window the font is sized for 96 dpi. The character height is negated because
// setPixelSize takes a positive number, and the lower bound of 1 keeps a zero or wrong-signed
// height from reaching it.
QFont CPropertyListCtrl::CellEditorFont(const QWidget* window)
{
    QFont font(QStringLiteral("Tahoma"));
    const int dpi = window != nullptr ? window->logicalDpiY() : 96;
    font.setPixelSize(std::max(1, -CFontCache::CharacterHeight(10, dpi)));
    font.setWeight(QFont::Normal);
    return font;
}

// True for the keys that end an edit or move between rows, for Delete, and for whatever is pressed
// with Ctrl: Ctrl+C passes, a plain C or Left does not.
bool CPropertyListCtrl::IsEditorKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Delete:
        return true;
    default:
        return (event->modifiers() & Qt::ControlModifier) != 0;
    }
}

CPropertyListCtrl::CPropertyListCtrl(QWidget* parent) : QTreeView(parent)
{
    m_model = new CPropertyModel(this);
    // The model must be set before the sections are sized below, because the header has no
    // sections until it knows the two columns.
    setModel(m_model);
    setItemDelegate(new CPropertyDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view then measures one row and uses its height for the rest, which holds because the
    // delegate gives the same height for each index.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own item editing stays off; editors are opened through BeginEdit, which keeps track of
    // them.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // Lets SetColumnWidth shrink a column to nothing; the style's usual minimum would otherwise
    // stop it.
    header()->setMinimumSectionSize(0);
    header()->resizeSection(0, 45);
    header()->resizeSection(1, 120);
    // An editor left over a column that changed width would cover the wrong place.
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_opening) {
            CloseOpenEditor(true);
        }
    });
    UpdateRowHeight();
}

CPropertyListCtrl::~CPropertyListCtrl()
{
    // Editors dying with the list must not write into it.
    m_destroying = true;
    // The editors are deleted here, while the list's members still exist, instead of later by the
    // QWidget base. Disconnecting first cuts the path into OnEndLabelEdit, and m_destroying makes
    // EditorClosed return before it touches focus or schedules a second delete.
    for (QWidget* editor : {static_cast<QWidget*>(m_datePicker.data()), static_cast<QWidget*>(m_editBox.data()),
                            static_cast<QWidget*>(m_combo.data())}) {
        if (editor != nullptr) {
            editor->disconnect(this);
            delete editor;
        }
    }
}

// Measures throwaway widgets with the editors' font, so the height follows the current style as
// well as the fonts. The date edit gets its popup button because that can change its size hint.
void CPropertyListCtrl::UpdateRowHeight()
{
    const QFont editorFont = CellEditorFont(this);
    QLineEdit edit;
    edit.setFont(editorFont);
    QComboBox combo;
    combo.setFont(editorFont);
    QDateEdit date;
    date.setFont(editorFont);
    date.setCalendarPopup(true);
    const int height = std::max({QFontMetrics(font()).height() + 4, edit.sizeHint().height(), combo.sizeHint().height(),
                                 date.sizeHint().height()});
    // The cast is unchecked, here and in GetRowsPerPage: the list must keep the CPropertyDelegate
    // its constructor installed.
    auto* delegate = static_cast<CPropertyDelegate*>(itemDelegate());
    // A new layout is costly and pointless when the height stayed the same.
    if (delegate->m_height != height) {
        delegate->m_height = height;
        doItemsLayout();
    }
}

void CPropertyListCtrl::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateRowHeight();
    }
}

// ---- Rows ----

int CPropertyListCtrl::AddRow(int index, const QString& label, int type, int flags, CKeyValueList* pickList,
                              const QString& value)
{
    // An open editor knows its row by number, which the new row would shift.
    CloseOpenEditor(true);
    // An index outside the list is moved to its nearest end: with 3 rows, -1 becomes 0 and 99
    // becomes 3, which appends. The returned number tells the caller where the row really went.
    index = std::clamp(index, 0, GetRowCount());
    auto record = std::make_unique<CPropertyRow>();
    record->m_type = type;
    record->m_flags = flags;
    // The bare pointer is read again whenever a combo opens for this row, so the list must stay
    // alive until then or be replaced through SetRowPickList.
    record->m_pickList = pickList;
    // Kept as the preferred combo choice and not shown: the cell stays empty until SetRowText or
    // an edit fills it.
    record->m_value = value;
    // The record goes in before the model row, so whatever reacts to the model's inserted-rows
    // signal finds both lists of equal length.
    m_rows.insert(m_rows.begin() + index, std::move(record));
    m_model->InsertRow(index, label);
    return index;
}

int CPropertyListCtrl::GetRowCount() const
{
    return int(m_rows.size());
}

// Null for a row that does not exist. The records are held by unique_ptr, so the pointer survives
// the adding of other rows.
const CPropertyRow* CPropertyListCtrl::GetRow(int row) const
{
    return ValidRow(row) ? m_rows[size_t(row)].get() : nullptr;
}

QString CPropertyListCtrl::GetLabel(int row) const
{
    return ValidRow(row) ? m_model->Text(row, 0) : QString();
}

void CPropertyListCtrl::SetRowText(int row, const QString& text)
{
    if (ValidRow(row)) {
        m_model->SetText(row, 1, text);
    }
}

// Gives at most kMaxRowText characters, while the model keeps its text as stored. GetRowDate
// parses this shortened text too.
QString CPropertyListCtrl::GetRowText(int row) const
{
    return ValidRow(row) ? m_model->Text(row, 1).left(kMaxRowText) : QString();
}

COleDateTime CPropertyListCtrl::GetRowDate(int row) const
{
    // A fresh result each call: a cell that holds no date never reads as an earlier row's date.
    COleDateTime result;
    result.SetStatus(COleDateTime::invalid);
    const QDate date = CCellDatePicker::ParseUsDate(GetRowText(row));
    if (date.isValid()) {
        result = COleDateTime(date.year(), date.month(), date.day(), 0, 0, 0);
    }
    return result;
}

// Writes month, day and year without leading zeros, so 5 March 2024 becomes "3/5/2024". A date
// that is not valid empties the cell. The time of day is dropped; GetRowDate returns midnight.
void CPropertyListCtrl::SetRowDate(int row, const COleDateTime& date)
{
    if (date.GetStatus() != COleDateTime::valid) {
        SetRowText(row, QString());
        return;
    }
    SetRowText(row, QStringLiteral("%1/%2/%3").arg(date.GetMonth()).arg(date.GetDay()).arg(date.GetYear()));
}

void CPropertyListCtrl::SetRowPickList(int row, CKeyValueList* pickList, const QString& text)
{
    if (!ValidRow(row)) {
        return;
    }
    CPropertyRow& record = *m_rows[size_t(row)];
    record.m_pickList = pickList;
    record.m_value = text;
    // An empty text clears the remembered choice but leaves the cell alone, and FillPickListCombo
    // then falls back on what the cell shows.
    if (!text.isEmpty()) {
        SetRowText(row, text);
    }
}

// ---- Columns ----

void CPropertyListCtrl::SetColumnHeading(int column, const QString& heading)
{
    if (column >= 0 && column < GetColumnCount()) {
        m_model->SetHeading(column, heading);
    }
}

void CPropertyListCtrl::SetColumnFormat(int column, int format)
{
    if (column >= 0 && column < GetColumnCount()) {
        m_model->m_formats[column] = format;
        Q_EMIT m_model->headerDataChanged(Qt::Horizontal, column, column);
    }
}

int CPropertyListCtrl::GetColumnFormat(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_model->m_formats[column] : LVCFMT_LEFT;
}

void CPropertyListCtrl::SetColumnWidth(int column, int width)
{
    if (column >= 0 && column < GetColumnCount()) {
        // A negative width counts as 0. The resize signal commits and closes an open editor, and
        // below 5 pixels BeginEdit refuses the column.
        header()->resizeSection(column, std::max(0, width));
    }
}

int CPropertyListCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? header()->sectionSize(column) : 0;
}

void CPropertyListCtrl::SizeColumnsToContents()
{
    for (int column = 0; column < GetColumnCount(); ++column) {
        resizeColumnToContents(column);
    }
}

// ---- Selection ----

int CPropertyListCtrl::GetSelectedRow() const
{
    // Asks the selection and not the current index; the two can differ after SetSelectedRow has
    // cleared the selection.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CPropertyListCtrl::SetSelectedRow(int row)
{
    if (ValidRow(row)) {
        setCurrentIndex(m_model->index(row, 0));
    } else {
        // The current index stays where it was, so the keys handled in keyPressEvent still act on
        // that row although nothing is selected.
        selectionModel()->clearSelection();
    }
}

int CPropertyListCtrl::GetRowsPerPage() const
{
    const int height = static_cast<const CPropertyDelegate*>(itemDelegate())->m_height;
    // Counts whole rows only: a viewport of 200 pixels with rows of 22 gives 9. The result is at
    // least 1, even for a viewport lower than one row.
    return std::max(1, viewport()->height() / std::max(1, height));
}

// ---- Editing ----

QWidget* CPropertyListCtrl::GetEditor() const
{
    if (m_datePicker) {
        return m_datePicker;
    }
    if (m_editBox) {
        return m_editBox;
    }
    return m_combo;
}

CCellEditBox* CPropertyListCtrl::GetEditBox() const
{
    return m_editBox;
}

CCellDatePicker* CPropertyListCtrl::GetDatePicker() const
{
    return m_datePicker;
}

CCellComboBox* CPropertyListCtrl::GetComboBox() const
{
    return m_combo;
}

QAbstractButton* CPropertyListCtrl::GetBrowseButton() const
{
    return m_browse;
}

// Finds the row through the view and the column through the header, which allows for horizontal
// scrolling. Row and column succeed together: on a miss the result is -1 and so is *column.
int CPropertyListCtrl::HitTestCell(const QPoint& point, int* column) const
{
    if (column != nullptr) {
        *column = -1;
    }
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !ValidRow(index.row())) {
        return -1;
    }
    const int hit = header()->logicalIndexAt(point.x());
    if (hit < 0) {
        return -1;
    }
    if (column != nullptr) {
        *column = hit;
    }
    return index.row();
}

// Opens the editor for a value cell and returns it, or null when the column is the label, narrower
// than 5 pixels or out of range, or when the row is missing or opens no editor.
QWidget* CPropertyListCtrl::BeginEdit(int row, int column)
{
    // Whatever cannot open leaves the open editor (and its "..." button) as it is.
    if (column <= 0 || column >= GetColumnCount() || !ValidRow(row) || GetColumnWidth(column) < 5 ||
        !m_rows[size_t(row)]->OpensEditor()) {
        return nullptr;
    }
    const CPropertyRow& record = *m_rows[size_t(row)];
    // The old editor hands over its text before the new one reads its cell, which matters when the
    // same cell is opened again.
    CloseOpenEditor(true);

    const QModelIndex index = m_model->index(row, column);
    // While this is set, scrollContentsBy and the resize handler leave editing alone, so the
    // scrolling done here is not taken for the user's.
    m_opening = true;
    setCurrentIndex(m_model->index(row, 0));
    scrollTo(index);
    m_opening = false;

    // Taken after scrollTo, because the scroll may have moved the cell.
    QRect cell = visualRect(index);
    // QRect's right edge is inclusive, hence the final -1. With the cell at 45 and a column of
    // 120, the editor ends at pixel 161 in a wide viewport (117 pixels wide) and at 149 when the
    // viewport is 150 wide.
    cell.setRight(std::min(cell.left() + GetColumnWidth(column) - 3, viewport()->width()) - 1);
    const QString text = m_model->Text(row, column);
    const bool browse = record.HasBrowse();
    QWidget* editor = nullptr;
    // The date type is tested first and so wins over a pick-list flag on the same row.
    if (record.m_type == PropertyRowDate) {
        auto* picker = new CCellDatePicker(this, row, column, text);
        if (QCalendarWidget* calendar = picker->calendarWidget()) {
            if (const QFont* font =
                    m_fontCache.GetFont(this, QStringLiteral("Tahoma"), 10, 0, QStringLiteral("NNNN"))) {
                calendar->setFont(*font);
            }
        }
        connect(picker, &CCellDatePicker::EndLabelEdit, this, &CPropertyListCtrl::OnEndLabelEdit);
        m_datePicker = picker;
        editor = picker;
    } else if ((record.m_flags & PropertyRowPickList) != 0) {
        cell.adjust(-1, -1, browse ? -20 : 0, 0);
        auto* combo = new CCellComboBox(this, row, column, text);
        connect(combo, &CCellComboBox::EndLabelEdit, this, &CPropertyListCtrl::OnEndLabelEdit);
        // The row number is captured by value. It stays right because AddRow closes the editor
        // before it shifts rows.
        connect(combo, &QComboBox::activated, this, [this, row] { OnComboActivated(row); });
        m_combo = combo;
        editor = combo;
    } else {
        if (browse) {
            cell.setRight(cell.right() - 20);
        }
        auto* box = new CCellEditBox(this, row, column, text);
        connect(box, &CCellEditBox::EndLabelEdit, this, &CPropertyListCtrl::OnEndLabelEdit);
        m_editBox = box;
        editor = box;
    }
    m_editRow = row;
    editor->setGeometry(cell);
    if (m_combo) {
        // Possible only now: the filling works on m_combo, which was assigned just above, and it
        // happens before the combo is shown.
        FillPickListCombo(row);
    }
    if (browse) {
        auto* button = new QToolButton(viewport());
        button->setObjectName(QStringLiteral("ctl%1").arg(IdBrowse));
        button->setText(QStringLiteral("..."));
        // Pressing it must not take the focus from the editor: that would end the edit, and the
        // button with it, before the press became a click. A button that takes no focus passes the
        // press's focus on to the list unless the focus already sits with its proxy, the editor.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFocusProxy(editor);
        m_browse = button;
        // The row's bottom edge is remembered, so PlaceBrowseButton can keep the button as low as
        // the row even if the editor's own height differs.
        m_browseBottom = visualRect(index).bottom();
        PlaceBrowseButton();
        connect(button, &QToolButton::clicked, this, [this, row] { OnBrowseClicked(row); });
        button->show();
    }
    // Shown and focused last, when place, content and button are ready.
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
}

// Asks the editor to commit and removes the button, but leaves m_editRow and the editor pointers
// to EditorClosed or CloseOpenEditor.
void CPropertyListCtrl::EndEdit()
{
    if (m_datePicker) {
        m_datePicker->Commit();
    } else if (m_editBox) {
        m_editBox->Commit();
    } else if (m_combo) {
        m_combo->Commit();
    }
    RemoveBrowseButton();
}

void CPropertyListCtrl::FillPickListCombo(int row)
{
    if (!m_combo || !ValidRow(row)) {
        return;
    }
    const CPropertyRow& record = *m_rows[size_t(row)];
    m_combo->clear();
    // A row without a pick list gets an empty combo.
    if (record.m_pickList != nullptr) {
        for (const auto& entry : *record.m_pickList) {
            m_combo->addItem(entry->GetValue());
        }
    }
    // The row's value when it names an entry, else the cell's own text.
    if (record.m_value.isEmpty() || m_combo->SelectPrefix(record.m_value) < 0) {
        m_combo->SelectPrefix(m_combo->GetInitialText());
    }
}

// Ends whichever editor is open, with its text handed over or not as asked, and does nothing
// harmful when none is. Afterwards no row counts as being edited.
void CPropertyListCtrl::CloseOpenEditor(bool commit)
{
    if (m_datePicker) {
        m_datePicker->Finish(commit);
    }
    if (m_editBox) {
        m_editBox->Finish(commit);
    }
    if (m_combo) {
        m_combo->Finish(commit);
    }
    RemoveBrowseButton();
    m_editRow = -1;
}

void CPropertyListCtrl::RemoveBrowseButton()
{
    if (m_browse) {
        m_browse->hide();
        // Deleted later because this can run inside the button's own clicked signal, by way of
        // OnBrowseClicked; deleting it at once would destroy the sender in mid-call. Hiding it
        // makes it vanish immediately.
        m_browse->deleteLater();
        m_browse = nullptr;
    }
}

void CPropertyListCtrl::EditorClosed(QWidget* editor)
{
    if (editor == nullptr) {
        return;
    }
    // Must be worked out before the pointers are cleared below. An editor that is no longer the
    // current one must not take away the button and row number of its successor.
    const bool current = editor == GetEditor();
    if (editor == m_datePicker.data()) {
        m_datePicker = nullptr;
    } else if (editor == m_editBox.data()) {
        m_editBox = nullptr;
    } else if (editor == m_combo.data()) {
        m_combo = nullptr;
    }
    if (current) {
        RemoveBrowseButton();
        m_editRow = -1;
    }
    if (m_destroying) {
        return;
    }
    // Hiding a focused child would hand the focus to whatever widget comes next in the window.
    if (editor->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    editor->hide();
    // Deferred, since the editor may still be running the event or signal that led here.
    editor->deleteLater();
}

// With two columns, Tab in row 2 opens row 3 and Shift+Tab opens row 1. At either end of the list
// nothing opens and the editor stays. The same happens when the neighbouring row opens no editor:
// the walk does not skip over it.
void CPropertyListCtrl::EditorTab(int row, int column, bool backward)
{
    // Labels never open, so the walk runs over the value cells only.
    const int last = GetColumnCount() - 1;
    if (backward) {
        if (column > 1) {
            BeginEdit(row, column - 1);
        } else if (row > 0) {
            BeginEdit(row - 1, last);
        }
    } else if (column < last) {
        BeginEdit(row, column + 1);
    } else if (row + 1 < GetRowCount()) {
        BeginEdit(row + 1, 1);
    }
}

void CPropertyListCtrl::EditorEnter(int row)
{
    // Closes without asking for a commit, so text that is to be kept must have been handed over
    // before this call.
    CloseOpenEditor(false);
    // Moves one row down but stays on the last: with 3 rows, row 0 leads to 1 and row 2 stays at
    // 2.
    SetSelectedRow(std::min(row + 1, GetRowCount() - 1));
    setFocus(Qt::OtherFocusReason);
}

void CPropertyListCtrl::EditorEscape(int row)
{
    CloseOpenEditor(false);
    SetSelectedRow(row);
    setFocus(Qt::OtherFocusReason);
}

void CPropertyListCtrl::EditorBrowse(int row)
{
    // Does the same as a click on the button, but only while a button is there and the caller's
    // row is the one being edited.
    if (m_browse && row == m_editRow) {
        OnBrowseClicked(row);
    }
}

int CPropertyListCtrl::EditorRightLimit() const
{
    // A box with a "..." button keeps room for the button, which moves along with the box's edge.
    return viewport()->width() - (m_browse ? kBrowseGap + kBrowseWidth : 0);
}

void CPropertyListCtrl::PlaceBrowseButton()
{
    const QWidget* editor = GetEditor();
    if (!m_browse || editor == nullptr) {
        return;
    }
    const QRect box = editor->geometry();
    const int top = box.top() + 1;
    // The button starts kBrowseGap pixels after the editor's right edge and reaches down to the
    // remembered row bottom, both ends included: an editor top of 40 and a bottom of 61 give a
    // button from 41, 21 pixels high.
    m_browse->setGeometry(box.right() + 1 + kBrowseGap, top, kBrowseWidth, m_browseBottom - top + 1);
}

// Changes the shown text only; the row's remembered choice is set in OnComboActivated.
void CPropertyListCtrl::OnEndLabelEdit(int row, int column, const QString& text)
{
    if (ValidRow(row) && column >= 0 && column < GetColumnCount()) {
        m_model->SetText(row, column, text);
    }
}

void CPropertyListCtrl::OnComboActivated(int row)
{
    if (ValidRow(row) && m_combo) {
        // Stored before EndEdit, because the commit may close the combo and clear m_combo. The
        // next opening preselects this entry.
        m_rows[size_t(row)]->m_value = m_combo->currentText();
    }
    EndEdit();
}

void CPropertyListCtrl::OnBrowseClicked(int row)
{
    // The owner reads the rows while it answers, so the editor's text is in its cell first.
    CloseOpenEditor(true);
    SetSelectedRow(row);
    setFocus(Qt::OtherFocusReason);
    // Emitted last, with no member used afterwards, so the owner's handler may change rows or open
    // another editor.
    Q_EMIT Browse(row);
}

// ---- Events ----

void CPropertyListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The base class runs first, so the row is selected even when the click is on a label and
    // opens nothing. Opening the editor after it also leaves the focus with the editor.
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    int column = -1;
    const int row = HitTestCell(event->position().toPoint(), &column);
    if (row >= 0 && column > 0) {
        BeginEdit(row, column);
    }
}

void CPropertyListCtrl::keyPressEvent(QKeyEvent* event)
{
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row >= 0 && event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2)) {
        // The key counts as handled even if the row opens no editor, so it does not reach the tree
        // view.
        BeginEdit(row, 1);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CPropertyListCtrl::scrollContentsBy(int dx, int dy)
{
    // A scrolled list leaves the editor over another row: it hands over its text and closes.
    if (!m_opening && GetEditor() != nullptr) {
        // The text is committed first; the second call then closes whatever is still open without
        // committing again and resets the row number. Both come before the contents move.
        EndEdit();
        CloseOpenEditor(false);
    }
    QTreeView::scrollContentsBy(dx, dy);
}

// Paints the whole row itself and does not call the delegate's paint, which serves only for sizes
// here. The selection shows on the label cell alone: highlighted while the list has the focus, in
// the button colour otherwise.
void CPropertyListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    if (!ValidRow(row)) {
        return;
    }
    const bool selected = selectionModel()->isRowSelected(row, QModelIndex());
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QPalette& pal = palette();
    const QFontMetrics metrics(font());
    const int top = option.rect.top();
    const int height = option.rect.height();
    painter->save();
    painter->setFont(font());
    for (int column = 0; column < GetColumnCount(); ++column) {
        const int width = header()->sectionSize(column);
        if (width <= 0 || header()->isSectionHidden(column)) {
            continue;
        }
        const QRect cell(header()->sectionViewportPosition(column), top, width, height);
        QColor background = pal.color(group, QPalette::Base);
        QColor text = column == 0 ? kLabelColour : QColor(Qt::black);
        if (column == 0 && selected) {
            if (hasFocus()) {
                background = pal.color(group, QPalette::Highlight);
                // The label colour would not read on the highlight.
                text = pal.color(group, QPalette::HighlightedText);
            } else {
                background = pal.color(group, QPalette::Button);
            }
        }
        // Keeps the painting of one cell from running into its neighbour.
        painter->setClipRect(cell);
        painter->fillRect(cell, background);
        if (column > 0) {
            painter->setPen(pal.color(group, QPalette::Mid));
            // The line takes the bottom pixel row of the value cells, inside the cell, so rows
            // need no extra spacing.
            painter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        }
        // The inset leaves 114 pixels for text in a 120-pixel column; longer text ends in an
        // ellipsis, and a column of 6 pixels or less gets no text.
        const QRect textRect = cell.adjusted(3, 1, -3, 0);
        const QString& value = m_model->Text(row, column);
        if (!value.isEmpty() && textRect.width() > 0) {
            painter->setPen(text);
            const Qt::Alignment alignment = column == 0 ? Qt::AlignRight : Qt::AlignLeft;
            painter->drawText(textRect, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                              metrics.elidedText(value, Qt::ElideRight, textRect.width()));
        }
    }
    painter->restore();
}
