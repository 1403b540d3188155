// Filling a grid with 10,000 patient rows and scrolling it from top to bottom, against a plain
// QStandardItemModel behind a QTreeView doing the same work with the same texts in the same run.
// Reports the time ratios and the heap growth per row (targets: fill under 3x, under 2 KB a row).
#include "ui/controls/GridListCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 18;
constexpr int kRuns = 5;

// In the order of the cells MakeRows builds; kColumns must match both lists, because the fill
// loops index them up to kColumns - 1.
const char* const kHeaders[kColumns] = {"Patient Name", "First Name", "Last Name", "Account",    "DOB",
                                        "Gender",       "Phone",      "Allergies", "Location",   "Room",
                                        "Date",         "Complaint",  "Type",      "Medication", "Notes",
                                        "Referring",    "Discharge",  "Assisting"};

// The cell texts of the patient list, made up but of realistic lengths.
std::vector<QStringList> MakeRows()
{
    const char* const first[] = {"Grace", "Henry", "Maria", "Oliver", "Amelia", "Jack", "Sofia", "Liam"};
    const char* const last[] = {"Adams", "Baker", "Castillo", "Dunn", "Ellison", "Fischer", "Gupta", "Horvath"};
    std::vector<QStringList> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString f = QString::fromLatin1(first[i % 8]);
        // The row number makes every last name unique. Row 9 takes first[1] and last[1] and
        // becomes "Baker9, Henry", with account 100009 and birth date 10/10/1949.
        const QString l = QString::fromLatin1(last[(i / 8) % 8]) + QString::number(i);
        rows.push_back({l + QStringLiteral(", ") + f, f, l, QString::number(100000 + i),
                        QStringLiteral("%1/%2/19%3").arg(1 + i % 12).arg(1 + i % 28).arg(40 + i % 60),
                        i % 2 != 0 ? QStringLiteral("M") : QStringLiteral("F"), QStringLiteral("555-01%1").arg(i % 100),
                        QStringLiteral("Penicillin"), QStringLiteral("North Wing"), QString::number(100 + i % 400),
                        QStringLiteral("12/%1/2026").arg(1 + i % 28), QStringLiteral("Chest pain"),
                        QStringLiteral("Inpatient"), QStringLiteral("Aspirin 81 mg"), QStringLiteral("Follow up"),
                        QStringLiteral("Dr. Okafor"), QString(), QStringLiteral("R. Lindqvist")});
    }
    return rows;
}

// Counts the bytes in allocated blocks, so memory that is freed but still held by the allocator
// does not show up as growth.
size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

struct Result
{
    double fillMs = 0;
    double scrollMs = 0;
    double bytesPerRow = 0;
};

