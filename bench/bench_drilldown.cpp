// The code browser on a large code set: 10,000 CPT codes in one category and 20,000 ICD-9 codes, all
// linked to one procedure. Times opening the category, opening the ICD-9 list of that procedure and a
// description search with find next over it (targets: each under 50 ms; medians of five rounds), each
// against plain SQLite reading the same rows into a QStandardItemModel in the same run.
#include "database/DataManagerCreator.h"
#include "database/SqlCeDataManager.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "platform/MessageSink.h"
#include "platform/Settings.h"
#include "ui/charges/CodesView.h"
#include "ui/charges/DrillDownView.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/WidgetDialogFactory.h"
#include "ui/kit/Commands.h"
#include "ui/kit/Resources.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kCpt = 10000;
constexpr int kIcd = 20000;
constexpr int kProcedure = 3;
constexpr int kFirstIcd = kProcedure + 1 + kIcd + (kCpt - 1);

std::shared_ptr<CCode> Code(int id, int previous, int next, int type, const QString& s1, const QString& s2)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetPrevious(previous);
    code->SetNext(next);
    code->SetType(type);
    code->SetString1(s1);
    code->SetString2(s2);
    return code;
}

// Header 1, category 2, the procedure 3 with its 20,000 cross-references, 9,999 more codes, then
// the 20,000 diagnoses.
bool StoreCodes()
{
    CCodeMap map;
    map.Insert(1, Code(1, kFirstIcd, -1, 0, QStringLiteral("HEAD"), QStringLiteral("Large code set")));
    map.Insert(2, Code(2, -1, -1, 1, QStringLiteral("X0001"), QStringLiteral("All procedures")));
    map.Insert(kProcedure, Code(kProcedure, -1, kProcedure + kIcd, 2, QStringLiteral("X0001"),
                                QStringLiteral("Procedure with every diagnosis")));
    for (int i = 0; i < kIcd; ++i) {
        const int id = kProcedure + 1 + i;
        map.Insert(id, Code(id, -1, -1, 3, QString::number(kFirstIcd + i), QString()));
    }
    for (int i = 1; i < kCpt; ++i) {
        const int id = kProcedure + kIcd + i;
        map.Insert(id, Code(id, -1, -1, 2, QStringLiteral("X%1").arg(i + 1, 5, 10, QLatin1Char('0')),
                            QStringLiteral("Procedure number %1").arg(i + 1)));
    }
    const char* const words[] = {"fracture", "infection", "wound", "pain", "heart", "lung", "skin", "bone"};
    for (int i = 0; i < kIcd; ++i) {
        const int id = kFirstIcd + i;
        map.Insert(id, Code(id, -1, -1, 2, QStringLiteral("Y%1.%2").arg(i / 10).arg(i % 10),
                            QStringLiteral("Diagnosis %1 of the %2").arg(i).arg(QString::fromLatin1(words[i % 8]))));
    }
    CSqlCeDataManager manager;
    return SUCCEEDED(manager.ReplaceAll(map, KindCode, 1));
}

constexpr int kRounds = 5;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Plain SQLite reading rows into a two-column item model: the baseline of each step. The connection
// is open and its key derived before the clock starts, as the program's own connections are.
double Baseline(const char* sql)
{
    sqlite3* db = nullptr;
    const QByteArray path = CSqlCeDataManager::DatabasePath().toUtf8();
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QStandardItemModel model(0, 2);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            model.appendRow(
                {new QStandardItem(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))),
                 new QStandardItem(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))))});
        }
        sqlite3_finalize(stmt);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close_v2(db);
    return Median(times);
}

