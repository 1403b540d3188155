/*
 * Shows and manages a report-style grid on top of QTreeView. A private table model holds the rows,
 * column records describe the wanted columns, and a header subclass reports the user's resizing.
 * LoadSetup overlays the stored layout on the records, RebuildColumns turns the visible ones into
 * grid columns, and FitColumns adjusts their widths; a header drag marks the layout changed for
 * SaveChangedSetup. The layout file is held once in memory for all grids. Row changes drop two
 * caches, the data-to-row map and the text widths, which are rebuilt when next asked for.
 */
#include "ui/controls/GridListCtrl.h"

#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "ui/controls/IniFile.h"
#include "ui/controls/WidestText.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>

// The rows and header texts of a grid. Rows keep only the texts set so far, so a row costs little
// more than its strings.
class CGridModel : public QAbstractTableModel
{
public:
    struct Row
    {
        // May hold fewer texts than there are columns; the missing tail reads as empty.
        std::vector<QString> texts;
        quintptr data = 0;
        // The check box: 0 none, 1 unticked, 2 ticked.
        unsigned char image = 0;
    };
    struct Column
    {
        QString heading;
        int format = LVCFMT_LEFT;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A table has no child rows. Without the 0 for a valid parent the tree view would take
        // every row to have children of its own.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            return Text(index.row(), index.column());
        case Qt::CheckStateRole:
            // Image 0 falls through to an empty variant rather than Unchecked, so the standard
            // drawing shows no box for such a row.
            if (index.column() == 0 && m_rows[size_t(index.row())].image != 0) {
                return m_rows[size_t(index.row())].image == 2 ? Qt::Checked : Qt::Unchecked;
            }
            return {};
        case Qt::TextAlignmentRole:
            return int(Alignment(index.column()) | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return m_columns[size_t(section)].heading;
        }
        if (role == Qt::TextAlignmentRole) {
            return int(Alignment(section) | Qt::AlignVCenter);
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    Qt::Alignment Alignment(int column) const
    {
        // An unknown column counts as left-aligned, like an unknown format. Only the horizontal
        // part is returned; callers add the vertical centring.
        if (column < 0 || column >= columnCount()) {
            return Qt::AlignLeft;
        }
        switch (m_columns[size_t(column)].format) {
        case LVCFMT_RIGHT:
            return Qt::AlignRight;
        case LVCFMT_CENTER:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
        }
    }
    QString Text(int row, int column) const { return TextRef(row, column); }
    const QString& TextRef(int row, int column) const
    {
        // A reference is returned, so a missing text needs an object that outlives the call. The
        // row itself is not checked and must be valid; only the column may be out of range.
        static const QString empty;
        const Row& r = m_rows[size_t(row)];
        return column >= 0 && size_t(column) < r.texts.size() ? r.texts[size_t(column)] : empty;
    }
    void SetText(int row, int column, const QString& text)
    {
        Row& r = m_rows[size_t(row)];
        // The row grows only for a text worth keeping. Setting column 4 in a row of two texts
        // resizes it to five, with columns 2 and 3 empty; an empty text there changes nothing and
        // signals nothing.
        if (r.texts.size() <= size_t(column)) {
            if (text.isEmpty()) {
                return;
            }
            r.texts.resize(size_t(column) + 1);
        }
        r.texts[size_t(column)] = text;
        const QModelIndex cell = index(row, column);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
    void InsertRow(int row, const QString& text, quintptr data, unsigned char image)
    {
        // Qt needs the begin and end calls around the change itself: they let the view and the
        // selection move their indexes along with the rows.
        beginInsertRows(QModelIndex(), row, row);
        Row r;
        r.data = data;
        r.image = image;
        if (!text.isEmpty()) {
            r.texts.push_back(text);
        }
        // `row` must lie in 0 .. count; InsertItem clamps it before calling.
        m_rows.insert(m_rows.begin() + row, std::move(r));
        endInsertRows();
    }
    void AppendRows(std::vector<CGridListCtrl::RowInit>& rows, unsigned char image)
    {
        // An empty batch has no last row to announce, so it must leave before beginInsertRows.
        if (rows.empty()) {
            return;
        }
        const int first = int(m_rows.size());
        // One notice covers the whole batch: three rows added to ten are announced as rows 10 to
        // 12, and the view does its work once instead of three times.
        beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
        m_rows.reserve(m_rows.size() + rows.size());
        for (CGridListCtrl::RowInit& init : rows) {
            Row r;
            r.data = init.data;
            r.image = image;
            // Trailing empty texts are not kept, as a row set cell by cell would not keep them.
            while (!init.texts.empty() && init.texts.back().isEmpty()) {
                init.texts.pop_back();
            }
            // The texts are moved out of the caller's vector, which is used up by this call.
            r.texts = std::move(init.texts);
            m_rows.push_back(std::move(r));
        }
        endInsertRows();
    }
    void RemoveRow(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    void RemoveAllRows()
    {
        // A model reset clears the selection and the current row without selection signals, so no
        // ItemChanged is sent for rows that were selected.
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    void InsertColumn(int column, const QString& heading, int format)
    {
        beginInsertColumns(QModelIndex(), column, column);
        m_columns.insert(m_columns.begin() + column, Column{heading, format});
        for (Row& r : m_rows) {
            // Texts at and after the new column move one place right: A, B, C with a column
            // inserted at 1 becomes A, empty, B, C. A row that ends before the column already
            // reads as empty there.
            if (r.texts.size() > size_t(column)) {
                r.texts.insert(r.texts.begin() + column, QString());
            }
        }
        endInsertColumns();
    }
    void RemoveColumn(int column)
    {
        beginRemoveColumns(QModelIndex(), column, column);
        m_columns.erase(m_columns.begin() + column);
        for (Row& r : m_rows) {
            // Rows that end before the column have nothing to remove, and erasing there would run
            // past the end.
            if (r.texts.size() > size_t(column)) {
                r.texts.erase(r.texts.begin() + column);
            }
        }
        endRemoveColumns();
    }
    void RefreshCheck(int row)
    {
        const QModelIndex cell = index(row, 0);
        Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    }

    std::vector<Row> m_rows;
    std::vector<Column> m_columns;
};

namespace {

// One instance serves every grid. All of them write into the same in-memory file, so saving one
// grid's layout keeps the sections of the others.
struct LayoutFileState
{
    CIniFile ini;
    // Says that a load was tried, while fileRead says that it worked; a file that could not be
    // read is therefore not tried again for each grid.
    bool loaded = false;
    bool fileRead = false;
    // A failed save was reported and no save has succeeded since.
    bool failureShown = false;
    QString path = QStringLiteral("\\Program Files\\Pellix\\GRIDSETUP.INI");
};

LayoutFileState& LayoutState()
{
    static LayoutFileState state;
    return state;
}

constexpr QColor kLinkColour(0, 0, 255);

} // namespace

CGridHeaderCtrl::CGridHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHighlightSections(false);
    // Lets a column be dragged fully shut. SaveSetup relies on seeing width 0 for such a column.
    setMinimumSectionSize(0);
    // Sections are resized from code too, for example by FitColumns. Only a resize while the left
    // button is down counts as the user's.
    connect(this, &QHeaderView::sectionResized, this, [this] {
        if (m_pressed) {
            m_tracked = true;
        }
    });
}

void CGridHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_tracked = false;
    QHeaderView::mousePressEvent(event);
}

void CGridHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, as a resize it still makes must count. Both flags are then
    // cleared before the signal, so resizing done by a listener is not taken for another drag.
    QHeaderView::mouseReleaseEvent(event);
    const bool tracked = m_pressed && m_tracked;
    m_pressed = false;
    m_tracked = false;
    if (tracked) {
        Q_EMIT EndTrack();
    }
}

void CGridHeaderCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // -1 stands for the grid as a whole: the menu key was used, or the point lies beyond the last
    // section.
    const int section = event->reason() == QContextMenuEvent::Keyboard ? -1 : logicalIndexAt(event->pos());
    Q_EMIT ContextMenuRequested(section, event->globalPos());
    event->accept();
}

int CGridHeaderCtrl::HeadingWidth(int section) const
{
    // sectionSizeFromContents is protected in QHeaderView. It gives the width the style wants for
    // the heading, whatever width the section has now.
    return sectionSizeFromContents(section).width();
}

CGridListCtrl::CGridListCtrl(QWidget* parent) : QTreeView(parent)
{
    m_model = new CGridModel(this);
    m_header = new CGridHeaderCtrl(this);
    setHeader(m_header);
    setModel(m_model);
    // The tree view makes its header clickable only for sorting; a grid's header taps open its menu.
    m_header->setSectionsClickable(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Every row is taken to be as high as the first, which spares the view from measuring each row
    // of a long list.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);

    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    connect(m_holdTimer, &QTimer::timeout, this, [this] { OnContextMenuRequest(m_holdPos); });

    // setModel creates the selection model, so this connection has to come after it; another model
    // set later would bring a new selection model without the connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CGridListCtrl::OnSelectionChanged);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT ItemDoubleClicked(index.row()); });
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int section) { Q_EMIT ColumnClicked(section, QCursor::pos()); });
    // A right click on the header is the handheld's tap on it.
    connect(m_header, &CGridHeaderCtrl::ContextMenuRequested, this,
            [this](int section, const QPoint& screenPos) { Q_EMIT ColumnClicked(section, screenPos); });
    connect(m_header, &CGridHeaderCtrl::EndTrack, this, [this] {
        m_dirty = true;
        viewport()->update();
    });
}

