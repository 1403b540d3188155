// The code browser on a large code set: 10,000 CPT codes in one category and 20,000 ICD-9 codes, all
// linked to one procedure. Times each step alone (open the category, open the ICD-9 list of that
// procedure, a description search over it, find next) against the plain libraries doing the same work
// in the same run: the program's own statements read by plain SQLCipher into a QStandardItemModel shown
// in a QTreeView, and a plain in-memory search over that model's rows. Medians of interleaved rounds;
// exits non-zero when a target is missed.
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
#include <QTreeView>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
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

constexpr int kRounds = 7;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Time(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The plain side: the same statements on a connection of its own, read into a QStandardItemModel that
// a shown QTreeView displays, and searched in memory. The connection is open and its key derived before
// any clock starts, as the program's own connections are.
class CPlain
{
public:
    CPlain()
    {
        const QByteArray path = CSqlCeDataManager::DatabasePath().toUtf8();
        sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
        sqlite3_key(m_db, key.constData(), int(key.size()));
        sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        m_view.resize(460, 500);
        m_view.show();
    }
    ~CPlain()
    {
        m_view.setModel(nullptr);
        sqlite3_close_v2(m_db);
    }

    // Reads the rows of `sql` (bound to low and high) into a new model and shows it.
    void List(const char* sql, int first, int second)
    {
        auto model = std::make_unique<QStandardItemModel>(0, 2);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, first);
        sqlite3_bind_int(stmt, 2, second);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto text = [stmt](int column) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                         sqlite3_column_bytes(stmt, column));
            };
            model->appendRow({new QStandardItem(text(4)), new QStandardItem(text(5))});
        }
        sqlite3_finalize(stmt);
        m_view.setModel(model.get());
        m_model = std::move(model);
    }

    // The rows whose upper-cased description holds the upper-cased text; selects the first.
    void Search(const QString& text)
    {
        m_matches.clear();
        const QString upper = text.toUpper();
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->item(row, 1)->text().toUpper().contains(upper)) {
                m_matches.push_back(row);
            }
        }
        m_next = 0;
        FindNext();
    }

    void FindNext()
    {
        if (m_next >= int(m_matches.size())) {
            return;
        }
        const QModelIndex index = m_model->index(m_matches[size_t(m_next++)], 0);
        m_view.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view.scrollTo(index);
    }

    int Rows() const { return m_model ? m_model->rowCount() : 0; }
    int Matches() const { return int(m_matches.size()); }

private:
    sqlite3* m_db = nullptr;
    QTreeView m_view;
    std::unique_ptr<QStandardItemModel> m_model;
    std::vector<int> m_matches;
    int m_next = 0;
};

// The program's statements, word for word.
constexpr char kCodesOfCategorySql[] = "SELECT ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2 FROM CODE "
                                       "WHERE +TYPE = 2 AND ID < ? AND ID > ? ORDER BY ID ASC";
constexpr char kICDCodesSql[] =
    "SELECT C2.ID, C2.PREVIOUSRECORD, C2.NEXTRECORD, C2.TYPE, C2.STRING1, C2.STRING2 FROM CODE C1, CODE C2 "
    "WHERE C2.ID = CAST(C1.STRING1 AS INTEGER) AND +C1.TYPE = 3 AND C1.ID BETWEEN ? AND ? "
    "ORDER BY C2.STRING2, C2.STRING1";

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
    CPlain plain;
    std::vector<double> category[2], icd[2], find[2], next[2];
    int codes = 0;
    int diagnoses = 0;
    int matches[2] = {};
    const QString word = QStringLiteral("heart");
    // Each round: open the category, accept its first code into the ICD-9 list, search that list, find
    // the next match, then back to the categories; each step is timed alone, and its plain counterpart
    // runs right after it.
    for (int round = 0; round < kRounds; ++round) {
        category[0].push_back(Time([&] { list->SetItemSelected(RowOf(list, QStringLiteral("X0001")), true); }));
        codes = list->GetItemCount();
        category[1].push_back(Time([&] { plain.List(kCodesOfCategorySql, 30003, 2); }));
        list->SetItemSelected(RowOf(list, QStringLiteral("X0001")), true);
        icd[0].push_back(Time([&] { accept->click(); }));
        diagnoses = list->GetItemCount();
        icd[1].push_back(Time([&] { plain.List(kICDCodesSql, kProcedure, kProcedure + kIcd); }));
        search->click(); // opens the search fields
        view->GetSearchField()->setCurrentIndex(1);
        view->GetSearchText()->setText(word);
        QApplication::processEvents();
        find[0].push_back(Time([&] { search->click(); }));
        find[1].push_back(Time([&] { plain.Search(word); }));
        next[0].push_back(Time([&] { findNext->click(); }));
        next[1].push_back(Time([&] { plain.FindNext(); }));
        matches[0] = 0;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            matches[0] += list->GetItemText(row, 1).toUpper().contains(word.toUpper()) ? 1 : 0;
        }
        matches[1] = plain.Matches();
        back->click();
        QApplication::processEvents();
    }
    if (diagnoses != plain.Rows() || matches[0] != matches[1] || matches[0] == 0) {
        std::fprintf(stderr, "the two sides differ: %d and %d rows, %d and %d matches\n", diagnoses, plain.Rows(),
                     matches[0], matches[1]);
        return 2;
    }
    bool ok = true;
    const auto report = [&ok](const char* what, const std::vector<double>* times, double maxRatio, double maxMs) {
        const double ours = Median(times[0]);
        const double base = Median(times[1]);
        const bool held = (maxRatio <= 0 || ours / base <= maxRatio) && (maxMs <= 0 || ours < maxMs);
        ok = ok && held;
        std::printf("%s: %.2f ms, plain %.2f ms, ratio %.2f (target:", what, ours, base, ours / base);
        if (maxRatio > 0) {
            std::printf(" ratio at most %.2f", maxRatio);
        }
        if (maxMs > 0) {
            std::printf("%s under %.0f ms", maxRatio > 0 ? "," : "", maxMs);
        }
        std::printf(") %s\n", held ? "holds" : "MISSED");
    };
    std::printf("medians of %d interleaved rounds; %d procedures, %d diagnoses, %d matches\n", kRounds, codes,
                diagnoses, matches[0]);
    report("open the category", category, 0, 50);
    report("open the ICD-9 list", icd, 1.1, 0);
    report("description search", find, 1.5, 16);
    report("find next", next, 0, 16);
    pellix::ui::SetDialogFactory(nullptr);
    return ok ? 0 : 1;
}
