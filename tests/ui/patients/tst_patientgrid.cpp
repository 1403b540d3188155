// Mouse events go through the platform, as a real click does, so that a right button raises the
// context-menu event the way the window system's would.
#define QTEST_QPA_MOUSE_HANDLING

#include "ui/ViewTestSupport.h"
#include "ui/charges/CodesView.h"
#include "ui/frame/Commands.h"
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

private:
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