CGridListCtrl::~CGridListCtrl() = default;

// ---- The layout file ----

void CGridListCtrl::SetLayoutFilePath(const QString& devicePath)
{
    // The cached contents belong to the old path. Dropping them makes the next LoadSetup or
    // SaveSetup read the new file.
    LayoutFileState& state = LayoutState();
    state.path = devicePath;
    state.ini.Clear();
    state.loaded = false;
    state.fileRead = false;
}

QString CGridListCtrl::GetLayoutFilePath()
{
    return LayoutState().path;
}

CIniFile& CGridListCtrl::LayoutFile()
{
    return LayoutState().ini;
}

bool CGridListCtrl::LoadSetupFile()
{
    LayoutFileState& state = LayoutState();
    // The file is read once for each path set; later calls repeat the first outcome and do not
    // notice a change on disk.
    if (!state.loaded) {
        state.ini.Clear();
        state.fileRead = state.ini.Load(pellix::DevicePath(state.path)) != 0;
        state.loaded = true;
    }
    return state.fileRead;
}

void CGridListCtrl::LoadSetup(const QString& gridName)
{
    LoadSetupFile();
    CIniFile& ini = LayoutFile();
    m_stretch = ini.ReadInt(gridName, QStringLiteral("Stretch"), 0) == 1;
    // A grid named "Stock" uses the sections "StockWidths", "StockOrder" and "StockVisible", each
    // keyed by column name. A key missing from the first two leaves the record's own value in
    // place.
    const QString widths = gridName + QStringLiteral("Widths");
    const QString orders = gridName + QStringLiteral("Order");
    const QString visibles = gridName + QStringLiteral("Visible");
    bool firstVisible = true;
    for (int i = 0; i < m_columns.GetCount(); ++i) {
        CGridColumn* record = m_columns.GetAt(i);
        record->m_width = ini.ReadInt(widths, record->m_name, record->m_width);
        // An order no column build places (outside 0-199) would hide the column and leave its
        // texts to land under another heading: such an order is ignored.
        const int order = ini.ReadInt(orders, record->m_name, record->m_order);
        if (order >= 0 && order < kMaxOrder) {
            record->m_order = order;
        }
        // A column the file does not name is shown, whatever the record said before; a stored
        // value other than 1 hides it.
        record->m_visible = ini.ReadInt(visibles, record->m_name, 1) == 1;
        // A visible column only 0 or 1 pixel wide could hardly be seen or grabbed.
        if (record->m_visible && record->m_width < 2) {
            record->m_width = 10;
        }
        if (record->m_visible && firstVisible) {
            // The first visible column of the built-in order always comes leftmost.
            firstVisible = false;
            record->m_order = 0;
            // The records before i shift one place right and those after it stay, so the loop
            // neither skips nor repeats one. Being at the head also settles a tie: if another
            // record has order 0 as well, RebuildColumns meets this one first.
            m_columns.MoveToHead(i);
        }
    }
    m_dirty = false;
}

