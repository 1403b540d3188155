/*
 * Tests the grid control from its stored column layout down to the pixels it draws. Layout tests
 * write an INI file under a temporary device root, add column records, then call LoadSetup and
 * RebuildColumns in that order before they compare the columns shown or the file saved. Others
 * send mouse, key and context-menu events and watch signals, the parent widget or the dirty flag,
 * which decides whether SaveSetup writes. Drawing tests grab the viewport and count coloured
 * pixels. The setup step gives each test row a fresh folder, so no stored layout leaks from one to
 * the next.
 */
#include "platform/DevicePath.h"
#include "support/ScopedFileSizeLimit.h"
#include "ui/UiTestSupport.h"
#include "ui/controls/GridListCtrl.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A path as the device writes it. DevicePath turns it into a real path, which these tests expect
// below the temporary root.
const QString kLayoutPath = QStringLiteral("\\Program Files\\Pellix\\GRIDSETUP.INI");
const QString kGrid = QStringLiteral("PATIENT_GRID");

struct ColumnSpec
{
    const char* name;
    int width;
    int type;
};

// The first columns of the patient list, in the order the view adds them.
const ColumnSpec kColumns[] = {
    {"Patient Name", 115, 0}, {"First Name", 75, 0}, {"Last Name", 75, 0}, {"Account", 75, 0}};

// Adds records only; the grid shows them as columns after RebuildColumns. The count must not
// exceed the four entries of kColumns. Each record's position in the list is also its built-in
// order, so "Account" starts with order 3.
void AddColumns(CGridListCtrl& grid, int count = 4)
{
    for (int i = 0; i < count; ++i) {
        grid.GetColumns().Add(i, QString::fromLatin1(kColumns[i].name), QString(), kColumns[i].type, 101 + i, true, 0,
                              0, 0, 0, kColumns[i].width);
    }
}

