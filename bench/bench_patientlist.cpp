// Opening the patient list with 10,000 stored patients: the whole view (load from the database and
// fill the grid) against a plain anchor doing the same in the same run on the same encrypted file
// (plain SQLCipher into a QStandardItemModel shown in a QTreeView), and against the load alone.
// Prints the medians, their ratio (target: at most 1.5, exits non-zero past it) and where the
// resident memory goes.
#include "database/DataManagerCreator.h"
#include "database/SqlCeDataManager.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/PatientSet.h"
#include "platform/Settings.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Commands.h"
#include "ui/kit/Resources.h"
#include "ui/patients/PatientListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// One count drives the whole run: StorePatients writes this many patients with one visit each, and
// the loaded set, the program's grid and the plain model must each show exactly this many rows, or
// main ends with exit code 2.
constexpr int kPatients = 10000;
// Odd, so that Median returns a measured middle value: with 5 runs it is index 2 of the sorted
// times.
constexpr int kRuns = 5;

// Writes the patients and their visits straight into the file, in one transaction.
bool StorePatients()
{
    {
        // The block ends the manager's life before the raw connection below opens the same file.
        CSqlCeDataManager creator; // makes the file with its schema
    }
    sqlite3* db = nullptr;
    const QByteArray path = CSqlCeDataManager::DatabasePath().toUtf8();
    // SQLITE_OPEN_CREATE is not passed, so this fails instead of making an empty file when the
    // manager has left none.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.constData());
        return false;
    }
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    // The key has to be set before the first statement that reads the file. A wrong key is not
    // reported here but at the first read, which is the preparing of the inserts below.
    sqlite3_key(db, key.constData(), int(key.size()));
    // One transaction around all 20,000 inserts, since without it each insert would be a commit of
    // its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* patient = nullptr;
    sqlite3_stmt* visit = nullptr;
    // Five values are bound: id, account, last name, first name and gender. The rest is the same
    // for each patient.
    sqlite3_prepare_v2(db,
                       "INSERT INTO Patient (PATIENT_ID, PATIENT_ACCT_NV, LAST_NAME_NV, FIRST_NAME_NV, DOB_DT, "
                       "GENDER_TI, PATIENT_PMSH_FIELD, PHONE_NV, ALLERGIES_NV, PHYSICIAN_NAME_NV, PATIENT_PCPID_FIELD, "
                       "FLAG_BT, PATIENT_VISIT_UNIQUE_ID, CHARGING_PHYSICIAN_NAME_NV, EXTENDED_XML, VOLATILE, "
                       "DATECREATED, LASTMODIFIED, RECORDSTATUS) VALUES (?, ?, ?, ?, '1961-03-07 00:00:00', ?, '', "
                       "'555-0101', 'Penicillin', 'Dr. Okafor', -1, 0, -1, '', '', 1, '2026-12-01 00:00:00', "
                       "'2026-12-01 00:00:00', 'A')",
                       -1, &patient, nullptr);
    // Three values are bound: visit id, patient id and room. The discharge date 1899-12-30 stands
    // for no date, and DateText shows it as an empty text.
    sqlite3_prepare_v2(db,
                       "INSERT INTO Visit (VISIT_ID, PATIENT_ID, IS_HISTORY_BT, REFERRING_PHYSICIAN_NV, LOCATION_NV, "
                       "ROOM_NV, NOTES_NV, DOA_DT, DISCHARGE_DT, MEDICATION_NV, VISIT_TYPE_NV, COMPLAINT_NV, "
                       "IS_DELETED_BT, VISIT_CHARGES_FIELD, ASSISTING_NV, VOLATILE, DATECREATED, LASTMODIFIED, "
                       "RECORDSTATUS) VALUES (?, ?, 0, 'Dr. Lind', 'North Wing', ?, 'Follow up', "
                       "'2026-12-20 08:00:00', '1899-12-30 00:00:00', 'Aspirin', 'Inpatient', 'Chest pain', 0, 0, "
                       "'R. Lindqvist', 1, '2026-12-01 00:00:00', '2026-12-01 00:00:00', 'A')",
                       -1, &visit, nullptr);
    // A statement that does not compile leaves its pointer null, so this also catches a wrong key
    // or a column the schema does not have.
    bool ok = patient != nullptr && visit != nullptr;
    if (!ok) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    }
    // With ok in the condition, the first failed row ends the loop and the COMMIT below is
    // skipped.
    for (int i = 1; ok && i <= kPatients; ++i) {
        const QByteArray account = "ACCT-" + QByteArray::number(i);
        const QByteArray last = "Last" + QByteArray::number(i);
        const QByteArray first = "First" + QByteArray::number(i % 97);
        // Ids run from -1 down to -10000. The visit takes the same number as its patient, which is
        // enough because each patient has one visit.
        sqlite3_bind_int(patient, 1, -i);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the byte array may go at the end of
        // the turn. The length -1 means up to the terminating zero.
        sqlite3_bind_text(patient, 2, account.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(patient, 3, last.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(patient, 4, first.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(patient, 5, i % 2);
        ok = sqlite3_step(patient) == SQLITE_DONE;
        if (!ok) {
            std::fprintf(stderr, "patient row: %s\n", sqlite3_errmsg(db));
        }
        // A stepped statement must be reset before it can be bound and run again. The old bindings
        // would survive the reset, but each turn sets all of them anew.
        sqlite3_reset(patient);
        // Rooms go from 100 to 499 and then repeat: patient 399 gets 499, patient 400 gets 100.
        const QByteArray room = QByteArray::number(100 + i % 400);
        sqlite3_bind_int(visit, 1, -i);
        sqlite3_bind_int(visit, 2, -i);
        sqlite3_bind_text(visit, 3, room.constData(), -1, SQLITE_TRANSIENT);
        if (ok && sqlite3_step(visit) != SQLITE_DONE) {
            std::fprintf(stderr, "visit row: %s\n", sqlite3_errmsg(db));
            ok = false;
        }
        sqlite3_reset(visit);
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    }
    // Finalizing accepts null, so this also serves the path where a prepare failed. It comes
    // before the close because sqlite3_close_v2 keeps a connection alive while statements are left
    // on it.
    sqlite3_finalize(patient);
    sqlite3_finalize(visit);
    // After a failure there is no COMMIT, and closing the connection rolls the open transaction
    // back.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

// Takes the number from the VmRSS line of the process status: from "VmRSS:   5120 kB" the part
// after the colon is trimmed and cut at the first blank, giving 5120. Returns -1 where the file or
// the line does not exist.
long ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// Works on a copy, so the caller's times keep their run order. Needs at least one value; with an
// even count it returns the upper of the two middle ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The plain anchor: the program's statements read by plain SQLCipher (texts as UTF-8), the visits
// matched to their patients, the list's eighteen columns put into a QStandardItemModel with a check box
// in the first, shown in a QTreeView. The connection is open and keyed before any clock starts.
class CPlainList
{
public:
    CPlainList()
    {
        const QByteArray path = CSqlCeDataManager::DatabasePath().toUtf8();
        sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
        sqlite3_key(m_db, key.constData(), int(key.size()));
        // SQLCipher derives the file key at the first read, which is slow on purpose. Reading the
        // schema here keeps that cost out of the timed Open.
        sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        m_view.resize(480, 640);
        m_view.show();
    }
    ~CPlainList()
    {
        // Members are destroyed in reverse order, so m_model goes before m_view. Detaching it
        // first keeps the view from pointing at a model that is being destroyed.
        m_view.setModel(nullptr);
        sqlite3_close_v2(m_db);
    }

    // Reads patients, visits and charges, joins the visits to the patients in memory, builds a new
    // model, puts it into the view and returns its row count for main to check. Painting is left
    // to the caller's processEvents.
    int Open()
    {
        // Keeps the three reads in one transaction, so they see one state of the file and do not
        // each take and release the lock.
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        struct Patient
        {
            QString texts[8];
        };
        std::vector<Patient> patients;
        // Maps a patient id to its position in patients. Positions stay valid when the vector
        // grows, which pointers to its elements would not.
        std::unordered_map<int, std::size_t> byId;
        Each("SELECT PATIENT_ID, PATIENT_ACCT_NV, LAST_NAME_NV, FIRST_NAME_NV, DOB_DT, GENDER_TI, PATIENT_PMSH_FIELD, "
             "PHONE_NV, ALLERGIES_NV, PHYSICIAN_NAME_NV, PATIENT_PCPID_FIELD, FLAG_BT, PATIENT_VISIT_UNIQUE_ID, "
             "CHARGING_PHYSICIAN_NAME_NV, EXTENDED_XML, VOLATILE, DATECREATED, LASTMODIFIED, RECORDSTATUS FROM Patient "
             "ORDER BY PATIENT_ID",
             [&](sqlite3_stmt* stmt) {
                 // Must come before emplace_back: the size at this moment is the index the new
                 // patient is about to get.
                 byId.emplace(sqlite3_column_int(stmt, 0), patients.size());
                 Patient& p = patients.emplace_back();
                 p.texts[0] = Text(stmt, 2) + QStringLiteral(", ") + Text(stmt, 3);
                 p.texts[1] = Text(stmt, 3);
                 p.texts[2] = Text(stmt, 2);
                 p.texts[3] = Text(stmt, 1);
                 p.texts[4] = DateText(stmt, 4);
                 p.texts[5] = sqlite3_column_int(stmt, 5) != 0 ? QStringLiteral("M") : QStringLiteral("F");
                 p.texts[6] = Text(stmt, 7);
                 p.texts[7] = Text(stmt, 8);
             });
        // Runs parallel to patients, so it can only be sized once they are all read. A patient
        // without a visit keeps ten empty texts.
        std::vector<std::array<QString, 10>> visits(patients.size());
        Each(
            "SELECT VISIT_ID, PATIENT_ID, IS_HISTORY_BT, REFERRING_PHYSICIAN_NV,LOCATION_NV, ROOM_NV, NOTES_NV, "
            "DOA_DT, "
            "DISCHARGE_DT, MEDICATION_NV,VISIT_TYPE_NV, COMPLAINT_NV, IS_DELETED_BT, VISIT_CHARGES_FIELD, ASSISTING_NV "
            "FROM VISIT ORDER BY rowid",
            [&](sqlite3_stmt* stmt) {
                const auto found = byId.find(sqlite3_column_int(stmt, 1));
                if (found != byId.end()) {
                    // A second visit of the same patient would replace the first, so the highest
                    // rowid wins. Visits whose patient is not known are dropped by the test above.
                    visits[found->second] = {Text(stmt, 4),     Text(stmt, 5), DateText(stmt, 7), Text(stmt, 11),
                                             Text(stmt, 10),    Text(stmt, 9), Text(stmt, 6),     Text(stmt, 3),
                                             DateText(stmt, 8), Text(stmt, 14)};
                }
            });
        // The rows are read and thrown away. StorePatients writes no charges, so this is mainly
        // the cost of the statement itself, which keeps the work alike.
        Each("SELECT CHARGE_KEY,VISIT_ID,PATIENT_ID,CPT_ID,MOD_ID,ICD_ID1,ICD_ID2,ICD_ID3,ICD_ID4,PROC_DATE_DT,"
             "CHARGE_RESPONSIBILITY_FIELD,CHARGE_ATTENDING_FIELD,SOURCE FROM CHARGEHDR ORDER BY PROC_DATE_DT, rowid",
             [](sqlite3_stmt*) {});
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        // Eighteen columns are the eight patient texts followed by the ten visit texts.
        auto model = std::make_unique<QStandardItemModel>(0, 18);
        for (std::size_t i = 0; i < patients.size(); ++i) {
            QList<QStandardItem*> row;
            row.reserve(18);
            for (const QString& text : patients[i].texts) {
                row.push_back(new QStandardItem(text));
            }
            for (const QString& text : visits[i]) {
                row.push_back(new QStandardItem(text));
            }
            row.front()->setCheckable(true);
            row.front()->setCheckState(Qt::Checked);
            // The model takes ownership of the items, so the plain new above needs no delete.
            model->appendRow(row);
        }
        // The order matters: the view moves to the new model first, and only then does the
        // assignment below destroy the previous one. From the second run on, that destruction is
        // part of the measured time.
        m_view.setModel(model.get());
        m_model = std::move(model);
        return m_model->rowCount();
    }

private:
    // Prepares, steps through and finalizes one statement, handing each row to take. A statement
    // that does not compile gives null, for which the step returns an error, so it ends like an
    // empty table; for patients, main's row check notices.
    template <typename Take> void Each(const char* sql, Take take)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            take(stmt);
        }
        sqlite3_finalize(stmt);
    }
    // Copies the text, because SQLite's pointer is valid only until the next step. A NULL column
    // gives a null pointer with length 0 and becomes an empty text.
    static QString Text(sqlite3_stmt* stmt, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    }
    // "yyyy-mm-dd hh:mm:ss" as the list shows a date; the empty text for the day 1899-12-30.
    static QString DateText(sqlite3_stmt* stmt, int column)
    {
        // Only the first ten characters count: "2026-12-20 08:00:00" becomes 12/20/2026. A text
        // that is no date gives an invalid QDate, which prints as empty.
        const QDate date = QDate::fromString(Text(stmt, column).left(10), Qt::ISODate);
        return date == QDate(1899, 12, 30) ? QString() : date.toString(QStringLiteral("M/d/yyyy"));
    }

    sqlite3* m_db = nullptr;
    QTreeView m_view;
    // Owned here, since a view does not take ownership of the model it is given.
    std::unique_ptr<QStandardItemModel> m_model;
};

} // namespace