bool CGridListCtrl::SaveSetup(const QString& gridName)
{
    if (!m_dirty) {
        return true;
    }
    // Cleared whatever the outcome; SaveChangedSetup sets it again after a failure, so that its
    // next call tries once more.
    m_dirty = false;
    // Makes sure the stored contents are in memory before anything is written, so saving this grid
    // does not drop the other sections of the file.
    LoadSetupFile();
    CIniFile& ini = LayoutFile();
    const QString widths = gridName + QStringLiteral("Widths");
    const QString orders = gridName + QStringLiteral("Order");
    const QString visibles = gridName + QStringLiteral("Visible");
    if (ini.FindSection(gridName) < 0) {
        ini.AddSection(gridName, QString());
    }
    ini.WriteInt(gridName, QStringLiteral("Stretch"), m_stretch ? 1 : 0);
    for (const QString& section : {widths, orders, visibles}) {
        if (ini.FindSection(section) < 0) {
            ini.AddSection(section, QString());
        }
    }
    for (int column = GetColumnCount() - 1; column >= 0; --column) {
        // Widths come from the header, which is where a drag changes them. A hidden record has no
        // column in a column build, so its stored width and order stay as they are. The heading is
        // cut to the same limit as the record names, or FindByName would miss a long one.
        const int width = GetColumnWidth(column);
        const QString name = GetColumnText(column).left(CGridColumn::kMaxName);
        // A column dragged shut keeps the width and order stored before.
        if (width > 0) {
            ini.WriteInt(widths, name, width);
            if (const CGridColumn* record = m_columns.FindByName(name)) {
                ini.WriteInt(orders, name, record->m_order);
            }
        }
    }
    // Runs over the records, not the grid columns, since the hidden ones have to be written too.
    for (int i = 0; i < m_columns.GetCount(); ++i) {
        const CGridColumn* record = m_columns.GetAt(i);
        ini.WriteInt(visibles, record->m_name, record->m_visible ? 1 : 0);
    }
    return ini.Save(pellix::DevicePath(LayoutState().path)) != 0;
}

bool CGridListCtrl::SaveChangedSetup(const QString& gridName)
{
    // Tested here although SaveSetup tests it as well: its true for an unchanged layout would
    // otherwise pass for a successful save and clear failureShown.
    if (!m_dirty) {
        return true;
    }
    LayoutFileState& state = LayoutState();
    if (SaveSetup(gridName)) {
        state.failureShown = false;
        return true;
    }
    m_dirty = true;
    // The flag is shared by all grids. Three failed saves in a row show one message, and a save
    // that succeeds lets the next failure be reported again.
    if (!state.failureShown) {
        state.failureShown = true;
        QString text = QStringLiteral("The column layout could not be saved.");
        if (!state.ini.LastError().isEmpty()) {
            text += u'\n' + state.ini.LastError();
        }
        // The text is copied into the lambda, since the box may be shown after this function has
        // returned.
        auto show = [text] { pellix::ShowMessage(text, QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION); };
        // A screen saves while the frame switches it away: the box waits until the switch is done,
        // unless the window is closing and no later moment comes.
        if (window()->isHidden()) {
            show();
        } else {
            QTimer::singleShot(0, qApp, show);
        }
    }
    return false;
}

// ---- Columns ----

void CGridListCtrl::MakeLinkFont()
{
    // A copy of the present font, so changeEvent has to make it again when the grid's font
    // changes.
    m_linkFont = font();
    m_linkFont.setUnderline(true);
    m_linkFontMade = true;
}

void CGridListCtrl::RebuildColumns()
{
    if (!m_linkFontMade) {
        MakeLinkFont();
    }
    // Measured widths belong to the columns they were measured in.
    m_measuredWidths.clear();
    // In this mode the records do not drive the columns, so those already in the grid are kept.
    if (m_mode == ModeFixed) {
        return;
    }
    // The rows stay, but the texts in the deleted columns go with them, so a grid with rows has to
    // be filled again after a rebuild.
    DeleteAllColumns();
    if (m_mode != ModeColumns) {
        // The other modes show one column without a heading, as wide as the viewport; resizeEvent
        // keeps it that wide.
        InsertColumn(0, QString(), LVCFMT_LEFT, viewport()->width());
        return;
    }
    int next = 0;
    // Orders may have gaps and repeats: visible records with orders 0, 3, 3 and 7 get columns 0,
    // 1, 2 and 3, the two 3s in list order. The list itself is not reordered.
    for (int order = 0; order < kMaxOrder; ++order) {
        for (int i = 0; i < m_columns.GetCount(); ++i) {
            CGridColumn* record = m_columns.GetAt(i);
            if (record->m_visible && record->m_order == order) {
                record->m_columnIndex = next;
                InsertColumn(next, record->m_name, LVCFMT_LEFT, record->m_width);
                ++next;
            }
        }
    }
    // A visible record that this build did not place must not keep the index of an earlier build:
    // its texts would be written under another column's heading. Hidden records keep theirs, which
    // tells the column setup where they were last shown.
    for (int i = 0; i < m_columns.GetCount(); ++i) {
        CGridColumn* record = m_columns.GetAt(i);
        if (record->m_visible && (record->m_order < 0 || record->m_order >= kMaxOrder)) {
            record->m_columnIndex = -1;
        }
    }
}

