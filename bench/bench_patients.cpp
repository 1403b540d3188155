// Loads and saves 1,000 patients, each with a visit and 10 charges, through the data manager and
// through plain SQLite statements on the same kind of file (texts as UTF-8 both ways, as the program
// stores and reads them), in interleaved runs, and prints the medians and their ratio.
#include "database/SqlCeDataManager.h"
#include "datamodel/Charge.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "datamodel/PatientVisit.h"
#include "platform/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Each side stores this many patients per insert run, and the last load must return the same
// number for the program to exit with 0.
constexpr int kPatients = 1000;
// Also spaces the charge keys in PlainInsert, so that the keys of two patients cannot meet.
constexpr int kChargesPerVisit = 10;

// Builds a patient wholly from n, so each run works on equal data. Its one visit is made the
// current one, because PlainInsert finds the visit through GetCurrent.
std::unique_ptr<CPatient> MakePatient(int n)
{
    auto patient = std::make_unique<CPatient>();
    patient->SetAccount(QStringLiteral("ACCT-%1").arg(n));
    patient->SetLastName(QStringLiteral("Last%1").arg(n));
    patient->SetFirstName(QStringLiteral("First%1").arg(n));
    // The remainders keep each part in range, and no day exceeds 28, so the date exists in any
    // month: n = 27 gives 28 April 1977.
    patient->SetDob(COleDateTime(1950 + n % 50, 1 + n % 12, 1 + n % 28, 0, 0, 0));
    // Padded with zeros to four digits: 7 becomes 555-0007.
    patient->SetPhone(QStringLiteral("555-%1").arg(n, 4, 10, QLatin1Char('0')));
    patient->SetAllergies(QStringLiteral("NKDA"));
    patient->SetDoctor(QStringLiteral("Dr. Grey"));
    auto visit = std::make_unique<CPatientVisit>();
    visit->SetRoom(QStringLiteral("R%1").arg(n % 300));
    visit->SetLocation(QStringLiteral("North wing"));
    visit->SetComplaint(QStringLiteral("Chest pain"));
    visit->SetDoa(COleDateTime(2004, 3, 1 + n % 28, 8, 0, 0));
    // The visit has been moved into the list, so from here on it is reached through the returned
    // pointer.
    CPatientVisit* added = patient->GetVisits().AddTail(std::move(visit));
    patient->GetVisits().SetCurrent(added);
    for (int c = 0; c < kChargesPerVisit; ++c) {
        auto charge = std::make_unique<CCharge>();
        charge->SetCptId(99200 + c);
        charge->SetModId(c);
        for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
            // Neighbouring charges share most of their numbers: charge 3 has 4003 in slot 0 and
            // 4005 in slot 2.
            charge->SetIcdId(slot, 4000 + slot + c);
        }
        charge->SetProcDate(COleDateTime(2004, 3, 1 + c, 9, 0, 0));
        charge->SetResponsibility(QStringLiteral("Self"));
        charge->SetAttending(QStringLiteral("Dr. Grey"));
        charge->SetSource(ChargeSourceCode);
        added->GetCharges().AddTail(std::move(charge));
    }
    return patient;
}

// Opens the file that PELLIX_DEVICE_ROOT leads to at the time of the call. The flags do not create
// a file, so main first lets a CSqlCeDataManager make it. The key is put to use only at the first
// read. The caller closes the handle.
sqlite3* OpenRaw()
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(CSqlCeDataManager::DatabasePath()).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    return db;
}

// Returns the shortest of the given number of runs in milliseconds. Main passes 1 each time, so it
// gets that single time and forms the medians itself.
double Milliseconds(const std::function<void()>& work, int runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Every column of the three tables, read as the plain program would.
void PlainQuery(sqlite3* db)
{
    // The statements run one after another without a join, so rows are only decoded here and not
    // put together into patients.
    for (const char* sql : {"SELECT * FROM Patient ORDER BY PATIENT_ID", "SELECT * FROM Visit",
                            "SELECT * FROM CHARGEHDR ORDER BY PROC_DATE_DT"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // Volatile, so that the compiler cannot drop the reads and the decoding whose results
        // nobody uses.
        volatile long long sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // Anything that is not an integer is read as text. A NULL gives length 0 and adds
                // nothing.
                if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER) {
                    sink = sink + sqlite3_column_int(stmt, i);
                } else {
                    // As stored, UTF-8, as the program reads it.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    sink = sink + QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)).size();
                }
            }
        }
        sqlite3_finalize(stmt);
    }
}