// "name:width" of each column shown, left to right.
QStringList Shown(const CGridListCtrl& grid)
{
    // Name and width go into one string, so a single comparison covers which columns are shown,
    // their order and their widths.
    QStringList shown;
    for (int i = 0; i < grid.GetColumnCount(); ++i) {
        shown << QStringLiteral("%1:%2").arg(grid.GetColumnText(i)).arg(grid.GetColumnWidth(i));
    }
    return shown;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Records the context-menu requests that reach a grid's parent.
class CParent : public QWidget
{
public:
    // The two lists grow together: entry i of each comes from the same request.
    QList<QPoint> m_requests;
    QList<QWidget*> m_grids;

protected:
    bool event(QEvent* event) override
    {
        // The type must be checked before the cast, since other events of the widget pass through
        // here too and aren't CGridContextMenuEvent objects.
        if (event->type() == WM_GRIDCONTEXTMENU) {
            auto* request = static_cast<CGridContextMenuEvent*>(event);
            m_requests.append(request->ScreenPos());
            m_grids.append(request->Grid());
            return true;
        }
        return QWidget::event(event);
    }
};

// A grid whose client area is exactly its own size, so widths can be predicted.
void MakeClientExact(CGridListCtrl& grid, int width)
{
    // A frame or a scroll bar would take pixels from the viewport. With both gone, a grid resized
    // to 300 has a viewport 300 wide, which the last check confirms before a test relies on it.
    grid.setFrameShape(QFrame::NoFrame);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.resize(width, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.viewport()->width(), width);
}

int CountPixels(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& match)
{
    int count = 0;
    // Clipped to the image, so no pixel outside it is read. A rectangle wholly outside gives an
    // empty area, and the loops then count 0.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += match(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The longest horizontal run of matching pixels in the rectangle: an underline is a long run.
int LongestRun(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& match)
{
    int best = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Starts again on each line, so a run can't continue from the end of one line into the
        // next. Matches of yes, yes, no, yes give 2, not 3.
        int run = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            run = match(image.pixelColor(x, y)) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

} // namespace

class TestGridListCtrl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and before each of its data rows, so every row
    // starts without a layout file.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Must be set before a path is resolved through DevicePath, so that files land in the new
        // temporary folder.
        qputenv("PELLIX_DEVICE_ROOT", m_root->path().toUtf8());
        QDir().mkpath(m_root->path() + QStringLiteral("/Program Files/Pellix"));
        CGridListCtrl::SetLayoutFilePath(kLayoutPath);
    }

    // A stored layout file and the columns a grid shows after loading it.
    void loadSetup_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("stretch");

        const QStringList builtIn = {QStringLiteral("Patient Name:115"), QStringLiteral("First Name:75"),
                                     QStringLiteral("Last Name:75"), QStringLiteral("Account:75")};
        // A null QByteArray means that no file is written at all. The test asks isNull(), so an
        // empty but existing file would be a different case.
        QTest::newRow("no file: built-in columns") << QByteArray() << builtIn << false;
        QTest::newRow("other grid only") << QByteArray("[PATIENT_CHARGES_VISIT_GRID]\nStretch=1\n") << builtIn << false;
        // Only the two columns named in the file change; "Patient Name" and "Last Name" have no
        // entry and keep 115 and 75.
        QTest::newRow("stored widths, stretch on")
            << QByteArray("[PATIENT_GRID]\nStretch=1\n[PATIENT_GRIDWidths]\nFirst Name=40\nAccount=90\n") //
            << QStringList{QStringLiteral("Patient Name:115"), QStringLiteral("First Name:40"),
                           QStringLiteral("Last Name:75"), QStringLiteral("Account:90")}
            << true;
        QTest::newRow("stretch other than 1 is off") << QByteArray("[PATIENT_GRID]\nStretch=2\n") << builtIn << false;
        QTest::newRow("hidden column") << QByteArray("[PATIENT_GRIDVisible]\nFirst Name=0\n")
                                       << QStringList{QStringLiteral("Patient Name:115"),
                                                      QStringLiteral("Last Name:75"), QStringLiteral("Account:75")}
                                       << false;
        // Marks the limit: 0 and 1 are raised to 10, while 2 is taken as it stands.
        QTest::newRow("widths 0 and 1 shown 10 wide")
            << QByteArray("[PATIENT_GRIDWidths]\nFirst Name=0\nLast Name=1\nAccount=2\n")
            << QStringList{QStringLiteral("Patient Name:115"), QStringLiteral("First Name:10"),
                           QStringLiteral("Last Name:10"), QStringLiteral("Account:2")}
            << false;
        // The orders 0, 3, 1, 2 put "Last Name" and "Account" ahead of "First Name", which moves
        // to the end.
        QTest::newRow("stored order")
            << QByteArray("[PATIENT_GRIDOrder]\nPatient Name=0\nFirst Name=3\nLast Name=1\nAccount=2\n")
            << QStringList{QStringLiteral("Patient Name:115"), QStringLiteral("Last Name:75"),
                           QStringLiteral("Account:75"), QStringLiteral("First Name:75")}
            << false;
        QTest::newRow("equal orders in list order")
            << QByteArray("[PATIENT_GRIDOrder]\nFirst Name=2\nLast Name=2\nAccount=2\n") << builtIn << false;
        // "Patient Name" has the highest order, 3, but still leads as the first visible record.
        // The others follow by their orders 0, 1 and 2.
        QTest::newRow("first visible column leftmost whatever its stored order")
            << QByteArray("[PATIENT_GRIDOrder]\nPatient Name=3\nFirst Name=0\nLast Name=1\nAccount=2\n")
            << QStringList{QStringLiteral("Patient Name:115"), QStringLiteral("First Name:75"),
                           QStringLiteral("Last Name:75"), QStringLiteral("Account:75")}
            << false;
        // With "Patient Name" hidden, "First Name" becomes the first visible record and leads in
        // spite of its order 3. "Last Name" and "Account" follow with their built-in 2 and 3.
        QTest::newRow("first column hidden: the next visible one leads")
            << QByteArray("[PATIENT_GRIDVisible]\nPatient Name=0\n[PATIENT_GRIDOrder]\nFirst Name=3\n")
            << QStringList{QStringLiteral("First Name:75"), QStringLiteral("Last Name:75"),
                           QStringLiteral("Account:75")}
            << false;
        QTest::newRow("every column hidden: no columns")
            << QByteArray("[PATIENT_GRIDVisible]\nPatient Name=0\nFirst Name=0\nLast Name=0\nAccount=0\n")
            << QStringList() << false;
        // Both values fall just outside the range, so the two columns keep their built-in orders 2
        // and 3.
        QTest::newRow("order outside 0-199 ignored")
            << QByteArray("[PATIENT_GRIDOrder]\nLast Name=200\nAccount=-1\n") << builtIn << false;
        // "PatientName" lacks the blank and "patient name" differs in case, so neither counts.
        // Only the exact name sets the width, to 60.
        QTest::newRow("keys are the names with their blanks")
            << QByteArray("[PATIENT_GRIDWidths]\nPatientName=1\npatient name=2\nPatient Name=60\n")
            << QStringList{QStringLiteral("Patient Name:60"), QStringLiteral("First Name:75"),
                           QStringLiteral("Last Name:75"), QStringLiteral("Account:75")}
            << false;
        // "wide" becomes width 0 and is raised to 10. "yes" becomes 0 as well, which hides "Last
        // Name".
        QTest::newRow("values that are not numbers read as 0")
            << QByteArray("[PATIENT_GRIDWidths]\nFirst Name=wide\n[PATIENT_GRIDVisible]\nLast Name=yes\n")
            << QStringList{QStringLiteral("Patient Name:115"), QStringLiteral("First Name:10"),
                           QStringLiteral("Account:75")}
            << false;
    }

    void loadSetup()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, shown);
        QFETCH(bool, stretch);
        if (!file.isNull()) {
            WriteFile(pellix::DevicePath(kLayoutPath), file);
        }
        CGridListCtrl grid;
        AddColumns(grid);
        // Set first, so that the later check proves that loading and rebuilding leave the flag
        // off.
        grid.SetDirty(true);
        grid.LoadSetup(kGrid);
        grid.RebuildColumns();
        QCOMPARE(Shown(grid), shown);
        QCOMPARE(grid.GetStretch(), stretch);
        QVERIFY(!grid.IsDirty());
        // The static call reports whether a layout file could be read, which here is the case
        // exactly when the row wrote one.
        QCOMPARE(CGridListCtrl::LoadSetupFile(), !file.isNull());
    }

    // Whatever orders the file holds, every visible column is shown once, with its own texts under
    // its own heading, also after a build from other orders.
    void textsUnderTheirHeadings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("headings");
        const QStringList builtIn = {QStringLiteral("Patient Name"), QStringLiteral("First Name"),
                                     QStringLiteral("Last Name"), QStringLiteral("Account")};
        // 250 is out of range, so "Account" keeps its 3. "First Name" takes 11 and moves behind
        // it, which gives the orders 0, 2, 3, 11.
        QTest::newRow("order 250") << QByteArray("[PATIENT_GRIDOrder]\nAccount=250\nFirst Name=11\n")
                                   << QStringList{QStringLiteral("Patient Name"), QStringLiteral("Last Name"),
                                                  QStringLiteral("Account"), QStringLiteral("First Name")};
        QTest::newRow("order -1") << QByteArray("[PATIENT_GRIDOrder]\nFirst Name=-1\nLast Name=-7\n") << builtIn;
        // The two sides of the upper limit: 200 is ignored and "First Name" keeps 1, while 199 is
        // accepted and sends "Last Name" to the end.
        QTest::newRow("order 200 and 199") << QByteArray("[PATIENT_GRIDOrder]\nFirst Name=200\nLast Name=199\n")
                                           << QStringList{QStringLiteral("Patient Name"), QStringLiteral("First Name"),
                                                          QStringLiteral("Account"), QStringLiteral("Last Name")};
        QTest::newRow("duplicates") << QByteArray("[PATIENT_GRIDOrder]\nFirst Name=2\nLast Name=2\nAccount=2\n")
                                    << builtIn;
        // One value has no digits and the other is too large for a 32-bit integer. Neither may
        // move its column.
        QTest::newRow("not numbers") << QByteArray("[PATIENT_GRIDOrder]\nFirst Name=x\nLast Name=99999999999\n")
                                     << builtIn;
    }
    void textsUnderTheirHeadings()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, headings);
        WriteFile(pellix::DevicePath(kLayoutPath), file);
        CGridListCtrl grid;
        AddColumns(grid);
        // A first build from the built-in orders, as a view shows its grid before the layout changes.
        grid.RebuildColumns();
        grid.LoadSetup(kGrid);
        grid.RebuildColumns();
        // Filled as the list views fill it: each visible record's text at its record's column.
        grid.InsertItem(0, QString());
        const CGridColumnList& records = grid.GetColumns();
        for (int i = 0; i < records.GetCount(); ++i) {
            const CGridColumn* record = records.GetAt(i);
            // A record's place in the list isn't its column once an order is stored. In the "order
            // 250" row, record 1, "First Name", stands in column 3. Text written at the list
            // position would land under a wrong heading.
            if (record->m_visible && record->m_columnIndex >= 0) {
                QVERIFY(grid.SetItemText(0, record->m_columnIndex, record->m_name));
            }
        }
        QStringList shown;
        for (int column = 0; column < grid.GetColumnCount(); ++column) {
            shown << grid.GetColumnText(column);
            // Each cell was filled with its own record's name, so a cell equal to its heading
            // proves that the record's column index points at the right column.
            QCOMPARE(grid.GetItemText(0, column), grid.GetColumnText(column));
        }
        QCOMPARE(shown, headings);
    }

    // A layout "file" that cannot be read (a folder in its place) leaves the built-in columns.
    void unreadableFile()
    {
        // Makes a folder named like the layout file. The path then exists, yet opening it as a
        // file fails.
        QDir().mkpath(pellix::DevicePath(kLayoutPath));
        CGridListCtrl grid;
        AddColumns(grid);
        grid.LoadSetup(kGrid);
        grid.RebuildColumns();
        QCOMPARE(Shown(grid).size(), 4);
        QCOMPARE(grid.GetColumnWidth(0), 115);
        QVERIFY(!CGridListCtrl::LoadSetupFile());
    }

    // The columns as changed before the save, and the file afterwards, byte for byte.
    void saveSetup_data()
    {
        // "before" is the file at the start, null for none. "change" is a comma-separated list of
        // steps that the test carries out, and "after" is compared byte for byte, so the order of
        // sections and keys counts too.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("after");

        // The widths and orders are written from the last column to the first, the visible flags
        // from the first to the last. The byte comparison holds the code to both.
        QTest::newRow("first save of two columns")
            << QByteArray() << 2 << QString()
            << QByteArray("[PATIENT_GRID]\nStretch=0\n"
                          "[PATIENT_GRIDWidths]\nFirst Name=75\nPatient Name=115\n"
                          "[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n"
                          "[PATIENT_GRIDVisible]\nPatient Name=1\nFirst Name=1\n");
        // The hidden "First Name" gets a visible flag of 0 but no width and no order. "Last Name"
        // keeps order 2 although it now stands in column 1, so orders aren't renumbered to close
        // the gap.
        QTest::newRow("stretch on, column hidden")
            << QByteArray() << 3 << QStringLiteral("stretch,hide First Name")
            << QByteArray("[PATIENT_GRID]\nStretch=1\n"
                          "[PATIENT_GRIDWidths]\nLast Name=75\nPatient Name=115\n"
                          "[PATIENT_GRIDOrder]\nLast Name=2\nPatient Name=0\n"
                          "[PATIENT_GRIDVisible]\nPatient Name=1\nFirst Name=0\nLast Name=1\n");
        // A column shut to width 0 writes neither its width nor its order, so the stored 60
        // survives and the file comes out unchanged.
        QTest::newRow("zero width keeps the stored width and order")
            << QByteArray("[PATIENT_GRID]\nStretch=0\n[PATIENT_GRIDWidths]\nFirst Name=60\nPatient Name=115\n"
                          "[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n"
                          "[PATIENT_GRIDVisible]\nPatient Name=1\nFirst Name=1\n")
            << 2 << QStringLiteral("width 1 0")
            << QByteArray("[PATIENT_GRID]\nStretch=0\n[PATIENT_GRIDWidths]\nFirst Name=60\nPatient Name=115\n"
                          "[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n"
                          "[PATIENT_GRIDVisible]\nPatient Name=1\nFirst Name=1\n");
        // "Patient Name" goes from 100 to 130 on its own line and "First Name" is added below it.
        // The key "Gone", which matches no column, stays. Sections the file lacked are put at its
        // end.
        QTest::newRow("keys changed in place, new keys appended, other grids kept")
            << QByteArray("[PATIENT_CHARGES_VISIT_GRID]\nStretch=1\n"
                          "[PATIENT_GRIDWidths]\nPatient Name=100\n"
                          "[PATIENT_GRIDVisible]\nPatient Name=1\nGone=0\n")
            << 2 << QStringLiteral("width 0 130")
            << QByteArray("[PATIENT_CHARGES_VISIT_GRID]\nStretch=1\n"
                          "[PATIENT_GRIDWidths]\nPatient Name=130\nFirst Name=75\n"
                          "[PATIENT_GRIDVisible]\nPatient Name=1\nGone=0\nFirst Name=1\n"
                          "[PATIENT_GRID]\nStretch=0\n"
                          "[PATIENT_GRIDOrder]\nFirst Name=1\nPatient Name=0\n");
    }

    void saveSetup()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, columns);
        QFETCH(QString, change);
        QFETCH(QByteArray, after);
        const QString path = pellix::DevicePath(kLayoutPath);
        if (!before.isNull()) {
            WriteFile(path, before);
        }
        CGridListCtrl grid;
        AddColumns(grid, columns);
        grid.LoadSetup(kGrid);
        // The steps need two passes. Hiding changes a record and shows its effect in the next
        // rebuild, so it comes first; a width step addresses a built column by index, so it has to
        // wait until after the rebuild.
        for (const QString& step : change.split(u',', Qt::SkipEmptyParts)) {
            if (step == QStringLiteral("stretch")) {
                grid.SetStretch(true);
            } else if (step.startsWith(QStringLiteral("hide "))) {
                // The 5 skips "hide " with its blank. The name must belong to a column that was
                // added, since the record found is used at once.
                grid.GetColumns().FindByName(step.mid(5))->m_visible = false;
            }
        }
        grid.RebuildColumns();
        for (const QString& step : change.split(u',', Qt::SkipEmptyParts)) {
            const QStringList words = step.split(u' ');
            // "width 0 130" splits into the word, column 0 and width 130. The "stretch" and "hide"
            // steps start with other words and are passed over in this pass.
            if (words.first() == QStringLiteral("width")) {
                grid.SetColumnWidth(words.at(1).toInt(), words.at(2).toInt());
            }
        }
        // Changes made by code don't set the flag, and SaveSetup writes nothing without it.
        grid.SetDirty(true);
        QVERIFY(grid.SaveSetup(kGrid));
        QVERIFY(!grid.IsDirty());
        QCOMPARE(ReadFile(path), after);
    }

    // Nothing changed, nothing written; and a saved zero-width column comes back with its old width.
    void saveOnlyWhenDirtyAndReloadAfterZeroWidth()
    {
        const QString path = pellix::DevicePath(kLayoutPath);
        {
            CGridListCtrl grid;
            AddColumns(grid, 2);
            grid.LoadSetup(kGrid);
            grid.RebuildColumns();
            // Returns true although nothing is written: having nothing to save counts as success.
            QVERIFY(grid.SaveSetup(kGrid));
            QVERIFY(!QFile::exists(path));
            grid.SetColumnWidth(1, 50);
            grid.SetDirty(true);
            QVERIFY(grid.SaveSetup(kGrid));
            // The file holds 50 from the save before. Width 0 must not replace it, so the grid
            // built below comes back with 50, not with 0 or the built-in 75.
            grid.SetColumnWidth(1, 0);
            grid.SetDirty(true);
            QVERIFY(grid.SaveSetup(kGrid));
        }
        CGridListCtrl::SetLayoutFilePath(kLayoutPath);
        // The first grid is gone by now, so the width of 50 has to come from the stored layout.
        CGridListCtrl grid;
        AddColumns(grid, 2);
        grid.LoadSetup(kGrid);
        grid.RebuildColumns();
        QCOMPARE(Shown(grid), (QStringList{QStringLiteral("Patient Name:115"), QStringLiteral("First Name:50")}));
    }

    // A layout file that cannot be written whole (a full disk: here a small file-size limit) keeps
    // the old one, and the caller learns of it.
    void saveFailureKeepsOldFile()
    {
        const QString path = pellix::DevicePath(kLayoutPath);
        const QByteArray old("[PATIENT_GRID]\nStretch=1\n");
        WriteFile(path, old);
        CGridListCtrl grid;
        AddColumns(grid, 4);
        grid.LoadSetup(kGrid);
        grid.RebuildColumns();
        grid.SetDirty(true);

        bool saved = true;
        {
            // The old file has 25 bytes and fits, but the new one doesn't: its first two sections
            // with just the "Patient Name" width already take 63, and more keys follow. The block
            // ends the limit before the results are checked.
            const ScopedFileSizeLimit limit(64);
            QVERIFY(limit.IsOk());
            saved = grid.SaveSetup(kGrid);
        }

        QVERIFY(!saved);
        // The flag is cleared even though the write failed. A further SaveSetup would therefore
        // write nothing until something marks the grid changed again.
        QVERIFY(!grid.IsDirty());
        QCOMPARE(ReadFile(path), old);
        // The folder must hold the layout file alone, so a failed save may not leave a partly
        // written file beside it.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("GRIDSETUP.INI")});
    }

    // Client width and column widths before and after FitColumns with stretch on.
    void stretch_data()
    {
        QTest::addColumn<int>("client");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("fitted");
        // A single column doesn't fill the client: 300 less 20 gives 280, whatever its width was
        // before.
        QTest::newRow("one column: 20 narrower than the client") << 300 << QList<int>{115} << QList<int>{280};
        // Each width is multiplied by the client width and divided by the sum of the widths: 100 *
        // 300 / 150 = 200 and 50 * 300 / 150 = 100.
        QTest::newRow("proportions kept") << 300 << QList<int>{100, 50} << QList<int>{200, 100};
        // The widths add up to 265. 115 * 200 / 265 is 86.8 and becomes 86; 75 * 200 / 265 is 56.6
        // and becomes 56. The total of 198 stays within 200, where rounding to the nearest would
        // give 201.
        QTest::newRow("rounded down, sum within the client")
            << 200 << QList<int>{115, 75, 75} << QList<int>{86, 56, 56};
        QTest::newRow("narrowed") << 100 << QList<int>{150, 50} << QList<int>{75, 25};
        // The widths add up to 0, so there are no proportions to share the client by.
        QTest::newRow("all shut: left alone") << 300 << QList<int>{0, 0} << QList<int>{0, 0};
        // The shut column takes no share and stays at 0, and the open one gets the full 300. The
        // 20 pixels are held back only when the grid has a single column.
        QTest::newRow("one shut, one open") << 300 << QList<int>{0, 60} << QList<int>{0, 300};
    }

    void stretch()
    {
        QFETCH(int, client);
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, fitted);
        CGridListCtrl grid;
        // Comes before the columns, because the expected widths are worked out from the exact
        // client width.
        MakeClientExact(grid, client);
        for (int i = 0; i < widths.size(); ++i) {
            grid.InsertColumn(i, QStringLiteral("C%1").arg(i), LVCFMT_LEFT, widths.at(i));
        }
        grid.SetStretch(true);
        // Fitted while the grid's drawing is off, as the views fill it.
        grid.SetRedraw(false);
        grid.FitColumns();
        grid.SetRedraw(true);
        // Fitting must not leave drawing switched off: after SetRedraw(true) the viewport has to
        // accept updates again.
        QVERIFY(grid.viewport()->updatesEnabled());
        QList<int> actual;
        int sum = 0;
        for (int i = 0; i < grid.GetColumnCount(); ++i) {
            actual << grid.GetColumnWidth(i);
            sum += grid.GetColumnWidth(i);
        }
        QCOMPARE(actual, fitted);
        QVERIFY(sum <= client);
        QVERIFY(!grid.IsDirty());
    }

    // Only the user's drag of a column edge marks the layout changed; the grid's own resizes do not.
    void onlyUserDragMarksDirty()
    {
        CGridListCtrl grid;
        MakeClientExact(grid, 400);
        AddColumns(grid, 3);
        grid.LoadSetup(kGrid);
        grid.RebuildColumns();
        // This call, the fit and the resize below all change widths from code. The flag must stay
        // off through the three of them, or a layout nobody touched would be saved.
        grid.SetColumnWidth(1, 90);
        grid.SetStretch(true);
        grid.FitColumns();
        grid.resize(300, 200);
        QApplication::processEvents();
        QVERIFY(!grid.IsDirty());

        QHeaderView* header = grid.header();
        // The last pixel of column 0. A press this close to the border takes hold of the edge for
        // resizing instead of clicking the heading.
        const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
        const int y = header->height() / 2;
        const int before = header->sectionSize(0);
        auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            // A move event names no button as its cause, even while one is held. The held button
            // is passed separately in "buttons".
            QMouseEvent event(type, QPointF(x, y), header->viewport()->mapToGlobal(QPointF(x, y)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &event);
        };
        send(QEvent::MouseMove, edge, Qt::NoButton);
        send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
        send(QEvent::MouseMove, edge + 25, Qt::LeftButton);
        // The drag is still going on here; the flag is set only when the button is let go.
        QVERIFY(!grid.IsDirty());
        send(QEvent::MouseButtonRelease, edge + 25, Qt::NoButton);
        // Shows that the events really resized the column, so the flag checked next isn't set by a
        // press and release alone.
        QVERIFY(header->sectionSize(0) != before);
        QVERIFY(grid.IsDirty());
    }

    // Check boxes: a tap on the box and Space toggle it; the change carries the old and new states.
    void checkBoxes()
    {
        CParent parent;
        auto* grid = new CGridListCtrl(&parent);
        parent.resize(300, 200);
        grid->resize(300, 200);
        grid->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        grid->InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 200);
        grid->InsertItem(0, QStringLiteral("Adams"), 11);
        grid->InsertItem(1, QStringLiteral("Baker"), 12);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        QSignalSpy changes(grid, &CGridListCtrl::ItemChanged);
        QVERIFY(!grid->GetCheck(0));
        // Under the state image mask, 0x1000 stands for an unticked box and 0x2000 for a ticked
        // one.
        QCOMPARE(grid->GetItemState(0, LVIS_STATEIMAGEMASK), 0x1000u);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CheckBoxRect(1).center());
        QVERIFY(grid->GetCheck(1));
        QVERIFY(!grid->GetCheck(0));
        bool sawCheck = false;
        // Looks for one matching entry instead of an exact number, since a tap may change the
        // selection state as well. Argument 0 is the row, 2 the old state and 3 the new state.
        for (const QList<QVariant>& change : changes) {
            if (change.at(0).toInt() == 1 && (change.at(2).toUInt() & LVIS_STATEIMAGEMASK) == 0x1000u &&
                (change.at(3).toUInt() & LVIS_STATEIMAGEMASK) == 0x2000u) {
                sawCheck = true;
            }
        }
        QVERIFY(sawCheck);

        // A tap on the text selects without ticking.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(0, 0)).center() + QPoint(40, 0));
        QVERIFY(!grid->GetCheck(0));
        QCOMPARE(grid->GetSelectedRows(), QList<int>{0});
        // Space works on the current row, which the tap before made row 0.
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(grid->GetCheck(0));

        changes.clear();
        QVERIFY(grid->SetCheck(0, true));
        QCOMPARE(changes.size(), 0); // no change, no notification
        QVERIFY(grid->SetCheck(0, false));
        QCOMPARE(changes.size(), 1);
        // The grid has rows 0 and 1 only, so the call is refused with false.
        QVERIFY(!grid->SetCheck(5, true));
    }

    // The context-menu gesture posts WM_GRIDCONTEXTMENU to the parent with the screen position; the
    // grid answers one sent to itself the same way.
    void contextMenuRequest()
    {
        CParent parent;
        auto* grid = new CGridListCtrl(&parent);
        grid->InsertColumn(0, QStringLiteral("Name"));
        grid->InsertItem(0, QStringLiteral("Adams"));
        const QPoint screen(321, 654);
        // The local point (5, 5) and the screen point differ clearly, so the check shows which of
        // the two the parent receives.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), screen);
        QApplication::sendEvent(grid->viewport(), &event);
        // The grid posts its request instead of sending it, so the parent sees nothing until its
        // posted events are delivered.
        QCoreApplication::sendPostedEvents(&parent);
        QCOMPARE(parent.m_requests, QList<QPoint>{screen});
        QCOMPARE(parent.m_grids.value(0), grid);

        // This position is already in screen coordinates and must arrive at the parent unchanged.
        CGridContextMenuEvent direct(grid, QPoint(7, 8));
        QApplication::sendEvent(grid, &direct);
        QCoreApplication::sendPostedEvents(&parent);
        QCOMPARE(parent.m_requests.size(), 2);
        QCOMPARE(parent.m_requests.at(1), QPoint(7, 8));
    }

    // Press and hold on a touch screen is the context-menu gesture; a mouse held down is not.
    void touchHold_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<bool>("release");
        QTest::addColumn<int>("requests");
        QTest::newRow("touch held") << true << false << 1;
        QTest::newRow("touch let go early") << true << true << 0;
        QTest::newRow("mouse held") << false << false << 0;
    }

    void touchHold()
    {
        QFETCH(bool, touch);
        QFETCH(bool, release);
        QFETCH(int, requests);
        CParent parent;
        auto* grid = new CGridListCtrl(&parent);
        grid->resize(200, 100);
        grid->InsertColumn(0, QStringLiteral("Name"));
        grid->InsertItem(0, QStringLiteral("Adams"));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const QPointF at = grid->visualRect(grid->model()->index(0, 0)).center();
        // Qt marks mouse events that the system makes from touch input with this source. It is the
        // only difference between the "touch held" and "mouse held" rows.
        const Qt::MouseEventSource source = touch ? Qt::MouseEventSynthesizedBySystem : Qt::MouseEventNotSynthesized;
        QMouseEvent press(QEvent::MouseButtonPress, at, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier, source);
        QApplication::sendEvent(grid->viewport(), &press);
        if (release) {
            QMouseEvent up(QEvent::MouseButtonRelease, at, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier, source);
            QApplication::sendEvent(grid->viewport(), &up);
        }
        // Waits 200 ms beyond the platform's hold time with the event loop running, so the timer
        // can fire and the request can arrive. The rows that expect no request need the same wait,
        // or they would pass too early.
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
        QCOMPARE(parent.m_requests.size(), requests);
    }

    // Records whose column index points past the columns are ignored, never read or written past the end.
    void staleColumnIndexes()
    {
        CGridListCtrl grid;
        AddColumns(grid, 2);
        grid.SetAutoWidth(true);
        grid.RebuildColumns();
        // The index is spoilt after the rebuild, so nothing sets it right again before the grid
        // draws. The link type and the automatic widths give drawing a reason to consult the
        // records.
        grid.GetColumns()
            .Add(7, QStringLiteral("Lost"), QString(), CGridColumn::kTypeLink, 9, true, 0, 0, 0, 0, 30)
            ->m_columnIndex = 99;
        grid.GetColumns()
            .Add(8, QStringLiteral("Before"), QString(), CGridColumn::kTypeLink, 9, true, 0, 0, 0, 0, 30)
            ->m_columnIndex = -5;
        grid.InsertItem(0, QStringLiteral("x"));
        grid.SetItemText(0, 1, QStringLiteral("y"));
        MakeClientExact(grid, 300);
        // Grabbing the viewport makes the grid paint, and painting is when column texts are
        // measured. The measured widths must still number two afterwards, one for each real
        // column.
        grid.viewport()->grab();
        QCOMPARE(grid.GetMeasuredWidths().size(), size_t(2));
        grid.FitColumns();
        QCOMPARE(grid.GetColumnCount(), 2);
    }

    void columnClick()
    {
        CGridListCtrl grid;
        grid.resize(300, 200);
        grid.InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 100);
        grid.InsertColumn(1, QStringLiteral("Room"), LVCFMT_LEFT, 100);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy clicks(&grid, &CGridListCtrl::ColumnClicked);
        QHeaderView* header = grid.header();
        // Clicks 50 pixels into a column 100 wide, far from both edges, where a press would begin
        // a resize.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(1) + 50, header->height() / 2));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), 1);
        QVERIFY(!grid.IsDirty());
    }

    // Rows and columns: texts follow inserted and deleted columns; out-of-range requests change nothing.
    void rowsAndColumns()
    {
        CGridListCtrl grid;
        grid.InsertColumn(0, QStringLiteral("A"));
        grid.InsertColumn(1, QStringLiteral("C"));
        // Row 99 lies past the end of the empty grid, so the item is appended and its real index,
        // 0, is returned.
        const int row = grid.InsertItem(99, QStringLiteral("a0"), 42);
        QCOMPARE(row, 0);
        QVERIFY(grid.SetItemText(0, 1, QStringLiteral("c0")));
        // Goes in between "A" and "C", so "c0" moves from column 1 to 2 and the new cell is empty.
        // Deleting "A" afterwards brings it back to 1.
        grid.InsertColumn(1, QStringLiteral("B"));
        QCOMPARE(grid.GetItemText(0, 1), QString());
        QCOMPARE(grid.GetItemText(0, 2), QStringLiteral("c0"));
        QVERIFY(grid.DeleteColumn(0));
        QCOMPARE(grid.GetItemText(0, 1), QStringLiteral("c0"));
        // The data belongs to the row, so deleting the first column, which held the row's own
        // text, doesn't affect it.
        QCOMPARE(grid.GetItemData(0), quintptr(42));
        QCOMPARE(grid.FindItemByData(42), 0);
        QCOMPARE(grid.FindItemByData(7), -1);

        QVERIFY(!grid.SetItemText(1, 0, QStringLiteral("x")));
        QVERIFY(!grid.SetItemText(0, 9, QStringLiteral("x")));
        QVERIFY(!grid.SetItemText(-1, 0, QStringLiteral("x")));
        QCOMPARE(grid.GetItemText(-1, 0), QString());
        QCOMPARE(grid.GetItemText(0, -1), QString());
        QVERIFY(!grid.DeleteItem(3));
        QVERIFY(!grid.DeleteColumn(5));
        QVERIFY(!grid.SetItemSelected(4, true));
        // A row that doesn't exist reads as 0, the same value a row could hold as its data.
        QCOMPARE(grid.GetItemData(8), quintptr(0));
        QVERIFY(grid.DeleteItem(0));
        QCOMPARE(grid.GetItemCount(), 0);
    }

    // Rows appended in one step read back like rows made cell by cell: texts beyond the columns are
    // dropped, check boxes start unticked, and rows are found by their data afterwards.
    void appendItems()
    {
        CGridListCtrl grid;
        grid.InsertColumn(0, QStringLiteral("Code"));
        grid.InsertColumn(1, QStringLiteral("Description"));
        // One row is already there, and check boxes are switched on after it. The appended rows
        // must fit in behind it and have working boxes of their own.
        grid.InsertItem(0, QStringLiteral("first"), 1);
        grid.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
        std::vector<CGridListCtrl::RowInit> rows;
        // Three texts for two columns: "extra" has no column and is dropped.
        rows.push_back({{QStringLiteral("a"), QStringLiteral("alpha"), QStringLiteral("extra")}, 10});
        rows.push_back({{QStringLiteral("b"), QString()}, 11});
        // No texts at all; the row is still made, with empty cells and its data 12.
        rows.push_back({{}, 12});
        // The return value is the index of the first new row, which is 1 because row 0 was there
        // before.
        QCOMPARE(grid.AppendItems(std::move(rows)), 1);
        QCOMPARE(grid.GetItemCount(), 4);
        QCOMPARE(grid.GetItemText(1, 1), QStringLiteral("alpha"));
        QCOMPARE(grid.GetItemText(1, 2), QString());
        QCOMPARE(grid.GetItemText(2, 0), QStringLiteral("b"));
        QCOMPARE(grid.GetItemText(3, 0), QString());
        QCOMPARE(grid.FindItemByData(12), 3);
        QCOMPARE(grid.FindItemByData(1), 0);
        QVERIFY(!grid.GetCheck(2));
        QVERIFY(grid.SetCheck(2, true));
        QVERIFY(grid.GetCheck(2));
        QVERIFY(grid.SetItemText(2, 1, QStringLiteral("beta")));
        QCOMPARE(grid.GetItemText(2, 1), QStringLiteral("beta"));
        // Nothing is added, and the result is the row count, the index at which a first new row
        // would have stood.
        QCOMPARE(grid.AppendItems({}), 4);
    }

    // A link column: blue and underlined in an unselected row, underlined in the highlight text colour
    // in a selected one.
    void linkColumn()
    {
        CGridListCtrl grid;
        grid.GetColumns().Add(0, QStringLiteral("Patient Name"), QString(), 0, 101, true, 0, 0, 0, 0, 120);
        grid.GetColumns().Add(1, QStringLiteral("Account"), QString(), CGridColumn::kTypeLink, 104, true, 0, 0, 0, 0,
                              120);
        grid.RebuildColumns();
        for (int row = 0; row < 2; ++row) {
            grid.InsertItem(row, QStringLiteral("Row %1").arg(row));
            // Eight wide letters make the text, and with it the underline, longer than the 40
            // pixels asked for below.
            grid.SetItemText(row, 1, QStringLiteral("MMMMMMMM"));
        }
        grid.SetItemSelected(1, true);
        MakeClientExact(grid, 260);
        grid.clearFocus();
        const QImage image = grid.viewport()->grab().toImage();
        // Taken from the active colours although the grid has just given up the focus, so the
        // selected row is expected to look the same without it.
        const QColor highlightText = grid.palette().color(QPalette::Active, QPalette::HighlightedText);
        auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; };
        // Allows a difference of 30 in lightness, so drawn pixels needn't match the palette colour
        // exactly.
        auto light = [&](QColor c) { return qAbs(c.lightness() - highlightText.lightness()) < 30; };
        const QRect unselected = grid.visualRect(grid.model()->index(0, 1));
        const QRect selected = grid.visualRect(grid.model()->index(1, 1));
        QVERIFY(CountPixels(image, unselected, blue) > 20);
        QVERIFY(LongestRun(image, unselected, blue) > 40);
        QCOMPARE(CountPixels(image, selected, blue), 0);
        QVERIFY(LongestRun(image, selected, light) > 40);
        // The plain column has no underline.
        const QRect plain = grid.visualRect(grid.model()->index(0, 0));
        auto dark = [](QColor c) { return c.lightness() < 100; };
        // Letters alone give only short runs of dark pixels, so a run under 15 rules out an
        // underline.
        QVERIFY(LongestRun(image, plain, dark) < 15);
    }

    // One full-width column whose rows take their style from the record of the same order.
    void rowStyledMode()
    {
        CGridListCtrl grid;
        grid.SetMode(CGridListCtrl::ModeRowStyled);
        grid.GetColumns().Add(0, QStringLiteral("Plain"), QString(), 0, 1, true, 0, 0, 0, 0, 50);
        grid.GetColumns().Add(1, QStringLiteral("Link"), QString(), CGridColumn::kTypeLink, 2, true, 0, 0, 0, 0, 50);
        // The client width has to be settled before the rebuild, because in this mode the single
        // column takes the width of the client and not the 50 of its records.
        MakeClientExact(grid, 240);
        grid.RebuildColumns();
        QCOMPARE(grid.GetColumnCount(), 1);
        QCOMPARE(grid.GetColumnWidth(0), 240);
        grid.InsertItem(0, QStringLiteral("MMMMMMMM"));
        grid.InsertItem(1, QStringLiteral("MMMMMMMM"));
        const QImage image = grid.viewport()->grab().toImage();
        auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; };
        // Row 0 follows the plain record 0 and row 1 the link record 1, though both stand in the
        // same column with the same text.
        QCOMPARE(CountPixels(image, grid.visualRect(grid.model()->index(0, 0)), blue), 0);
        QVERIFY(LongestRun(image, grid.visualRect(grid.model()->index(1, 0)), blue) > 40);
        grid.resize(300, 200);
        QApplication::processEvents();
        // The column follows the client from 240 to 300 on a resize, without another rebuild.
        QCOMPARE(grid.GetColumnWidth(0), 300);
    }

    // Automatic widths grow to the widest text drawn, so a fitted column shows its whole text.
    void autoWidth()
    {
        CGridListCtrl grid;
        AddColumns(grid, 2);
        grid.SetAutoWidth(true);
        grid.RebuildColumns();
        grid.InsertItem(0, QStringLiteral("x"));
        const QString wide = QStringLiteral("A first name far wider than seventy-five pixels");
        grid.SetItemText(0, 1, wide);
        MakeClientExact(grid, 400);
        // Widths are measured while drawing, so the grid has to be painted once before FitColumns
        // has anything to use.
        grid.viewport()->grab();
        QCOMPARE(grid.GetMeasuredWidths().size(), size_t(2));
        // "x" is far narrower than the column, so the measured width stays at the set 115:
        // measuring only widens.
        QCOMPARE(grid.GetMeasuredWidths().at(0), 115);
        grid.FitColumns();
        QVERIFY(grid.GetColumnWidth(1) >= grid.fontMetrics().horizontalAdvance(wide));
        QCOMPARE(grid.GetColumnWidth(0), 115);
        QVERIFY(!grid.IsDirty());
    }

    void screenshot()
    {
        CGridListCtrl grid;
        grid.setWindowTitle(QStringLiteral("Grid"));
        const char* const names[] = {"Patient Name", "Account", "Room", "DOB"};
        for (int i = 0; i < 4; ++i) {
            // Only "Account" is a link column, so the picture shows both styles side by side.
            grid.GetColumns().Add(i, QString::fromLatin1(names[i]), QString(), i == 1 ? CGridColumn::kTypeLink : 0,
                                  101 + i, true, 0, 0, 0, 0, i == 0 ? 130 : 90);
        }
        grid.RebuildColumns();
        grid.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        const char* const rows[][4] = {{"Adams, Grace", "100231", "4B", "3/7/1961"},
                                       {"Baker, Henry", "100232", "12", "11/21/1948"},
                                       {"Castillo, Maria", "100233", "7A", "1/2/1990"},
                                       {"Dunn, Oliver", "100234", "", "6/30/1975"}};
        for (int r = 0; r < 4; ++r) {
            grid.InsertItem(r, QString::fromLatin1(rows[r][0]));
            for (int c = 1; c < 4; ++c) {
                grid.SetItemText(r, c, QString::fromLatin1(rows[r][c]));
            }
        }
        // Rows 1 and 3 are ticked and row 2 is selected, so the picture shows that the two states
        // are independent.
        grid.SetCheck(1, true);
        grid.SetCheck(3, true);
        grid.SetItemSelected(2, true);
        grid.resize(420, 160);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        SaveScreenshot(&grid, QStringLiteral("grid"));
    }

private:
    // Owns the device root of the current test row. Replacing or destroying it deletes the folder
    // and its files.
    std::unique_ptr<QTemporaryDir> m_root;
};

// Supplies main() with a QApplication, which widgets need. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGridListCtrl)
#include "tst_gridlistctrl.moc"