void CGridListCtrl::FitColumns()
{
    const int count = GetColumnCount();
    if (count == 0) {
        return;
    }
    // Section resizes only schedule repaints, so no painting happens between them; turning the
    // viewport's updates off here would leave them off for good when the grid's own were off.
    m_fitting = true;
    if (m_stretch) {
        const int client = viewport()->width();
        if (count == 1) {
            SetColumnWidth(0, std::max(0, client - 20));
        } else {
            std::vector<int> widths(static_cast<size_t>(count), 0);
            for (int i = 0; i < count; ++i) {
                // All widths are read before the first one is set, so the proportions come from a
                // single state of the header.
                widths[size_t(i)] = GetColumnWidth(i);
            }
            const std::vector<int> fitted = StretchedWidths(widths, client);
            for (int i = 0; i < count; ++i) {
                SetColumnWidth(i, fitted[size_t(i)]);
            }
        }
    } else if (m_autoWidth && !m_measuredWidths.empty()) {
        // These widths are gathered by drawRow, so nothing is changed here until rows have been
        // painted with automatic widths on.
        for (int i = 0; i < count && size_t(i) < m_measuredWidths.size(); ++i) {
            SetColumnWidth(i, m_measuredWidths[size_t(i)]);
        }
    }
    viewport()->update();
    m_fitting = false;
}

namespace {

// Widths in proportion to `base` that add up to at most `client`, none below its floor: a column
// whose share would be narrower keeps its floor and the others share what is left. Shut columns
// (base 0) stay shut. Empty when the floors alone do not fit.
std::vector<int> ProportionalAbove(const std::vector<int>& base, const std::vector<int>& floors, int client)
{
    const size_t count = base.size();
    std::vector<bool> atFloor(count, false);
    // Each round pins the columns whose share falls below their floor and shares out the rest
    // again. Base 100, 100, 200 with floors 80, 20, 20 in 240 pixels starts at ratio 0.6; the
    // first column would get 60 and is pinned at 80. The other 160 pixels over 300 give 53 and
    // 106, rounded down so the sum stays within the client width. Every repeated round pins at
    // least one more column, so the loop ends.
    for (;;) {
        qint64 taken = 0;
        qint64 shared = 0;
        for (size_t i = 0; i < count; ++i) {
            if (base[i] > 0) {
                (atFloor[i] ? taken : shared) += atFloor[i] ? floors[i] : base[i];
            }
        }
        if (taken > client) {
            return {};
        }
        // With every open column pinned, or all of them shut, nothing is left to share; 0 avoids a
        // division by zero.
        const double ratio = shared > 0 ? double(client - taken) / double(shared) : 0.0;
        bool raised = false;
        for (size_t i = 0; i < count; ++i) {
            if (base[i] > 0 && !atFloor[i] && base[i] * ratio < floors[i]) {
                atFloor[i] = true;
                raised = true;
            }
        }
        if (!raised) {
            std::vector<int> widths(count, 0);
            for (size_t i = 0; i < count; ++i) {
                if (base[i] > 0) {
                    widths[i] = atFloor[i] ? floors[i] : int(std::floor(base[i] * ratio));
                }
            }
            return widths;
        }
    }
}

} // namespace

const std::vector<int>& CGridListCtrl::TextWidths() const
{
    // Measures every row, not only those in view, and keeps the result until the flag is cleared.
    // Code that changes texts, columns or the font must clear it, or stretching works with stale
    // widths.
    if (!m_textWidthsValid) {
        m_textWidths.assign(size_t(GetColumnCount()), 0);
        for (int column = 0; column < GetColumnCount(); ++column) {
            CWidestText widest(font());
            for (const CGridModel::Row& row : m_model->m_rows) {
                if (size_t(column) < row.texts.size()) {
                    widest.Add(row.texts[size_t(column)]);
                }
            }
            m_textWidths[size_t(column)] = widest.Widest();
        }
        m_textWidthsValid = true;
    }
    return m_textWidths;
}

std::vector<int> CGridListCtrl::StretchedWidths(const std::vector<int>& widths, int client) const
{
    const size_t count = widths.size();
    const std::vector<int>& texts = TextWidths();
    const int space = fontMetrics().horizontalAdvance(u' ');
    // Where the label of column 0 starts: past the check box.
    const int labelStart = (m_extendedStyle & LVS_EX_CHECKBOXES) != 0
                               ? 2 + style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 3
                               : 0;
    // What a column needs to show its texts whole, and its heading too; a column with no text at
    // all can make do with the start of its heading.
    std::vector<int> content(count, 0);
    std::vector<int> whole(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const int text = i < texts.size() ? texts[i] : 0;
        // Mirrors the insets of drawRow: the label loses one space on the left and two on the
        // right, the other columns two on each side. A change there has to be made here too.
        const int inset = i == 0 ? labelStart + 3 * space + 2 : 4 * space;
        const int heading = m_header->HeadingWidth(int(i));
        const int least = std::min(heading, 4 * space + 2 * fontMetrics().averageCharWidth());
        // With a space of 4, an average character of 6, a heading of 90 and a text of 40, `least`
        // is min(90, 28) = 28. In a column other than 0 the content then needs max(28, 56) = 56,
        // and the whole column 90.
        content[i] = text > 0 ? std::max(least, text + inset) : least;
        whole[i] = std::max(content[i], heading);
    }
    // The first try keeps texts and headings whole, the second only the texts, so headings are cut
    // before any text is.
    for (const std::vector<int>* floors : {&whole, &content}) {
        std::vector<int> fitted = ProportionalAbove(widths, *floors, client);
        if (!fitted.empty()) {
            return fitted;
        }
    }
    // The window is too narrow even for the texts: each column gets the same share of what its
    // texts need, so the widest texts keep the widest columns.
    qint64 sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += widths[i] > 0 ? content[i] : 0;
    }
    std::vector<int> fitted(count, 0);
    // Contents of 300 and 100 in 200 pixels become 150 and 50. Shut columns stay at 0, and with no
    // open column the sum is 0 and the division is never reached.
    for (size_t i = 0; i < count && sum > 0; ++i) {
        if (widths[i] > 0) {
            fitted[i] = int(std::floor(double(content[i]) * client / double(sum)));
        }
    }
    return fitted;
}

