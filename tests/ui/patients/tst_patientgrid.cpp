// Mouse events go through the platform, as a real click does, so that a right button raises the
// context-menu event the way the window system's would.
#define QTEST_QPA_MOUSE_HANDLING

#include "ui/ViewTestSupport.h"
#include "ui/charges/CodesView.h"
#include "ui/kit/Commands.h"
#include "ui/patients/PatientListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QWindow>
#include <QtTest>

namespace {

const QList<CTestPatientSpec> kPatients = {
    {QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0, {1961, 3, 7, 0, 0, 0}, "4B"},
    {QStringLiteral("Henry"), QStringLiteral("Baker"), QStringLiteral("100232"), 1, {1948, 11, 21, 0, 0, 0}, "12"},
    {QStringLiteral("Maria Fernanda"),
     QStringLiteral("Castillo-Whitfield"),
     QStringLiteral("100233"),
     0,
     {1990, 1, 2, 0, 0, 0},
     "7A"}};

const QString kLayoutPath = QStringLiteral("\\Program Files\\Pellix\\GRIDSETUP.INI");

// The centre of a header section, in the header viewport's coordinates.
QPoint SectionCentre(const QHeaderView* header, int section)
{
    return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
}

} // namespace

class TestPatientGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        m_bench->StorePatients(kPatients);
    }
    void cleanup() { m_bench.reset(); }

    // A right click on the header opens the grid menu, a right click on a row the report menu of
    // that row; the menu key does the same from the keyboard.
    void rightClickMenus_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("patient list") << int(IDD_PATIENTLIST);
        QTest::newRow("charges view") << int(IDD_CODES);
    }
    void rightClickMenus()
    {
        QFETCH(int, view);
        CMainFrame& frame = ShowFrame(view);
        CGridListCtrl* grid = Grid();
        QHeaderView* header = grid->header();

        QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, SectionCentre(header, 1));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_bench->m_menus.m_shown, 1);
        QCOMPARE(m_bench->m_menus.m_title, QStringLiteral("Grid Menu"));
        QVERIFY(m_bench->m_menus.Find(ID_GRID_VISIBLE_COLUMNS) != nullptr);

        const QRect row = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_bench->m_menus.m_shown, 2);
        QVERIFY(m_bench->m_menus.Find(ID_SUMMARY_VIEW_HTML) != nullptr);
        QCOMPARE(grid->GetSelectedRows(), QList<int>{0});

        // The menu key (the window system turns it into a keyboard context-menu event for the focus
        // widget): the row menu of the selected row...
        grid->setFocus();
        auto menuKey = [&] {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), frame.mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(QApplication::focusWidget(), &event);
            QCoreApplication::sendPostedEvents();
        };
        menuKey();
        QCOMPARE(m_bench->m_menus.m_shown, 3);
        QVERIFY(m_bench->m_menus.Find(ID_SUMMARY_VIEW_HTML) != nullptr);
        // ...and the grid menu when no row is selected.
        grid->clearSelection();
        menuKey();
        QCOMPARE(m_bench->m_menus.m_shown, 4);
        QCOMPARE(m_bench->m_menus.m_title, QStringLiteral("Grid Menu"));
    }

    // A layout changed on the screen is in the layout file once the screen is left, and the next
    // screen shows it: a dragged column edge, "Resize to fit" from the header's menu.
    void layoutKeptWhenLeaving_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("dragged width") << QStringLiteral("drag");
        QTest::newRow("resize to fit") << QStringLiteral("fit");
    }
    void layoutKeptWhenLeaving()
    {
        QFETCH(QString, change);
        ShowFrame(IDD_PATIENTLIST);
        CGridListCtrl* grid = Grid();
        QHeaderView* header = grid->header();
        // The widths as shown, after the grid has fitted them to the texts it drew.
        QTest::qWait(20);
        int dragged = header->sectionSize(1);
        if (change == QStringLiteral("drag")) {
            const QPoint edge(header->sectionViewportPosition(1) + dragged - 1, header->height() / 2);
            QTest::mouseMove(header->viewport(), edge);
            QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
            QTest::mouseMove(header->viewport(), edge + QPoint(30, 0));
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(30, 0));
            QVERIFY(header->sectionSize(1) >= dragged + 25);
            dragged = header->sectionSize(1);
            QVERIFY(grid->IsDirty());
        } else {
            m_bench->m_menus.m_answer = ID_GRID_RESIZE_TO_FIT;
            QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, SectionCentre(header, 0));
            QVERIFY(grid->GetStretch());
        }
        QVERIFY(!QFile::exists(pellix::DevicePath(kLayoutPath)));

        ShowFrame(IDD_PATIENTLIST);
        m_bench->Deliver();
        const QByteArray file = ReadLayout();
        CGridListCtrl* next = Grid();
        QVERIFY(next != grid);
        if (change == QStringLiteral("drag")) {
            QVERIFY2(file.contains("First Name=" + QByteArray::number(dragged) + '\n'), file.constData());
            QCOMPARE(next->GetColumnWidth(1), dragged);
        } else {
            QVERIFY2(file.contains("[PATIENT_GRID]\nStretch=1\n"), file.constData());
            QVERIFY(next->GetStretch());
        }
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
    }

    // A layout file that cannot be written is reported once, with the reason, however often the
    // screens try; the changes are kept and written once the file can be written again.
    void saveFailureSaidOnce()
    {
        const QString path = pellix::DevicePath(kLayoutPath);
        // A folder where the file should be: neither read nor replaced.
        QVERIFY(QDir().mkpath(path));
        ShowFrame(IDD_PATIENTLIST);
        m_bench->m_menus.m_answer = ID_GRID_RESIZE_TO_FIT;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QHeaderView* header = Grid()->header();
            QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, SectionCentre(header, 0));
            ShowFrame(IDD_PATIENTLIST);
            m_bench->Deliver();
            QCoreApplication::processEvents();
        }
        const auto messages = m_bench->m_sink.Messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.at(0).text.startsWith(QStringLiteral("The column layout could not be saved.\n")),
                 qPrintable(messages.at(0).text));
        QVERIFY(messages.at(0).text.size() > 40);
        QCOMPARE(messages.at(0).caption, QStringLiteral("Error"));
        QCOMPARE(messages.at(0).type, MB_OK | MB_ICONEXCLAMATION);

        // Writable again: the layout of this session reaches the file with the next save.
        QVERIFY(QDir(path).removeRecursively());
        QHeaderView* header = Grid()->header();
        QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, SectionCentre(header, 0));
        const bool stretch = Grid()->GetStretch();
        ShowFrame(IDD_PATIENTLIST);
        m_bench->Deliver();
        QCoreApplication::processEvents();
        QVERIFY(ReadLayout().contains(stretch ? "Stretch=1\n" : "Stretch=0\n"));
        QCOMPARE(m_bench->m_sink.Messages().size(), 1);
    }

    // "Resize to fit" from the header's menu: the columns fill the grid's width; while the width
    // allows it, no column is narrower than its heading or its widest text; when it does not, the
    // widest texts keep the widest columns and an empty column never outgrows a filled one.
    void resizeToFit_data()
    {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<bool>("roomForAll");
        QTest::newRow("four columns") << QByteArray("[PATIENT_GRIDVisible]\nFirst Name=0\nLast Name=0\nPhone=0\n"
                                                    "Allergies=0\nLocation=0\nDate=0\nComplaint=0\nType=0\n"
                                                    "Medication=0\nNotes=0\nReferring=0\nDischarge=0\n"
                                                    "Assisting=0\nRoom=0\n")
                                      << true;
        QTest::newRow("all eighteen") << QByteArray() << false;
    }
    void resizeToFit()
    {
        QFETCH(QByteArray, layout);
        QFETCH(bool, roomForAll);
        if (!layout.isEmpty()) {
            QFile file(pellix::DevicePath(kLayoutPath));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(layout);
        }
        ShowFrame(IDD_PATIENTLIST);
        CGridListCtrl* grid = Grid();
        QTest::qWait(20);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        SaveScreenshot(m_bench->m_frame.get(), QStringLiteral("patientgrid_before_fit_") + tag);

        m_bench->m_menus.m_answer = ID_GRID_RESIZE_TO_FIT;
        QHeaderView* header = grid->header();
        QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, SectionCentre(header, 0));
        QVERIFY(grid->GetStretch());
        QTest::qWait(20);
        SaveScreenshot(m_bench->m_frame.get(), QStringLiteral("patientgrid_after_fit_") + tag);

        const QFontMetrics metrics(grid->font());
        const int space = metrics.horizontalAdvance(u' ');
        int sum = 0;
        QList<int> textWidths;
        for (int column = 0; column < grid->GetColumnCount(); ++column) {
            int widest = 0;
            for (int row = 0; row < grid->GetItemCount(); ++row) {
                widest = std::max(widest, metrics.horizontalAdvance(grid->GetItemText(row, column)));
            }
            textWidths << widest;
            sum += grid->GetColumnWidth(column);
        }
        QVERIFY2(sum <= grid->viewport()->width(), qPrintable(QString::number(sum)));
        QVERIFY(sum >= grid->viewport()->width() - grid->GetColumnCount());
        const int nameColumn = 0;
        QCOMPARE(grid->GetColumnText(nameColumn), QStringLiteral("Patient Name"));
        if (roomForAll) {
            for (int column = 0; column < grid->GetColumnCount(); ++column) {
                const int width = grid->GetColumnWidth(column);
                const QString heading = grid->GetColumnText(column);
                // The header's own measure of its heading, margins included.
                QVERIFY2(width >= grid->GetHeaderCtrl()->HeadingWidth(column), qPrintable(heading));
                QVERIFY(width > metrics.horizontalAdvance(heading));
                // Column 0 draws its text after the check box.
                const int inset = column == 0 ? grid->CheckBoxRect(0).right() + 3 + 3 * space : 4 * space;
                QVERIFY2(width >= textWidths.at(column) + inset, qPrintable(heading));
            }
        } else {
            for (int column = 1; column < grid->GetColumnCount(); ++column) {
                if (textWidths.at(column) == 0) {
                    QVERIFY2(grid->GetColumnWidth(nameColumn) > grid->GetColumnWidth(column),
                             qPrintable(grid->GetColumnText(column)));
                }
            }
            QVERIFY(grid->GetColumnWidth(nameColumn) >= 2 * metrics.horizontalAdvance(QStringLiteral("Baker")));
        }
    }

private:
    static QByteArray ReadLayout()
    {
        QFile file(pellix::DevicePath(kLayoutPath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    CMainFrame& ShowFrame(int view)
    {
        if (view == IDD_CODES) {
            m_bench->Show(IDD_PATIENTLIST);
            auto* list = m_bench->Current<CPatientListView>();
            list->GetGrid()->SetItemSelected(0, true);
            list->ExecuteCommand(CPatientListView::IDC_CHARGES);
            m_bench->Deliver();
        } else {
            m_bench->Show(view);
        }
        CMainFrame& frame = *m_bench->m_frame;
        frame.activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(&frame)); }();
        return frame;
    }
    CGridListCtrl* Grid() const
    {
        if (auto* list = m_bench->Current<CPatientListView>()) {
            return list->GetGrid();
        }
        auto* codes = m_bench->Current<CCodesView>();
        return codes != nullptr ? codes->GetGrid() : nullptr;
    }

    std::unique_ptr<CViewTestBench> m_bench;
};

QTEST_MAIN(TestPatientGrid)
#include "tst_patientgrid.moc"