// Exits with 0 when the ratio is at most 1.5, 1 when it is above, and 2 when the data could not be
// stored or a list has the wrong number of rows.
int main(int argc, char** argv)
{
    // QApplication picks its platform plugin when it is constructed, so the default has to be in
    // place before. A value set by the caller is kept, which allows a run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Declared first and so destroyed last: the folder is removed after the frame, the plain view
    // and their connections are gone.
    QTemporaryDir root;
    qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
    QApplication app(argc, argv);
    pellix::ui::InitResources();
    RegisterSqlCeDataManagerCreator();
    if (!StorePatients()) {
        std::fprintf(stderr, "could not store the patients\n");
        return 2;
    }
    CGridListCtrl::SetLayoutFilePath(QStringLiteral("\\Program Files\\Pellix\\GRIDSETUP.INI"));

    const long beforeFrame = ResidentKilobytes();
    CMainFrame frame;
    frame.Create();
    frame.show();
    // Handles the events posted by show, so the next memory figure includes what showing the frame
    // needs.
    QApplication::processEvents();
    const long withFrame = ResidentKilobytes();
    // Built after withFrame is taken, so its window and connection are not counted in that figure.
    CPlainList plain;
    std::vector<double> loads;
    std::vector<double> opens;
    std::vector<double> plainOpens;
    // Despite its name a single sample from the first run, as is plainPeak. Only loadedSet is a
    // maximum over the runs.
    long peak = 0;
    long loadedSet = 0;
    long plainPeak = 0;
    // Interleaved: the load alone, the program's open, the plain anchor's open.
    for (int run = 0; run < kRuns; ++run) {
        {
            // The set lives only in this block, so it is destroyed before the open below is timed.
            // Its growth is read after the clock, while the set still exists.
            const long before = ResidentKilobytes();
            QElapsedTimer timer;
            timer.start();
            CPatientSet set;
            set.ReloadAll();
            loads.push_back(double(timer.nsecsElapsed()) / 1e6);
            loadedSet = std::max(loadedSet, ResidentKilobytes() - before);
            if (set.GetList()->GetCount() != kPatients) {
                std::fprintf(stderr, "loaded %d patients\n", set.GetList()->GetCount());
                return 2;
            }
        }
        QElapsedTimer timer;
        timer.start();
        // A switch without a map: a new patient set, loaded and shown by the view.
        frame.SendSwitchView(IDD_PATIENTLIST);
        // Inside the timed span, so that layout and painting posted by the switch count too; the
        // plain side does the same.
        QApplication::processEvents();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Null when there is no view or one of another class, which the check below treats as a
        // failed open.
        auto* view = dynamic_cast<CPatientListView*>(frame.GetCurrentView());
        if (view == nullptr || view->GetGrid()->GetItemCount() != kPatients) {
            std::fprintf(stderr, "the patient list shows no %d rows\n", kPatients);
            return 2;
        }
        // The first run, before the plain model exists: the program's own.
        if (run == 0) {
            peak = ResidentKilobytes();
        }
        // No event loop runs here, so objects given to deleteLater are deleted by this explicit
        // call. It stands between the two clocks, so neither side pays for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        timer.restart();
        const int rows = plain.Open();
        QApplication::processEvents();
        plainOpens.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (run == 0) {
            plainPeak = ResidentKilobytes();
        }
        if (rows != kPatients) {
            std::fprintf(stderr, "the plain list shows %d rows\n", rows);
            return 2;
        }
    }
    // Above 1 the program's list is slower than the plain one: 300 ms against 200 ms gives 1.50,
    // which still holds.
    const double ratio = Median(opens) / Median(plainOpens);
    std::printf("patient list with %d patients, medians of %d interleaved runs: open (load and fill) %.1f ms; plain "
                "SQLCipher into a shown QStandardItemModel %.1f ms; ratio %.2f (target: at most 1.50) %s\n",
                kPatients, kRuns, Median(opens), Median(plainOpens), ratio, ratio <= 1.5 ? "holds" : "MISSED");
    std::printf("load alone (the patient set): %.1f ms; open against the load alone %.2f\n", Median(loads),
                Median(opens) / Median(loads));
    std::printf(
        "resident memory: %ld KiB before the frame, %ld KiB with the frame shown; a loaded set of %d patients "
        "with their visits adds up to %ld KiB while it lives; %ld KiB with the list open; %ld KiB with the plain "
        "model beside it\n",
        beforeFrame, withFrame, kPatients, loadedSet, peak, plainPeak);
    // Called while the frame, the application and the database folder still exist.
    FreeDataManagerCache();
    return ratio <= 1.5 ? 0 : 1;
}