int CGridListCtrl::InsertColumn(int column, const QString& heading, int format, int width)
{
    // A position outside the range becomes the nearest end, so the returned index, not the one
    // passed in, tells where the column went.
    column = std::clamp(column, 0, GetColumnCount());
    m_model->InsertColumn(column, heading, format);
    m_textWidthsValid = false;
    // The header has a section for the column only after the model has announced it.
    m_header->resizeSection(column, std::max(0, width));
    return column;
}

bool CGridListCtrl::DeleteColumn(int column)
{
    if (column < 0 || column >= GetColumnCount()) {
        return false;
    }
    m_model->RemoveColumn(column);
    m_textWidthsValid = false;
    return true;
}

void CGridListCtrl::DeleteAllColumns()
{
    // Going from the last column down keeps the remaining indexes valid.
    for (int column = GetColumnCount() - 1; column >= 0; --column) {
        m_model->RemoveColumn(column);
    }
    m_textWidthsValid = false;
}

int CGridListCtrl::GetColumnCount() const
{
    return m_model->columnCount();
}

int CGridListCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_header->sectionSize(column) : 0;
}

bool CGridListCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount()) {
        return false;
    }
    m_header->resizeSection(column, std::max(0, width));
    return true;
}

QString CGridListCtrl::GetColumnText(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_model->m_columns[size_t(column)].heading : QString();
}

int CGridListCtrl::GetColumnFormat(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_model->m_columns[size_t(column)].format : LVCFMT_LEFT;
}

// ---- Rows ----

int CGridListCtrl::InsertItem(int row, const QString& text, quintptr data)
{
    row = std::clamp(row, 0, GetItemCount());
    // While check boxes are on a new row starts unticked, the same as SetExtendedStyle gives to
    // rows that already exist.
    m_model->InsertRow(row, text, data, (m_extendedStyle & LVS_EX_CHECKBOXES) != 0 ? 1 : 0);
    m_rowByDataValid = false;
    m_textWidthsValid = false;
    return row;
}

int CGridListCtrl::AppendItems(std::vector<RowInit> rows)
{
    const int first = GetItemCount();
    // A row may hold its label before there is any column, so at least one text is allowed;
    // SetItemText uses the same limit. Texts beyond the limit are dropped.
    const int columns = std::max(1, GetColumnCount());
    for (RowInit& init : rows) {
        if (int(init.texts.size()) > columns) {
            init.texts.resize(size_t(columns));
        }
    }
    m_model->AppendRows(rows, (m_extendedStyle & LVS_EX_CHECKBOXES) != 0 ? 1 : 0);
    m_rowByDataValid = false;
    m_textWidthsValid = false;
    return first;
}

bool CGridListCtrl::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= std::max(1, GetColumnCount())) {
        return false;
    }
    m_model->SetText(row, column, text);
    m_textWidthsValid = false;
    // A text change does not touch the state, so the signal carries the same value as old and new
    // state.
    const unsigned state = RowState(row);
    Q_EMIT ItemChanged(row, LVIF_TEXT, state, state);
    return true;
}

QString CGridListCtrl::GetItemText(int row, int column) const
{
    return row >= 0 && row < GetItemCount() ? m_model->Text(row, column) : QString();
}

bool CGridListCtrl::SetItemData(int row, quintptr data)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    m_model->m_rows[size_t(row)].data = data;
    // The map still has the row under its old value, so it must be built anew.
    m_rowByDataValid = false;
    m_textWidthsValid = false;
    const unsigned state = RowState(row);
    Q_EMIT ItemChanged(row, LVIF_PARAM, state, state);
    return true;
}

quintptr CGridListCtrl::GetItemData(int row) const
{
    return row >= 0 && row < GetItemCount() ? m_model->m_rows[size_t(row)].data : 0;
}

bool CGridListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    m_model->RemoveRow(row);
    m_rowByDataValid = false;
    m_textWidthsValid = false;
    return true;
}

void CGridListCtrl::DeleteAllItems()
{
    m_model->RemoveAllRows();
    m_rowByDataValid = false;
    m_textWidthsValid = false;
}

int CGridListCtrl::GetItemCount() const
{
    return int(m_model->m_rows.size());
}

int CGridListCtrl::FindItemByData(quintptr data) const
{
    // Built on the first look-up after a change of the rows, so that finding many rows (a search
    // over a long list) costs one pass instead of one per row.
    if (!m_rowByDataValid) {
        m_rowByData.clear();
        m_rowByData.reserve(GetItemCount());
        // Backwards, because a later insert replaces an earlier one: when rows 2 and 5 hold the
        // same value, row 2 is left in the map and is the one found.
        for (int row = GetItemCount() - 1; row >= 0; --row) {
            m_rowByData.insert(m_model->m_rows[size_t(row)].data, row);
        }
        m_rowByDataValid = true;
    }
    return m_rowByData.value(data, -1);
}

unsigned CGridListCtrl::RowState(int row) const
{
    // The check image sits above the low state bits, as in a Windows list view: unticked is 1 <<
    // 12 = 0x1000, ticked 0x2000. The row is not checked here, so callers must pass a valid one.
    unsigned state = unsigned(m_model->m_rows[size_t(row)].image) << 12;
    if (selectionModel()->isRowSelected(row, QModelIndex())) {
        state |= LVIS_SELECTED;
    }
    if (currentIndex().isValid() && currentIndex().row() == row) {
        state |= LVIS_FOCUSED;
    }
    return state;
}

