#pragma once

#include "platform/OleDateTime.h"
#include "ui/kit/FontCache.h"

#include <QPointer>
#include <QString>
#include <QTreeView>

#include <memory>
#include <vector>

class CCellComboBox;
class CCellDatePicker;
class CCellEditBox;
class CKeyValueList;
class CPropertyModel;
class QAbstractButton;
class QKeyEvent;

// How a row's value is edited. Any other type opens no editor.
enum PropertyRowType : int
{
    PropertyRowDate = 7,
    PropertyRowEdit = 30,
    PropertyRowText = 31,
};

// Flags of a text row: a combo of the pick list instead of the edit box, and a "..." button beside
// the editor (either browse flag).
enum PropertyRowFlags : int
{
    PropertyRowPickList = 0x8,
    PropertyRowBrowse = 0x10,
    PropertyRowBrowseMultiple = 0x20,
};

// What one row edits. The value text is what the owner last gave the row or the combo last chose;
// it is kept apart from the cell's text, which the editors and SetRowText write.
struct CPropertyRow
{
    int m_type = 0;
    int m_reserved = 0;
    int m_flags = 0;
    CKeyValueList* m_pickList = nullptr; // not owned
    QString m_value;

    bool OpensEditor() const
    {
        return m_type == PropertyRowDate || m_type == PropertyRowEdit || m_type == PropertyRowText;
    }
    bool HasBrowse() const
    {
        return m_type != PropertyRowDate && (m_flags & (PropertyRowBrowse | PropertyRowBrowseMultiple)) != 0;
    }
};

// The editable two-column list of the patient editor: labels in column 0, values in column 1, each
// value edited in place by a date picker, an edit box or a pick-list combo (with an optional "..."
// button that asks the owner, through Browse, to open the fuller pick-list dialog). The list owns
// its rows and its one open editor; the pick lists stay the owner's. Operations on a row outside the
// list do nothing and read back empty text or an invalid date.
class CPropertyListCtrl : public QTreeView
{
    Q_OBJECT
public:
    // Object names of the children, from their control ids.
    static constexpr int IdEditor = 1001, IdBrowse = 1002, IdCombo = 1003;
    // The longest text a cell keeps, and the longest GetRowText hands back.
    static constexpr int kMaxCellText = 255, kMaxRowText = 254;
    // The "..." button's width and its gap to the editor.
    static constexpr int kBrowseWidth = 17, kBrowseGap = 2;

    explicit CPropertyListCtrl(QWidget* parent = nullptr);
    ~CPropertyListCtrl() override;

    // Inserts a row at `index` (clamped to the end) with its label; the value cell stays empty.
    int AddRow(int index, const QString& label, int type, int flags, CKeyValueList* pickList, const QString& value);
    int GetRowCount() const;
    const CPropertyRow* GetRow(int row) const;
    QString GetLabel(int row) const;

    void SetRowText(int row, const QString& text);
    QString GetRowText(int row) const;
    // The cell read as a US month/day/year date; invalid for empty text or text that is no date.
    COleDateTime GetRowDate(int row) const;
    // Month/day/year without leading zeros; an invalid date empties the cell.
    void SetRowDate(int row, const COleDateTime& date);
    // The row takes the list and the text as its value; a non-empty text also fills the cell.
    void SetRowPickList(int row, CKeyValueList* pickList, const QString& text);

    // Opens the editor of a value cell and gives it the focus; the editor open before is committed
    // and closed. Null (and the open editor stays) for a label, a cell outside the list or a row
    // kind that has no editor.
    QWidget* BeginEdit(int row, int column);
    // Hands the open editor's text to its cell and removes the "..." button; the editor stays open.
    void EndEdit();
    // The row under a viewport point, -1 when none; `column` gets the column, -1 when none.
    int HitTestCell(const QPoint& point, int* column = nullptr) const;
    // Fills the open combo from the row's pick list and selects the row's value.
    void FillPickListCombo(int row);

    // Columns: two, left-aligned unless set otherwise (LVCFMT_* of the grid list).
    void SetColumnHeading(int column, const QString& heading);
    void SetColumnFormat(int column, int format);
    int GetColumnFormat(int column) const;
    int GetColumnCount() const { return 2; }
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    // Widens each column to its heading and texts.
    void SizeColumnsToContents();

    // The selected row, -1 when none.
    int GetSelectedRow() const;
    void SetSelectedRow(int row);
    // Fully visible rows.
    int GetRowsPerPage() const;

    // The open editor (null when none), its row (-1) and its "..." button (null).
    QWidget* GetEditor() const;
    int GetEditRow() const { return m_editRow; }
    QAbstractButton* GetBrowseButton() const;
    CCellEditBox* GetEditBox() const;
    CCellDatePicker* GetDatePicker() const;
    CCellComboBox* GetComboBox() const;

    // For the cell editors: Tab and Shift+Tab move the editing to the next or previous value cell;
    // Enter closes the editor (the editor has committed) and selects the next row; Escape closes it
    // and keeps the row selected. An editor that ends tells the list with EditorClosed.
    void EditorTab(int row, int column, bool backward);
    void EditorEnter(int row);
    void EditorEscape(int row);
    void EditorClosed(QWidget* editor);
    // Ctrl+Enter in an editor presses its row's "..." button, if any.
    void EditorBrowse(int row);
    // The right edge (viewport coordinates, exclusive) an edit box may widen to, and the placing of
    // the "..." button beside the box after it widened.
    int EditorRightLimit() const;
    void PlaceBrowseButton();

    // The editors' font: 10-point Tahoma at the display's resolution.
    static QFont CellEditorFont(const QWidget* window);
    // The keys an editor takes before shortcuts and focus moves can: Tab, Enter, Escape, Up, Down,
    // Delete, and any key with Control.
    static bool IsEditorKey(const QKeyEvent* event);

Q_SIGNALS:
    // The "..." button of `row` was pressed; the owner opens the row's pick-list dialog.
    void Browse(int row);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    void OnEndLabelEdit(int row, int column, const QString& text);
    void OnComboActivated(int row);
    void OnBrowseClicked(int row);
    void CloseOpenEditor(bool commit);
    void RemoveBrowseButton();
    void UpdateRowHeight();
    bool ValidRow(int row) const { return row >= 0 && row < int(m_rows.size()); }

    CFontCache m_fontCache;
    CPropertyModel* m_model = nullptr;
    std::vector<std::unique_ptr<CPropertyRow>> m_rows;
    QPointer<CCellDatePicker> m_datePicker;
    QPointer<CCellEditBox> m_editBox;
    QPointer<QAbstractButton> m_browse;
    QPointer<CCellComboBox> m_combo;
    int m_editRow = -1;
    int m_browseBottom = 0;
    // Set while BeginEdit scrolls the cell into view, so that scroll does not end the new edit.
    bool m_opening = false;
    bool m_destroying = false;
};
