#pragma once

#include "ui/controls/GridColumnList.h"

#include <QEvent>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <vector>

class CGridModel;
class CIniFile;

// A grid asks its parent for a context menu with this event (WM_USER + 46): posted on the
// platform's context-menu gesture with the grid and the screen position.
constexpr QEvent::Type WM_GRIDCONTEXTMENU = static_cast<QEvent::Type>(0x42E);

class CGridContextMenuEvent : public QEvent
{
public:
    CGridContextMenuEvent(QWidget* grid, const QPoint& screenPos)
        : QEvent(WM_GRIDCONTEXTMENU), m_grid(grid), m_screenPos(screenPos)
    {
    }
    QWidget* Grid() const { return m_grid; }
    QPoint ScreenPos() const { return m_screenPos; }

private:
    QPointer<QWidget> m_grid;
    QPoint m_screenPos;
};

// Row states, changes and styles as the list control of the handheld numbered them: a row's state
// holds its selection, its focus and, in bits 12-15, its check box (1 unticked, 2 ticked, 0 none).
constexpr unsigned LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000;
constexpr unsigned LVIF_TEXT = 0x1, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
constexpr unsigned LVS_EX_CHECKBOXES = 0x4, LVS_EX_FULLROWSELECT = 0x20;
constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;

// The header of a grid. It tells a drag of a column edge by the user (EndTrack, once the button is
// released) from the resizes the grid makes itself, which must not count as a layout change.
class CGridHeaderCtrl : public QHeaderView
{
    Q_OBJECT
public:
    explicit CGridHeaderCtrl(QWidget* parent = nullptr);

    // The width a section needs to show its heading whole.
    int HeadingWidth(int section) const;

Q_SIGNALS:
    void EndTrack();
    // The platform's context-menu gesture (a right click) on the header, with the section under it
    // (-1 past the last) and the screen position.
    void ContextMenuRequested(int section, const QPoint& screenPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_pressed = false;
    bool m_tracked = false;
};

// The report list of the list screens: rows of texts drawn by the grid itself (selection colours,
// check boxes, link columns underlined in blue), built from column records whose widths, order,
// visibility and stretch are kept per grid name in the grid layout file. The grid owns its records
// and its rows; the layout file is one object for the whole process. Row and column operations
// answer false (or -1) for an index out of range and change nothing.
class CGridListCtrl : public QTreeView
{
    Q_OBJECT
public:
    // 1: columns from the records; 2: one full-width column, the record whose order equals a row's
    // index styling the row; 3: the grid leaves its columns alone; any other: one full-width column.
    static constexpr int ModeColumns = 1, ModeRowStyled = 2, ModeFixed = 3;
    static constexpr int kMaxOrder = 200;

    explicit CGridListCtrl(QWidget* parent = nullptr);
    ~CGridListCtrl() override;

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void SetStretch(bool on) { m_stretch = on; }
    bool GetStretch() const { return m_stretch; }
    void SetAutoWidth(bool on) { m_autoWidth = on; }
    bool GetAutoWidth() const { return m_autoWidth; }
    bool IsDirty() const { return m_dirty; }
    void SetDirty(bool dirty) { m_dirty = dirty; }
    CGridColumnList& GetColumns() { return m_columns; }
    const CGridColumnList& GetColumns() const { return m_columns; }
    CGridHeaderCtrl* GetHeaderCtrl() const { return m_header; }

    // Reads the layout of grid `gridName` into the records; clears dirty.
    void LoadSetup(const QString& gridName);
    // When dirty, writes the layout into the layout file and saves the file; clears dirty in any
    // case. False when the file could not be written (the old file is kept).
    bool SaveSetup(const QString& gridName);
    // SaveSetup for a layout that changed, as a screen does when it goes: on failure the layout
    // stays marked changed, so that the next save tries again, and the user is told once (again
    // only after a save has succeeded since). False when the file could not be written.
    bool SaveChangedSetup(const QString& gridName);
    // Builds the columns from the records according to the mode.
    void RebuildColumns();
    // Stretch on: scales the columns to the client width, in proportion to their widths but none
    // narrower than its heading and its widest text while the width allows it; off: applies the
    // measured widths when automatic widths are on.
    void FitColumns();
    // The widths measured while drawing (automatic widths), one per record; empty until the first
    // row is drawn.
    const std::vector<int>& GetMeasuredWidths() const { return m_measuredWidths; }