unsigned CGridListCtrl::GetItemState(int row, unsigned mask) const
{
    return row >= 0 && row < GetItemCount() ? RowState(row) & mask : 0;
}

bool CGridListCtrl::SetCheck(int row, bool checked)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    const unsigned char image = checked ? 2 : 1;
    CGridModel::Row& r = m_model->m_rows[size_t(row)];
    // Nothing changes, so no signal is sent; it still counts as success.
    if (r.image == image) {
        return true;
    }
    // Has to be read before the image is replaced, since RowState works from the stored image.
    const unsigned oldState = RowState(row);
    r.image = image;
    m_model->RefreshCheck(row);
    Q_EMIT ItemChanged(row, LVIF_STATE, oldState, RowState(row));
    return true;
}

bool CGridListCtrl::GetCheck(int row) const
{
    return row >= 0 && row < GetItemCount() && m_model->m_rows[size_t(row)].image == 2;
}

void CGridListCtrl::ToggleCheck(int row)
{
    // Without this test SetCheck would give the row a box in a grid that has none.
    if ((m_extendedStyle & LVS_EX_CHECKBOXES) != 0) {
        SetCheck(row, !GetCheck(row));
    }
}

bool CGridListCtrl::SetItemSelected(int row, bool selected)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    const QModelIndex index = m_model->index(row, 0);
    auto flags = (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    if (selected) {
        // Selecting also makes the row current, while deselecting leaves the current row alone.
        // Neither flag clears the selection, so other selected rows stay selected.
        selectionModel()->setCurrentIndex(index, flags);
    } else {
        selectionModel()->select(index, flags);
    }
    return true;
}

int CGridListCtrl::GetSelectedCount() const
{
    return int(selectionModel()->selectedRows().size());
}

QList<int> CGridListCtrl::GetSelectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = selectionModel()->selectedRows();
    rows.reserve(selected.size());
    for (const QModelIndex& index : selected) {
        rows.append(index.row());
    }
    // The selection model lists rows in the order of its ranges, not by position, so they are
    // sorted for callers that walk them up or down.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CGridListCtrl::EnsureVisible(int row)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    scrollTo(m_model->index(row, 0));
    return true;
}

void CGridListCtrl::SetExtendedStyle(unsigned styles)
{
    const bool hadChecks = (m_extendedStyle & LVS_EX_CHECKBOXES) != 0;
    m_extendedStyle = styles;
    const bool checks = (styles & LVS_EX_CHECKBOXES) != 0;
    // Setting the same style again must not wipe the ticks, so the boxes are reset only when the
    // style really switches. No ItemChanged is sent for them.
    if (checks != hadChecks) {
        // Turning check boxes on gives every row an unticked box; off takes them away.
        for (CGridModel::Row& r : m_model->m_rows) {
            r.image = checks ? 1 : 0;
        }
        viewport()->update();
    }
}

void CGridListCtrl::SetSingleSelection(bool single)
{
    setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void CGridListCtrl::SetShowSelectionAlways(bool on)
{
    m_showSelectionAlways = on;
    viewport()->update();
}

void CGridListCtrl::SetRedraw(bool on)
{
    setUpdatesEnabled(on);
    if (on) {
        viewport()->update();
    }
}

void CGridListCtrl::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // Qt reports ranges of cells; the sets reduce them to single rows, so a row split over several
    // ranges is signalled once. A row found in both sets ends as it began and is left out.
    std::set<int> off;
    for (const QItemSelectionRange& range : deselected) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            off.insert(row);
        }
    }
    std::set<int> on;
    for (const QItemSelectionRange& range : selected) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            on.insert(row);
        }
    }
    for (int row : off) {
        // Rows may have gone by the time the signal is handled, and RowState would read past the
        // end. The count is asked for again each time, because a listener may change the rows too.
        if (row < GetItemCount() && on.count(row) == 0) {
            const unsigned state = RowState(row);
            // The selection has already changed, so RowState gives the new state; the old one is
            // made by putting the selected bit back.
            Q_EMIT ItemChanged(row, LVIF_STATE, state | LVIS_SELECTED, state);
        }
    }
    for (int row : on) {
        if (row < GetItemCount() && off.count(row) == 0) {
            const unsigned state = RowState(row);
            Q_EMIT ItemChanged(row, LVIF_STATE, state & ~LVIS_SELECTED, state);
        }
    }
}

// ---- Context menu ----

void CGridListCtrl::OnContextMenuRequest(const QPoint& screenPos)
{
    if (QWidget* parent = parentWidget()) {
        // Posted rather than sent, so the parent handles it after the present mouse or key event
        // is finished. The event queue owns the new event and deletes it.
        QCoreApplication::postEvent(parent, new CGridContextMenuEvent(this, screenPos));
    }
}

bool CGridListCtrl::event(QEvent* event)
{
    if (event->type() == WM_GRIDCONTEXTMENU) {
        // A request that arrives at the grid itself goes on to its parent as this grid's own, with
        // the position unchanged.
        OnContextMenuRequest(static_cast<CGridContextMenuEvent*>(event)->ScreenPos());
        return true;
    }
    return QTreeView::event(event);
}

void CGridListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint pos = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key: the row menu for the selected rows; without a selection, which gets no row
        // menu, the grid menu of the header, so that it can be reached from the keyboard too.
        if (GetSelectedCount() == 0) {
            Q_EMIT ColumnClicked(-1, m_header->mapToGlobal(QPoint(0, m_header->height())));
            event->accept();
            return;
        }
        if (currentIndex().isValid()) {
            // The menu opens at the middle of the current row instead of the position that came
            // with the key event.
            pos = viewport()->mapToGlobal(visualRect(currentIndex()).center());
        }
    }
    OnContextMenuRequest(pos);
    event->accept();
}

