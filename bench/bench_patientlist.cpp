// Opening the patient list with 10,000 stored patients: the whole view (load from the database and
// fill the grid) against the load alone, in the same run on the same encrypted file. Prints both
// times, their ratio (target: under 3) and the resident memory.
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
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPatients = 10000;
constexpr int kRuns = 5;

// Writes the patients and their visits straight into the file, in one transaction.
bool StorePatients()
{
    {
        CSqlCeDataManager creator; // makes the file with its schema
    }
    sqlite3* db = nullptr;
    const QByteArray path = CSqlCeDataManager::DatabasePath().toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.constData());
        return false;
    }
    const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* patient = nullptr;
    sqlite3_stmt* visit = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Patient (PATIENT_ID, PATIENT_ACCT_NV, LAST_NAME_NV, FIRST_NAME_NV, DOB_DT, "
                       "GENDER_TI, PATIENT_PMSH_FIELD, PHONE_NV, ALLERGIES_NV, PHYSICIAN_NAME_NV, PATIENT_PCPID_FIELD, "
                       "FLAG_BT, PATIENT_VISIT_UNIQUE_ID, CHARGING_PHYSICIAN_NAME_NV, EXTENDED_XML, VOLATILE, "
                       "DATECREATED, LASTMODIFIED, RECORDSTATUS) VALUES (?, ?, ?, ?, '1961-03-07 00:00:00', ?, '', "
                       "'555-0101', 'Penicillin', 'Dr. Okafor', -1, 0, -1, '', '', 1, '2026-12-01 00:00:00', "
                       "'2026-12-01 00:00:00', 'A')",
                       -1, &patient, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO Visit (VISIT_ID, PATIENT_ID, IS_HISTORY_BT, REFERRING_PHYSICIAN_NV, LOCATION_NV, "
                       "ROOM_NV, NOTES_NV, DOA_DT, DISCHARGE_DT, MEDICATION_NV, VISIT_TYPE_NV, COMPLAINT_NV, "
                       "IS_DELETED_BT, VISIT_CHARGES_FIELD, ASSISTING_NV, VOLATILE, DATECREATED, LASTMODIFIED, "
                       "RECORDSTATUS) VALUES (?, ?, 0, 'Dr. Lind', 'North Wing', ?, 'Follow up', "
                       "'2026-12-20 08:00:00', '1899-12-30 00:00:00', 'Aspirin', 'Inpatient', 'Chest pain', 0, 0, "
                       "'R. Lindqvist', 1, '2026-12-01 00:00:00', '2026-12-01 00:00:00', 'A')",
                       -1, &visit, nullptr);
    bool ok = patient != nullptr && visit != nullptr;
    if (!ok) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    }
    for (int i = 1; ok && i <= kPatients; ++i) {
        const QByteArray account = "ACCT-" + QByteArray::number(i);
        const QByteArray last = "Last" + QByteArray::number(i);
        const QByteArray first = "First" + QByteArray::number(i % 97);
        sqlite3_bind_int(patient, 1, -i);
        sqlite3_bind_text(patient, 2, account.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(patient, 3, last.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(patient, 4, first.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(patient, 5, i % 2);
        ok = sqlite3_step(patient) == SQLITE_DONE;
        if (!ok) {
            std::fprintf(stderr, "patient row: %s\n", sqlite3_errmsg(db));
        }
        sqlite3_reset(patient);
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
    sqlite3_finalize(patient);
    sqlite3_finalize(visit);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    if (!StorePatients()) {
        std::fprintf(stderr, "could not store the patients\n");
        return 2;
    }
    CGridListCtrl::SetLayoutFilePath(QStringLiteral("\\Program Files\\Pellix\\GRIDSETUP.INI"));

    CMainFrame frame;
    frame.Create();
    frame.show();
    std::vector<double> loads;
    std::vector<double> opens;
    long peak = 0;
    for (int run = 0; run < kRuns; ++run) {
        {
            QElapsedTimer timer;
            timer.start();
            CPatientSet set;
            set.ReloadAll();
            loads.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (set.GetList()->GetCount() != kPatients) {
                std::fprintf(stderr, "loaded %d patients\n", set.GetList()->GetCount());
                return 2;
            }
        }
        QElapsedTimer timer;
        timer.start();
        // A switch without a map: a new patient set, loaded and shown by the view.
        frame.SendSwitchView(IDD_PATIENTLIST);
        QApplication::processEvents();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        auto* view = dynamic_cast<CPatientListView*>(frame.GetCurrentView());
        if (view == nullptr || view->GetGrid()->GetItemCount() != kPatients) {
            std::fprintf(stderr, "the patient list shows no %d rows\n", kPatients);
            return 2;
        }
        peak = std::max(peak, ResidentKilobytes());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double ratio = Median(opens) / Median(loads);
    std::printf("patient list with %d patients: open (load and fill) %.1f ms; load alone %.1f ms; ratio %.2f "
                "(target < 3)\n",
                kPatients, Median(opens), Median(loads), ratio);
    std::printf("resident memory with the list open: %ld KiB\n", peak);
    FreeDataManagerCache();
    return ratio < 3.0 ? 0 : 1;
}