    // The layout file of every grid: a device path ("\Program Files\Pellix\GRIDSETUP.INI"), set at
    // start-up. Setting it forgets the working copy, which is read again at the next load or save.
    static void SetLayoutFilePath(const QString& devicePath);
    static QString GetLayoutFilePath();
    // Reads the layout file into the working copy once; true when the file was read (a missing or
    // unreadable file leaves the copy empty, so every grid keeps its built-in columns).
    static bool LoadSetupFile();
    static CIniFile& LayoutFile();

    // The list control's own operations.
    int InsertColumn(int column, const QString& heading, int format = LVCFMT_LEFT, int width = 80);
    bool DeleteColumn(int column);
    void DeleteAllColumns();
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    QString GetColumnText(int column) const;
    int GetColumnFormat(int column) const;

    // Inserts a row at `row` (clamped to the end) with the label text; returns its index.
    int InsertItem(int row, const QString& text, quintptr data = 0);
    bool SetItemText(int row, int column, const QString& text);
    // Appends whole rows at once: one insertion for the view instead of one per row and cell, for
    // lists of many thousand rows. Texts are per column; returns the index of the first new row.
    struct RowInit
    {
        std::vector<QString> texts;
        quintptr data = 0;
    };
    int AppendItems(std::vector<RowInit> rows);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, quintptr data);
    quintptr GetItemData(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const;
    // The row whose item data is `data`, or -1.
    int FindItemByData(quintptr data) const;

    bool SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    unsigned GetItemState(int row, unsigned mask) const;
    bool SetItemSelected(int row, bool selected);
    int GetSelectedCount() const;
    // Selected rows in ascending order.
    QList<int> GetSelectedRows() const;
    bool EnsureVisible(int row);

    void SetExtendedStyle(unsigned styles);
    unsigned GetExtendedStyle() const { return m_extendedStyle; }
    void SetSingleSelection(bool single);
    // Selected rows stay highlighted while another control has the focus (on by default).
    void SetShowSelectionAlways(bool on);
    // Suspends drawing (and the cost of it) while the grid is filled.
    void SetRedraw(bool on);

    // Posts WM_GRIDCONTEXTMENU to the parent with the screen position.
    void OnContextMenuRequest(const QPoint& screenPos);

    // Where row `row`'s check box is drawn, in viewport coordinates; empty without check boxes.
    QRect CheckBoxRect(int row) const;

    // True while a key moves the selection, so that a view can tell it from a tap.
    bool IsKeyboardSelecting() const { return m_keySelecting; }

Q_SIGNALS:
    // Every change of a row: `changed` says what (LVIF_TEXT, LVIF_STATE, LVIF_PARAM), the states are
    // the row's before and after.
    void ItemChanged(int row, unsigned changed, unsigned oldState, unsigned newState);
    void ItemDoubleClicked(int row);
    // Return or Enter on the grid, with the current row (-1 when none).
    void ItemReturnPressed(int row);
    // A tap on a header item, with the screen position of the tap; also a right click on the header,
    // and the menu key while no row is selected (column -1), which open the grid menu.
    void ColumnClicked(int column, const QPoint& screenPos);

protected:
    bool event(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ToggleCheck(int row);
    unsigned RowState(int row) const;
    const CGridColumn* StylingRecord(int row, int column) const;
    void RaiseMeasuredWidth(int column, int width) const;
    void MakeLinkFont();
    // The widest text of each column, in pixels; measured again after the rows or columns change.
    const std::vector<int>& TextWidths() const;
    // The widths "Resize to fit" gives the columns of `widths` in a client area `client` wide.
    std::vector<int> StretchedWidths(const std::vector<int>& widths, int client) const;

    CGridModel* m_model = nullptr;
    CGridHeaderCtrl* m_header = nullptr;
    CGridColumnList m_columns;
    int m_mode = ModeColumns;
    bool m_stretch = false;
    bool m_autoWidth = false;
    bool m_dirty = false;
    bool m_linkFontMade = false;
    bool m_showSelectionAlways = true;
    bool m_fitting = false;
    bool m_keySelecting = false;
    mutable bool m_fitQueued = false;
    // Row of each item data, for FindItemByData; rebuilt after the rows change.
    mutable QHash<quintptr, int> m_rowByData;
    mutable bool m_rowByDataValid = false;
    unsigned m_extendedStyle = 0;
    QFont m_linkFont;
    // Press-and-hold on a touch screen is the context-menu gesture there.
    QTimer* m_holdTimer = nullptr;
    QPoint m_holdPos;
    // Raised while rows are drawn, so mutable.
    mutable std::vector<int> m_measuredWidths;
    mutable std::vector<int> m_textWidths;
    mutable bool m_textWidthsValid = false;
};