// ---- Drawing ----

QRect CGridListCtrl::CheckBoxRect(int row) const
{
    if ((m_extendedStyle & LVS_EX_CHECKBOXES) == 0 || row < 0 || row >= GetItemCount() || GetColumnCount() == 0) {
        return {};
    }
    const QRect cell = visualRect(m_model->index(row, 0));
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // Used for both drawing and clicks, so the area that reacts is the box that is seen. In a cell
    // with top 100 and height 20, a box 13 high starts at 100 + 7 / 2 = 103.
    return QRect(cell.left() + 2, cell.top() + (cell.height() - h) / 2, w, h);
}

const CGridColumn* CGridListCtrl::StylingRecord(int row, int column) const
{
    // In this mode a record's order names the row it styles, not a column.
    if (m_mode == ModeRowStyled) {
        for (int i = 0; i < m_columns.GetCount(); ++i) {
            if (m_columns.GetAt(i)->m_order == row) {
                return m_columns.GetAt(i);
            }
        }
        return nullptr;
    }
    for (int i = 0; i < m_columns.GetCount(); ++i) {
        const CGridColumn* record = m_columns.GetAt(i);
        // Column 0 is styled by the record with order 0, whether or not it is marked visible; the
        // other columns by the visible record placed in them.
        if (column == 0 ? record->m_order == 0 : (record->m_visible && record->m_columnIndex == column)) {
            return record;
        }
    }
    return nullptr;
}

void CGridListCtrl::RaiseMeasuredWidth(int column, int width) const
{
    if (m_measuredWidths.empty()) {
        // Each column starts from the width of the record it shows.
        m_measuredWidths.assign(size_t(GetColumnCount()), 0);
        for (int i = 0; i < m_columns.GetCount(); ++i) {
            const CGridColumn* record = m_columns.GetAt(i);
            if (record->m_visible && record->m_columnIndex >= 0 && record->m_columnIndex < GetColumnCount()) {
                m_measuredWidths[size_t(record->m_columnIndex)] = record->m_width;
            }
        }
    }
    // Widths only grow here, so scrolling back to shorter texts does not narrow a column;
    // RebuildColumns clears them for a new start.
    if (column >= 0 && size_t(column) < m_measuredWidths.size() && m_measuredWidths[size_t(column)] < width) {
        m_measuredWidths[size_t(column)] = width;
        // A wider text has come into view: widen its column once the painting is done, so that
        // nothing stays cut short until the next fill.
        if (!m_stretch && !m_fitQueued && GetColumnWidth(column) < width) {
            // Painting many rows queues a single refit. The timer is tied to the grid, so it does
            // not fire once the grid is gone.
            m_fitQueued = true;
            auto* self = const_cast<CGridListCtrl*>(this);
            QTimer::singleShot(0, self, [self] {
                self->m_fitQueued = false;
                self->FitColumns();
            });
        }
    }
}

void CGridListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_mode != ModeColumns && m_mode != ModeRowStyled) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    const int columns = GetColumnCount();
    const int row = index.row();
    if (columns == 0 || row < 0 || row >= GetItemCount()) {
        return;
    }
    // A selected row loses its highlight while the focus is elsewhere, unless the grid was told to
    // show the selection at all times.
    const bool highlighted =
        selectionModel()->isRowSelected(row, QModelIndex()) && (hasFocus() || m_showSelectionAlways);
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QPalette& pal = palette();
    const QFontMetrics metrics(font());
    const QFontMetrics linkMetrics(m_linkFont);
    const int space = metrics.horizontalAdvance(u' ');
    const int top = option.rect.top();
    const int height = option.rect.height();

    // Which columns of this row are links.
    std::vector<bool> links(size_t(columns), false);
    // Column 0 goes through StylingRecord because in row-styled mode the link type depends on the
    // row; the loop below covers only the columns after it.
    if (const CGridColumn* first = StylingRecord(row, 0)) {
        links[0] = first->m_type == CGridColumn::kTypeLink;
    }
    if (m_mode == ModeColumns) {
        for (int i = 0; i < m_columns.GetCount(); ++i) {
            const CGridColumn* record = m_columns.GetAt(i);
            if (record->m_visible && record->m_type == CGridColumn::kTypeLink && record->m_columnIndex > 0 &&
                record->m_columnIndex < columns) {
                links[size_t(record->m_columnIndex)] = true;
            }
        }
    }

    // Header positions already include horizontal scrolling, so `left` is negative once the grid
    // is scrolled to the right.
    const int left = m_header->sectionViewportPosition(0);
    const int right = m_header->sectionViewportPosition(columns - 1) + m_header->sectionSize(columns - 1);
    painter->fillRect(QRect(left, top, right - left, height),
                      highlighted ? pal.brush(group, QPalette::Highlight) : pal.brush(group, QPalette::Base));

    const QColor textColour = pal.color(group, highlighted ? QPalette::HighlightedText : QPalette::Text);
    const QColor linkColour = highlighted ? textColour : kLinkColour;
    bool linkSet = false;
    painter->setFont(font());
    painter->setPen(textColour);
    // Draws the text clipped to `clip`; `width` is its measured width.
    auto drawText = [&](const QRect& clip, const QRect& rect, const QString& text, int width, Qt::Alignment alignment,
                        bool link) {
        if (text.isEmpty() || rect.width() <= 0) {
            return;
        }
        // linkSet remembers which font and pen the painter has, so they are switched only when
        // link and plain text alternate. This holds as long as all texts of the row are drawn
        // through this lambda.
        if (link != linkSet) {
            painter->setFont(link ? m_linkFont : font());
            painter->setPen(link ? linkColour : textColour);
            linkSet = link;
        }
        painter->setClipRect(clip);
        const QFontMetrics& fm = link ? linkMetrics : metrics;
        painter->drawText(rect, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                          width <= rect.width() ? text : fm.elidedText(text, Qt::ElideRight, rect.width()));
    };

    painter->save();
    // Column 0: the check box and the label.
    const QRect first(left, top, m_header->sectionSize(0), height);
    QRect label = first;
    const unsigned char image = m_model->m_rows[size_t(row)].image;
    if (image != 0) {
        QStyleOptionViewItem check;
        check.initFrom(this);
        check.rect = CheckBoxRect(row);
        check.state = QStyle::State_Enabled | (image == 2 ? QStyle::State_On : QStyle::State_Off);
        // Keeps the box from spilling into the next column when column 0 is narrower than the box.
        painter->setClipRect(first);
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, this);
        label.setLeft(check.rect.right() + 3);
    }
    label.adjust(space, 0, -2 * space, 0);
    const QString& labelText = m_model->TextRef(row, 0);
    const int labelWidth = labelText.isEmpty() ? 0 : (links[0] ? linkMetrics : metrics).horizontalAdvance(labelText);
    if (m_autoWidth) {
        // The bracket is the room the check box takes. With `left` 0, a space of 4 and a box
        // ending at 14, the label starts at 14 + 3 + 4 = 21, so the bracket is 17 and a text of 60
        // asks for 60 + 32 + 17 = 109. Without a box it is 0.
        RaiseMeasuredWidth(0, labelWidth + 32 + (label.left() - left - space));
    }
    drawText(first, label, labelText, labelWidth, Qt::AlignLeft, links[0]);

    // The other columns, each inset by two spaces on both sides.
    for (int column = 1; column < columns; ++column) {
        // Columns scrolled out of view are gone through as well, so their texts are also measured
        // for automatic widths.
        const QString& text = m_model->TextRef(row, column);
        const int width = text.isEmpty() ? 0 : (links[size_t(column)] ? linkMetrics : metrics).horizontalAdvance(text);
        if (m_autoWidth) {
            // Room for the insets too, so a fitted column shows its whole text.
            RaiseMeasuredWidth(column, width + 4 * space);
        }
        const QRect cell(m_header->sectionViewportPosition(column), top, m_header->sectionSize(column), height);
        drawText(cell, cell.adjusted(2 * space, 0, -2 * space, 0), text, width, m_model->Alignment(column),
                 links[size_t(column)]);
    }
    // Drops the clip of the last cell, which would otherwise cut the focus frame drawn across the
    // whole row.
    painter->restore();

    if (hasFocus() && currentIndex().isValid() && currentIndex().row() == row) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = QRect(left, top, right - left, height);
        focus.backgroundColor = pal.color(group, highlighted ? QPalette::Highlight : QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
}