// Pages from the top to the bottom, painting each page as the user would see it.
double Scroll(QAbstractItemView& view)
{
    QElapsedTimer timer;
    timer.start();
    QScrollBar* bar = view.verticalScrollBar();
    // At least 1, since a page step of 0 would keep the loop from ever advancing.
    const int page = std::max(1, bar->pageStep());
    for (int value = 0; value <= bar->maximum(); value += page) {
        bar->setValue(value);
        // repaint draws at once, whereas update would only queue a request and let several pages
        // merge into one painting.
        view.viewport()->repaint();
    }
    // The steps can stop short of the end: with a maximum of 100 and a page of 30 the loop shows
    // 0, 30, 60 and 90, and this shows 100.
    bar->setValue(bar->maximum());
    view.viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

Result RunBaseline(const std::vector<QStringList>& rows)
{
    // Taken before the model and the view exist, so their fixed cost is spread over the rows too;
    // 1,000,000 bytes of it would add 100 to each row.
    const size_t before = HeapInUse();
    // Declared before the view so that it is destroyed after it.
    auto model = std::make_unique<QStandardItemModel>(0, kColumns);
    QStringList headers;
    for (const char* header : kHeaders) {
        headers << QString::fromLatin1(header);
    }
    model->setHorizontalHeaderLabels(headers);
    QTreeView view;
    view.setRootIsDecorated(false);
    // Lets the view measure one row and reuse that height, instead of asking for the height of
    // each row.
    view.setUniformRowHeights(true);
    view.setModel(model.get());
    view.resize(480, 640);
    view.show();
    // Showing and first layout finish here, before the clock starts, so the fill time covers only
    // the rows.
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    // Painting is held back during the fill, as SetRedraw(false) does on the grid's side.
    view.setUpdatesEnabled(false);
    for (const QStringList& texts : rows) {
        QList<QStandardItem*> items;
        items.reserve(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QStandardItem(texts.at(c));
            if (c == 0) {
                // Gives the first column a check box, to match the grid's LVS_EX_CHECKBOXES style.
                item->setCheckable(true);
                item->setCheckState(Qt::Unchecked);
            }
            items.append(item);
        }
        // The model takes ownership of the items, so they are freed with it.
        model->appendRow(items);
    }
    view.setUpdatesEnabled(true);
    // Runs the pending layout and painting inside the timed part; it also settles the scroll bar's
    // range, which Scroll relies on.
    QApplication::processEvents();
    Result result;
    result.fillMs = double(timer.nsecsElapsed()) / 1e6;
    // Read after the clock, so the heap trimming is not timed, and before Scroll, so whatever
    // scrolling allocates is left out.
    result.bytesPerRow = double(HeapInUse() - before) / kRows;
    result.scrollMs = Scroll(view);
    return result;
}

// Mirrors RunBaseline step by step, with the same size, texts and measuring points; a change to
// one needs the same change in the other to keep the ratios fair.
Result RunGrid(const std::vector<QStringList>& rows)
{
    const size_t before = HeapInUse();
    CGridListCtrl grid;
    for (int c = 0; c < kColumns; ++c) {
        // The fifth argument runs from 101 to 108 for the first eight columns and from 201 (193 +
        // 8) to 210 for the rest.
        grid.GetColumns().Add(c, QString::fromLatin1(kHeaders[c]), QString(), 0, c < 8 ? 101 + c : 193 + c, true, 0, 0,
                              0, 0, c == 0 ? 115 : 75);
    }
    grid.SetAutoWidth(true);
    grid.RebuildColumns();
    grid.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    grid.resize(480, 640);
    grid.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    grid.SetRedraw(false);
    int index = 0;
    for (const QStringList& texts : rows) {
        // The index is the current row count, so each row goes at the end. The value passed with
        // it starts at 1, so no row carries 0.
        const int row = grid.InsertItem(index, texts.at(0), quintptr(index + 1));
        ++index;
        // Starts at 1 because InsertItem has already set the text of column 0.
        for (int c = 1; c < kColumns; ++c) {
            grid.SetItemText(row, c, texts.at(c));
        }
        grid.SetCheck(row, false);
    }
    grid.SetRedraw(true);
    // Timed as part of the fill, although the baseline has no such step, so its cost counts
    // against the grid.
    grid.FitColumns();
    QApplication::processEvents();
    Result result;
    result.fillMs = double(timer.nsecsElapsed()) / 1e6;
    result.bytesPerRow = double(HeapInUse() - before) / kRows;
    result.scrollMs = Scroll(grid);
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept. The variable has to be set before QApplication is
    // constructed, which is when Qt loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Built once, before any measurement, so neither the time nor the memory of making the texts
    // enters the results.
    const std::vector<QStringList> rows = MakeRows();

    std::vector<double> gridFill, baseFill, gridScroll, baseScroll, gridBytes, baseBytes;
    // The two sides alternate, so a slow spell of the machine tends to touch both rather than one.
    for (int run = 0; run < kRuns; ++run) {
        const Result base = RunBaseline(rows);
        const Result grid = RunGrid(rows);
        baseFill.push_back(base.fillMs);
        gridFill.push_back(grid.fillMs);
        baseScroll.push_back(base.scrollMs);
        gridScroll.push_back(grid.scrollMs);
        baseBytes.push_back(base.bytesPerRow);
        gridBytes.push_back(grid.bytesPerRow);
    }
    // The ratio of the two medians, not the median of the five ratios, so it agrees with the times
    // printed beside it.
    const double fillRatio = Median(gridFill) / Median(baseFill);
    const double scrollRatio = Median(gridScroll) / Median(baseScroll);
    std::printf("grid fill, %d rows x %d columns: %.1f ms; QStandardItemModel: %.1f ms; ratio %.2f (target < 3)\n",
                kRows, kColumns, Median(gridFill), Median(baseFill), fillRatio);
    std::printf("grid scroll top to bottom: %.1f ms; QStandardItemModel: %.1f ms; ratio %.2f\n", Median(gridScroll),
                Median(baseScroll), scrollRatio);
    std::printf("heap growth per row: grid %.0f bytes; QStandardItemModel %.0f bytes (target < 2048)\n",
                Median(gridBytes), Median(baseBytes));
    // Only the fill ratio and the grid's bytes per row decide the exit code; the scroll ratio is
    // printed for information.
    return fillRatio < 3.0 && Median(gridBytes) < 2048.0 ? 0 : 1;
}