double Time(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The date dialog answers OK at once.
class CDates : public CWidgetDialogFactory
{
public:
    int DoModalProcedureDate(QWidget*, COleDateTime&) override { return IDOK; }
};

int RowOf(const CGridListCtrl* list, const QString& code)
{
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row, 0) == code) {
            return row;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir root;
    qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
    QApplication app(argc, argv);
    pellix::ui::InitResources();
    RegisterSqlCeDataManagerCreator();
    if (!StoreCodes()) {
        std::fprintf(stderr, "could not store the codes\n");
        return 2;
    }
    {
        CPatientSet set;
        CPatient* patient = set.AddNew();
        patient->SetFirstName(QStringLiteral("Grace"));
        patient->SetLastName(QStringLiteral("Adams"));
        patient->SetAccount(QStringLiteral("100231"));
        set.SaveCurrent();
    }
    CDates dates;
    pellix::ui::SetDialogFactory(&dates);

    CMainFrame frame;
    frame.Create();
    frame.show();
    frame.SendSwitchView(IDD_PATIENTLIST);
    auto* grid = frame.GetCurrentView()->findChild<CGridListCtrl*>(QStringLiteral("ctl1004"));
    grid->SetItemSelected(0, true);
    frame.GetCurrentView()->findChild<CIconButton*>(QStringLiteral("ctl1010"))->click();
    QCoreApplication::sendPostedEvents(&frame, WM_SWITCHVIEW);
    frame.GetCurrentView()->findChild<CIconButton*>(QStringLiteral("ctl1011"))->click();
    QCoreApplication::sendPostedEvents(&frame, WM_SWITCHVIEW);
    auto* view = dynamic_cast<CDrillDownView*>(frame.GetCurrentView());
    if (view == nullptr) {
        std::fprintf(stderr, "the code browser did not open\n");
        return 2;
    }
    CGridListCtrl* list = view->GetList();

    auto* search = view->findChild<CIconButton*>(QStringLiteral("ctl1011"));
    auto* accept = view->findChild<CIconButton*>(QStringLiteral("ctl1012"));
    auto* findNext = view->findChild<CIconButton*>(QStringLiteral("ctl1017"));
    auto* back = view->findChild<CIconButton*>(QStringLiteral("ctl1024"));
    std::vector<double> categoryTimes;
    std::vector<double> icdTimes;
    std::vector<double> findTimes;
    int codes = 0;
    int diagnoses = 0;
    // Each round: open the category, accept its first code into the ICD-9 list, search that list,
    // then back to the categories.
    for (int round = 0; round < kRounds; ++round) {
        categoryTimes.push_back(Time([&] { list->SetItemSelected(RowOf(list, QStringLiteral("X0001")), true); }));
        codes = list->GetItemCount();
        list->SetItemSelected(RowOf(list, QStringLiteral("X0001")), true);
        icdTimes.push_back(Time([&] { accept->click(); }));
        diagnoses = list->GetItemCount();
        search->click(); // opens the search fields
        view->GetSearchField()->setCurrentIndex(1);
        view->GetSearchText()->setText(QStringLiteral("heart"));
        findTimes.push_back(Time([&] {
            search->click();
            findNext->click();
        }));
        back->click();
        QApplication::processEvents();
    }
    const double category = Median(categoryTimes);
    const double icd = Median(icdTimes);
    const double find = Median(findTimes);
    const double categoryBase =
        Baseline("SELECT STRING1, STRING2 FROM CODE WHERE +TYPE = 2 AND ID > 2 AND ID < 30003 ORDER BY ID");
    const double icdBase = Baseline("SELECT C2.STRING1, C2.STRING2 FROM CODE C1, CODE C2 WHERE C2.ID = "
                                    "CAST(C1.STRING1 AS INTEGER) AND +C1.TYPE = 3 AND C1.ID BETWEEN 3 AND 20003 "
                                    "ORDER BY C2.STRING1");
    const double findBase = Baseline("SELECT STRING1, STRING2 FROM CODE WHERE ID >= 30003 AND UPPER(STRING2) LIKE "
                                     "'%HEART%' ORDER BY STRING2");

    std::printf(
        "open a category of %d codes: %.1f ms (plain SQLite into a model: %.1f ms, ratio %.2f; target < 50 ms)\n",
        codes, category, categoryBase, category / categoryBase);
    std::printf("open the ICD-9 list of %d codes: %.1f ms (plain: %.1f ms, ratio %.2f; target < 50 ms)\n", diagnoses,
                icd, icdBase, icd / icdBase);
    std::printf("description search with find next: %.1f ms (plain: %.1f ms, ratio %.2f; target < 50 ms)\n", find,
                findBase, find / findBase);
    pellix::ui::SetDialogFactory(nullptr);
    return category < 50 && icd < 50 && find < 50 ? 0 : 1;
}