// ---- Input ----

void CGridListCtrl::mousePressEvent(QMouseEvent* event)
{
    m_holdTimer->stop();
    // Mouse events made from touches have a synthesized source. Only those start the hold timer; a
    // real mouse asks for the menu with its right button.
    if (event->button() == Qt::LeftButton && event->source() != Qt::MouseEventNotSynthesized) {
        m_holdPos = event->globalPosition().toPoint();
        m_holdTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    }
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && CheckBoxRect(index.row()).contains(event->position().toPoint())) {
            // The tick changes before the base class handles the same press, which then also
            // selects the row as usual.
            ToggleCheck(index.row());
        }
    }
    QTreeView::mousePressEvent(event);
}

void CGridListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // A finger that moves further than the drag distance is scrolling or dragging, not holding.
    if (m_holdTimer->isActive() &&
        (event->globalPosition().toPoint() - m_holdPos).manhattanLength() > QApplication::startDragDistance()) {
        m_holdTimer->stop();
    }
    QTreeView::mouseMoveEvent(event);
}

void CGridListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    m_holdTimer->stop();
    QTreeView::mouseReleaseEvent(event);
}

void CGridListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && (m_extendedStyle & LVS_EX_CHECKBOXES) != 0 && currentIndex().isValid()) {
        ToggleCheck(currentIndex().row());
        event->accept();
        return;
    }
    // Return goes to the owner that answers it; otherwise on to the dialog's default button.
    static const QMetaMethod returnPressed = QMetaMethod::fromSignal(&CGridListCtrl::ItemReturnPressed);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        isSignalConnected(returnPressed)) {
        // The row is -1 when the grid has no current row.
        Q_EMIT ItemReturnPressed(currentIndex().isValid() ? currentIndex().row() : -1);
        event->accept();
        return;
    }
    // Selecting a row runs the owner's handlers, and one of them may delete the grid; the member
    // below is reset only if the grid still exists.
    const QPointer<CGridListCtrl> guard = this;
    // True only while the key is being handled, so selection signals sent in that time can be told
    // from those of the mouse or of code.
    m_keySelecting = true;
    // The focus gives the grid a current row without selecting it: the first Up or Down selects
    // that row rather than skipping it.
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier &&
        currentIndex().isValid() && !selectionModel()->hasSelection()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
    } else {
        QTreeView::keyPressEvent(event);
    }
    if (guard) {
        m_keySelecting = false;
    }
}

void CGridListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // The grid's own refit: it never marks the layout changed.
    if (m_fitting) {
        // New widths can show or hide a scroll bar and so resize the viewport in the middle of
        // FitColumns; fitting again from here would recurse.
        return;
    }
    if (m_mode == ModeColumns && m_stretch) {
        // A stretched grid shares out the new width at once. Without stretching the column widths
        // stay as they are when the window changes.
        FitColumns();
    } else if (m_mode != ModeColumns && m_mode != ModeFixed && GetColumnCount() == 1) {
        SetColumnWidth(0, viewport()->width());
    }
}

void CGridListCtrl::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The cached widths were measured in the old font. The link font is remade only if it
        // exists already; otherwise RebuildColumns makes it from the new font.
        m_textWidthsValid = false;
        if (m_linkFontMade) {
            MakeLinkFont();
        }
    }
}