// The UTF-8 copy ends with this function, so SQLITE_TRANSIENT is needed to make SQLite keep its
// own. The length is passed in bytes, not in characters.
void Bind(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The same rows with the same statements' shape, one transaction per patient like SavePatient.
void PlainInsert(sqlite3* db, const std::vector<std::unique_ptr<CPatient>>& patients)
{
    sqlite3_stmt* patient = nullptr;
    sqlite3_stmt* visit = nullptr;
    sqlite3_stmt* charge = nullptr;
    // There is no column list, so the values must match the table's columns in number and order; a
    // column added to the schema has to be added here too. Seven values are bound, the rest is
    // fixed.
    sqlite3_prepare_v2(db,
                       "INSERT INTO Patient VALUES (?,?,?,?,'1960-01-01 00:00:00',1,'',?,?,?,-1,0,-1,'',NULL,1,"
                       "'2004-01-01 00:00:00','2004-01-01 00:00:00','A')",
                       -1, &patient, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO Visit VALUES (?,?,0,'',?,?,'','2004-03-01 08:00:00','1899-12-30 00:00:00','',"
                       "'',?,0,0,'',1,'2004-01-01 00:00:00','2004-01-01 00:00:00','A')",
                       -1, &visit, nullptr);
    // Eleven values are bound: three keys, two codes, four diagnosis slots and, after the fixed
    // date, two texts.
    sqlite3_prepare_v2(db,
                       "INSERT INTO CHARGEHDR VALUES (?,?,?,?,?,?,?,?,?,'2004-03-01 09:00:00',?,?,1,1,"
                       "'2004-01-01 00:00:00','2004-01-01 00:00:00','A')",
                       -1, &charge, nullptr);
    int key = 0;
    for (const std::unique_ptr<CPatient>& p : patients) {
        // IMMEDIATE takes the write lock at once instead of at the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // Patients get the keys -1 to -1000. The visit uses the same key, as there is one for each
        // patient.
        --key;
        sqlite3_bind_int(patient, 1, key);
        Bind(patient, 2, p->GetAccount());
        Bind(patient, 3, p->GetLastName());
        Bind(patient, 4, p->GetFirstName());
        Bind(patient, 5, p->GetPhone());
        Bind(patient, 6, p->GetAllergies());
        Bind(patient, 7, p->GetDoctor());
        sqlite3_step(patient);
        sqlite3_reset(patient);
        // Relies on MakePatient having set a current visit; the pointer is used without a test.
        CPatientVisit* v = p->GetVisits().GetCurrent();
        sqlite3_bind_int(visit, 1, key);
        sqlite3_bind_int(visit, 2, key);
        Bind(visit, 3, v->GetLocation());
        Bind(visit, 4, v->GetRoom());
        Bind(visit, 5, v->GetComplaint());
        sqlite3_step(visit);
        sqlite3_reset(visit);
        // Counting down from ten times the patient's key keeps the ranges apart: patient -1 gets
        // charges -11 to -20, patient -2 gets -21 to -30.
        int chargeKey = key * kChargesPerVisit;
        for (const std::unique_ptr<CCharge>& c : v->GetCharges()) {
            sqlite3_bind_int(charge, 1, --chargeKey);
            sqlite3_bind_int(charge, 2, key);
            sqlite3_bind_int(charge, 3, key);
            sqlite3_bind_int(charge, 4, c->GetCptId());
            sqlite3_bind_int(charge, 5, c->GetModId());
            for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
                // The slots fill parameters 6 to 9 and the next text is bound to 10, so the
                // statement fits exactly four slots. Another value of kDiagnosisSlots needs a
                // changed statement and changed indexes.
                sqlite3_bind_int(charge, 6 + slot, c->GetIcdId(slot));
            }
            Bind(charge, 10, c->GetResponsibility());
            Bind(charge, 11, c->GetAttending());
            sqlite3_step(charge);
            sqlite3_reset(charge);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(patient);
    sqlite3_finalize(visit);
    sqlite3_finalize(charge);
}

} // namespace

int main()
{
    QTextStream out(stdout);
    // A memory-backed folder where there is one, so that the commits measure the work, not the disk.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // Holds the file for the loads only; the insert runs make their own folders. Declared before
    // the manager, so it is removed after the manager has closed.
    QTemporaryDir managerRoot(base + QStringLiteral("/pellix-bench-XXXXXX"));

    // The inserts alternate too, each run into new files, so that both sides see the same load of the
    // machine; medians of three.
    constexpr int kInsertRuns = 3;
    std::vector<double> plainInserts;
    std::vector<double> managerInserts;
    int failures = 0;
    for (int run = 0; run < kInsertRuns; ++run) {
        // Built before either clock starts. PlainInsert calls only getters, so Save gets the same
        // patients afterwards.
        std::vector<std::unique_ptr<CPatient>> patients;
        for (int n = 0; n < kPatients; ++n) {
            patients.push_back(MakePatient(n));
        }
        QTemporaryDir plainRun(base + QStringLiteral("/pellix-bench-XXXXXX"));
        QTemporaryDir managerRun(base + QStringLiteral("/pellix-bench-XXXXXX"));
        qputenv("PELLIX_DEVICE_ROOT", plainRun.path().toUtf8());
        {
            // Makes the tables and closes again before the raw connection opens the file.
            CSqlCeDataManager schemaOnly;
        }
        sqlite3* plain = OpenRaw();
        // A single run, because a second one would write the same keys into the same file again.
        plainInserts.push_back(Milliseconds([&] { PlainInsert(plain, patients); }, 1));
        sqlite3_close_v2(plain);
        // Has to change before runManager is constructed, so that it opens a new file and not the
        // one just filled.
        qputenv("PELLIX_DEVICE_ROOT", managerRun.path().toUtf8());
        // Opened outside the clock, and destroyed before managerRun, which removes the folder
        // under it.
        CSqlCeDataManager runManager;
        managerInserts.push_back(Milliseconds(
            [&] {
                for (const std::unique_ptr<CPatient>& p : patients) {
                    // A failed save is counted and the loop goes on. The count runs over the three
                    // insert runs and the later fill, 4,000 saves in all.
                    failures += FAILED(p->Save(runManager)) ? 1 : 0;
                }
            },
            1));
    }
    std::sort(plainInserts.begin(), plainInserts.end());
    std::sort(managerInserts.begin(), managerInserts.end());
    // Integer division gives index 1, the middle of three sorted times.
    const double plainInsert = plainInserts[kInsertRuns / 2];
    const double managerInsert = managerInserts[kInsertRuns / 2];

    // The loads read a file filled by the data manager.
    std::vector<std::unique_ptr<CPatient>> patients;
    for (int n = 0; n < kPatients; ++n) {
        patients.push_back(MakePatient(n));
    }
    qputenv("PELLIX_DEVICE_ROOT", managerRoot.path().toUtf8());
    CSqlCeDataManager manager;
    if (!manager.IsOpen()) {
        out << "the database did not open\n";
        return 1;
    }
    // This fill is not timed; its failures still count towards the exit code.
    for (const std::unique_ptr<CPatient>& p : patients) {
        failures += FAILED(p->Save(manager)) ? 1 : 0;
    }

    // The loads alternate, so that both sides see the same load of the machine; medians of 9.
    sqlite3* raw = OpenRaw();
    std::vector<double> plainLoads;
    std::vector<double> managerLoads;
    int loaded = 0;
    for (int run = 0; run < 9; ++run) {
        plainLoads.push_back(Milliseconds([&] { PlainQuery(raw); }, 1));
        managerLoads.push_back(Milliseconds(
            [&] {
                // The list lives inside the timed work, so freeing the loaded patients is measured
                // along with loading them.
                CPatientList list;
                manager.LoadAllPatients(list);
                // Overwritten by each run, so the check at the end sees the count of the last
                // load.
                loaded = list.GetCount();
            },
            1));
    }
    sqlite3_close_v2(raw);
    std::sort(plainLoads.begin(), plainLoads.end());
    std::sort(managerLoads.begin(), managerLoads.end());
    const double plainLoad = plainLoads[plainLoads.size() / 2];
    const double managerLoad = managerLoads[managerLoads.size() / 2];

    out << "patients: " << kPatients << ", charges per visit: " << kChargesPerVisit << ", failed saves: " << failures
        << ", loaded: " << loaded << "; medians of " << kInsertRuns
        << " interleaved insert runs and 9 interleaved loads\n";
    out << "insert: SavePatient " << QString::number(managerInsert, 'f', 1) << " ms, plain SQLite "
        << QString::number(plainInsert, 'f', 1) << " ms, ratio " << QString::number(managerInsert / plainInsert, 'f', 2)
        << "\n";
    out << "load:   LoadAllPatients " << QString::number(managerLoad, 'f', 1) << " ms, plain SQLite "
        << QString::number(plainLoad, 'f', 1) << " ms, ratio " << QString::number(managerLoad / plainLoad, 'f', 2)
        << "\n";
    // Only failed saves or a wrong count make the exit code 1. The ratios are printed but not
    // judged.
    return failures == 0 && loaded == kPatients ? 0 : 1;
}
