/*
 * Checks the life of the database file: creation with schema, indexes and seed rows, later opens
 * that repair missing indexes or leave the bytes alone, and starts that fail. Each test works on a
 * device folder of its own and makes managers directly; the constructor does the opening and
 * writes 1 or 0 to the int it is given. Blocks decide when a manager closes the file, so their
 * extent is part of several tests. What the manager did is read through a raw connection, from the
 * file itself and from the messages caught by a sink.
 */
#include "DatabaseTestSupport.h"

#include "database/Setting.h"
#include "datamodel/PatientList.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"
#include "platform/Settings.h"

#include "support/FileMode.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Indexes that a file written by an older build may lack. A new file has them from the start, and
// an open adds those that are missing.
const QStringList kSecondary = {u"IX_CODE_TYPE"_s,
                                u"IX_CODE_ID_TYPE"_s,
                                u"IX_CODE_STRING1"_s,
                                u"IX_CODE_STRING1_STRING2"_s,
                                u"IX_MODIFIER_STRING1"_s,
                                u"IX_EMCODE_STRING1"_s,
                                u"IX_CPT_FAVORITE_STRING1"_s,
                                u"IX_ICD_FAVORITE_STRING1"_s,
                                u"IX_MODIFIER_STRING1_STRING2"_s,
                                u"IX_EMCODE_STRING1_STRING2"_s,
                                u"IX_CPT_FAVORITE_STRING1_STRING2"_s,
                                u"IX_ICD_FAVORITE_STRING1_STRING2"_s,
                                u"UL_CODE"_s};

// Indexes made together with the tables. The PK_ entries are ordinary named indexes too: SQLite
// would refuse to drop the index behind a PRIMARY KEY clause, and openBuildsWhatIsMissing drops
// some of these.
const QStringList kCreated = {u"PK_SETTING"_s,
                              u"PK_PATIENT"_s,
                              u"PK_Visit"_s,
                              u"PK_CHARGEHDR"_s,
                              u"IDX_CHARGEDHR_MODID"_s,
                              u"IDX_CHARGEDHR_ICDID1"_s,
                              u"IDX_CHARGEDHR_ICDID2"_s,
                              u"IDX_CHARGEDHR_ICDID3"_s,
                              u"IDX_CHARGEDHR_ICDID4"_s,
                              u"PK_CODE"_s,
                              u"PK_ICD_FAVORITE"_s,
                              u"PK_CPT_FAVORITE"_s,
                              u"PK_MODIFIER"_s,
                              u"PK_EMCODE"_s,
                              u"PK_PICKLIST"_s,
                              u"PK_ENTITY_REL"_s};

// Hashes the file as it lies on disk, without going through SQLite, so a single rewritten byte
// shows. It returns an empty array when the file cannot be opened; a test must rule that out
// first, or two failed reads would count as equal.
QByteArray FileHash()
{
    QFile file(CSqlCeDataManager::DatabasePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Leaves out the names starting with sqlite_, which SQLite gives to indexes it makes on its own.
// The result is sorted without regard to case, as in Sorted, and both sides of a comparison need
// the same order.
QStringList NamedIndexes(const CRawDatabase& db)
{
    QStringList names = db.Rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'");
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Works on its own copy, so the joined constant lists can be passed directly.
QStringList Sorted(QStringList list)
{
    list.sort(Qt::CaseInsensitive);
    return list;
}

} // namespace

class TestSqlCeDataManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createReopenLifecycle();
    void secondOpenLeavesTheFileAlone();
    void openBuildsWhatIsMissing_data();
    void openBuildsWhatIsMissing();
    void schemaMatchesTheTables_data();
    void schemaMatchesTheTables();
    void fileThatDoesNotOpen_data();
    void fileThatDoesNotOpen();
    void fileWithoutDatabaseIsCreated_data();
    void fileWithoutDatabaseIsCreated();
    void killedWhileCreating();
    void staleNewFilesRemoved();
    void passwordComesFromTheSetting();
    void failedCreationLeavesNoFile();
    void saveSettingUpdatesOrInserts();
    void reservedAndUnbuiltOperations();
};

void TestSqlCeDataManager::createReopenLifecycle()
{
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);

    // Starts at a value the constructor does not report, so a 1 afterwards was really written by
    // it.
    int started = -1;
    {
        CSqlCeDataManager first(&started);
        QCOMPARE(started, 1);
        QVERIFY(QFile::exists(device.Root() + u"/My Documents/PELLIX/pellix.sdf"_s));
        // Patient data: the new file is for its owner only.
        QCOMPARE(FileMode(device.Root() + u"/My Documents/PELLIX/pellix.sdf"_s), 0600);
        CRawDatabase db;
        // A new file has every index from the start.
        QCOMPARE(NamedIndexes(db), Sorted(kCreated + kSecondary));
        QCOMPARE(db.Value("SELECT COUNT(*) FROM PICKLIST"), u"31"_s);
        // The seed rows have to carry the bookkeeping values of ordinary entries, with both dates
        // equal because nothing has changed them since.
        QCOMPARE(db.Value("SELECT COUNT(*) FROM PICKLIST WHERE VOLATILE = 1 AND RECORDSTATUS = 'A' AND "
                          "DATECREATED = LASTMODIFIED"),
                 u"31"_s);
        // The first, fifth and last seed row by rowid. They fix the order of insertion as well as
        // the values.
        QCOMPARE(db.Rows("SELECT CATEGORY_ID, IKEY, VALUE FROM PICKLIST WHERE rowid IN (1, 5, 31) ORDER BY rowid"),
                 QStringList({u"2|1|Inpatient"_s, u"7|0|Female"_s, u"5|16|Varapamil"_s}));
        QCOMPARE(db.Rows("SELECT NAME_NV, VALUE_NV, VOLATILE, RECORDSTATUS FROM SETTING ORDER BY rowid"),
                 QStringList({u"CODE_YEAR|2004|1|A"_s, u"DB_VERSION|1.0|1|A"_s}));

        // Another manager opens the file; the open adds no seed rows and no index.
        db.Exec("DELETE FROM PICKLIST WHERE CATEGORY_ID = 7");
        CSqlCeDataManager second(&started);
        QCOMPARE(started, 1);
        QCOMPARE(NamedIndexes(db), Sorted(kCreated + kSecondary));
        // Category 7 had two of the 31 rows, which leaves 29. An open that seeded again would
        // bring them back.
        QCOMPARE(db.Value("SELECT COUNT(*) FROM PICKLIST"), u"29"_s);
        QCOMPARE(db.Value("SELECT COUNT(*) FROM SETTING"), u"2"_s);
    }
    // A later start opens the same file; the index set stays exactly the same.
    CSqlCeDataManager third(&started);
    QCOMPARE(started, 1);
    CRawDatabase db;
    QCOMPARE(NamedIndexes(db), Sorted(kCreated + kSecondary));
    // Creating the file and opening it twice more must not have shown the user anything.
    QVERIFY(sink.Messages().isEmpty());
}

void TestSqlCeDataManager::secondOpenLeavesTheFileAlone()
{
    CTestDevice device;
    {
        CSqlCeDataManager creator;
        QVERIFY(creator.IsOpen());
        CRawDatabase db;
        // Gives the CODE table a row, so that the later opens are tried on a file with data in an
        // indexed table.
        QVERIFY(db.Exec("INSERT INTO CODE VALUES (7, -1, -1, 2, '99213', 'Office visit', 0, '2004-01-01 00:00:00', "
                        "'2004-01-01 00:00:00', 'A')"));
    }
    {
        // This open comes before the hash is taken, so a change that only the first open after a
        // creation might make is not counted. From then on an open may write nothing.
        CSqlCeDataManager first;
        QVERIFY(first.IsOpen());
    }
    const QByteArray before = FileHash();
    // Without this the comparison below would also hold if the file could not be read either time.
    QVERIFY(!before.isEmpty());
    {
        CSqlCeDataManager second;
        QVERIFY(second.IsOpen());
    }
    // Equal bytes mean that the open neither rebuilt an index nor touched a page. Opening an
    // intact file costs no writing.
    QCOMPARE(FileHash(), before);
    CRawDatabase db;
    QCOMPARE(NamedIndexes(db), Sorted(kCreated + kSecondary));
}

void TestSqlCeDataManager::openBuildsWhatIsMissing_data()
{
    QTest::addColumn<QStringList>("damage");

    // A file of an older build: the secondary indexes only ever existed after an open.
    QStringList older;
    // The damage is a list of plain statements, run one after the other on a freshly created file.
    for (const QString& index : kSecondary) {
        older << u"DROP INDEX "_s + index;
    }
    QTest::newRow("older file") << older;
    QTest::newRow("every index gone") << older + QStringList{u"DROP INDEX PK_CODE"_s, u"DROP INDEX PK_SETTING"_s,
                                                             u"DROP INDEX PK_ENTITY_REL"_s,
                                                             u"DROP INDEX IDX_CHARGEDHR_ICDID3"_s};
    // An index of the right name over the wrong columns is no help to the queries that use it.
    QTest::newRow("wrong columns") << QStringList{u"DROP INDEX IX_CODE_STRING1_STRING2"_s,
                                                  u"CREATE INDEX IX_CODE_STRING1_STRING2 ON CODE(STRING2)"_s};
}

// The file is created, damaged through a raw connection and closed. A new manager then has to
// bring the index definitions back to what they were.
void TestSqlCeDataManager::openBuildsWhatIsMissing()
{
    QFETCH(QStringList, damage);
    CTestDevice device;
    QString expected;
    {
        CSqlCeDataManager creator;
        CRawDatabase db;
        // Taken before the damage, with the text of each definition. The names alone would not
        // show an index rebuilt over the wrong columns, because the "wrong columns" row keeps the
        // name.
        expected = db.Rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name").join(u'\n');
        for (const QString& statement : damage) {
            QVERIFY2(db.Exec(statement.toUtf8().constData()), qPrintable(statement));
        }
    }
    // The block above has closed both connections, so this is a true reopen and the repair can
    // only come from it.
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase db;
    QCOMPARE(db.Rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name").join(u'\n'), expected);
    QCOMPARE(NamedIndexes(db), Sorted(kCreated + kSecondary));
}

void TestSqlCeDataManager::schemaMatchesTheTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns"); // name type notnull, as SQLite reports them

    // The four columns that each of the tables below ends with.
    const QStringList bookkeeping = {u"VOLATILE BIT 1"_s, u"DATECREATED DATETIME 1"_s, u"LASTMODIFIED DATETIME 1"_s,
                                     u"RECORDSTATUS NVARCHAR(1) 1"_s};
    // The codes, both kinds of favourites, the modifiers and the E/M codes share this one layout,
    // which lets the same statements work on any of the five tables.
    const QStringList code = QStringList{u"ID INT 1"_s,   u"PREVIOUSRECORD INT 1"_s,    u"NEXTRECORD INT 1"_s,
                                         u"TYPE INT 1"_s, u"STRING1 NVARCHAR(100) 1"_s, u"STRING2 NVARCHAR(255) 1"_s} +
                             bookkeeping;
    // EXTENDED_XML is the one column in these lists that may be null, hence its 0; the others are
    // declared NOT NULL.
    QTest::newRow("Patient") << u"Patient"_s
                             << QStringList{u"PATIENT_ID INT 1"_s,
                                            u"PATIENT_ACCT_NV NVARCHAR(50) 1"_s,
                                            u"LAST_NAME_NV NVARCHAR(20) 1"_s,
                                            u"FIRST_NAME_NV NVARCHAR(20) 1"_s,
                                            u"DOB_DT DATETIME 1"_s,
                                            u"GENDER_TI BIT 1"_s,
                                            u"PATIENT_PMSH_FIELD NVARCHAR(60) 1"_s,
                                            u"PHONE_NV NVARCHAR(15) 1"_s,
                                            u"ALLERGIES_NV NVARCHAR(60) 1"_s,
                                            u"PHYSICIAN_NAME_NV NVARCHAR(20) 1"_s,
                                            u"PATIENT_PCPID_FIELD INT 1"_s,
                                            u"FLAG_BT INT 1"_s,
                                            u"PATIENT_VISIT_UNIQUE_ID INT 1"_s,
                                            u"CHARGING_PHYSICIAN_NAME_NV NVARCHAR(60) 1"_s,
                                            u"EXTENDED_XML NTEXT 0"_s} +
                                    bookkeeping;
    QTest::newRow("Visit") << u"Visit"_s
                           << QStringList{u"VISIT_ID INT 1"_s,
                                          u"PATIENT_ID INT 1"_s,
                                          u"IS_HISTORY_BT BIT 1"_s,
                                          u"REFERRING_PHYSICIAN_NV NVARCHAR(20) 1"_s,
                                          u"LOCATION_NV NVARCHAR(20) 1"_s,
                                          u"ROOM_NV NVARCHAR(20) 1"_s,
                                          u"NOTES_NV NVARCHAR(60) 1"_s,
                                          u"DOA_DT DATETIME 1"_s,
                                          u"DISCHARGE_DT DATETIME 1"_s,
                                          u"MEDICATION_NV NVARCHAR(60) 1"_s,
                                          u"VISIT_TYPE_NV NVARCHAR(20) 1"_s,
                                          u"COMPLAINT_NV NVARCHAR(60) 1"_s,
                                          u"IS_DELETED_BT BIT 1"_s,
                                          u"VISIT_CHARGES_FIELD INT 1"_s,
                                          u"ASSISTING_NV NVARCHAR(60) 1"_s} +
                                  bookkeeping;
    QTest::newRow("CHARGEHDR") << u"CHARGEHDR"_s
                               << QStringList{u"CHARGE_KEY INT 1"_s,
                                              u"VISIT_ID INT 1"_s,
                                              u"PATIENT_ID INT 1"_s,
                                              u"CPT_ID INT 1"_s,
                                              u"MOD_ID INT 1"_s,
                                              u"ICD_ID1 INT 1"_s,
                                              u"ICD_ID2 INT 1"_s,
                                              u"ICD_ID3 INT 1"_s,
                                              u"ICD_ID4 INT 1"_s,
                                              u"PROC_DATE_DT DATETIME 1"_s,
                                              u"CHARGE_RESPONSIBILITY_FIELD NVARCHAR(60) 1"_s,
                                              u"CHARGE_ATTENDING_FIELD NVARCHAR(60) 1"_s,
                                              u"SOURCE INT 1"_s} +
                                      bookkeeping;
    for (const char* table : {"CODE", "ICD_FAVORITE", "CPT_FAVORITE", "MODIFIER", "EMCODE"}) {
        QTest::newRow(table) << QString::fromLatin1(table) << code;
    }
    QTest::newRow("PICKLIST") << u"PICKLIST"_s
                              << QStringList{u"CATEGORY_ID INT 1"_s, u"IKEY INT 1"_s, u"VALUE NVARCHAR(100) 1"_s} +
                                     bookkeeping;
    QTest::newRow("SETTING") << u"SETTING"_s
                             << QStringList{u"NAME_NV NVARCHAR(50) 1"_s, u"VALUE_NV NVARCHAR(100) 1"_s} + bookkeeping;
    QTest::newRow("ENTITY_REL")
        << u"ENTITY_REL"_s
        << QStringList{u"ID INT 1"_s,         u"EntityType INT 1"_s,       u"RelationType INT 1"_s,
                       u"EntityKey1 INT 1"_s, u"EntityKey2 INT 1"_s,       u"Int1 INT 1"_s,
                       u"Int2 INT 1"_s,       u"String1 NVARCHAR(60) 1"_s, u"String2 NVARCHAR(40) 1"_s} +
               bookkeeping;
}

void TestSqlCeDataManager::schemaMatchesTheTables()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase db;
    QStringList actual;
    for (const QString& row : db.Rows(QByteArray("PRAGMA table_info(" + table.toLatin1() + ")").constData())) {
        const QStringList parts = row.split(u'|');
        actual << parts.at(1) + u' ' + parts.at(2) + u' ' + parts.at(3);
    }
    // The order of the columns counts as well: inserts in these tests name no columns and rely on
    // it.
    QCOMPARE(actual, columns);
}

// `otherPassword` and `registry` each choose their own way of spoiling a good file. `content` is
// written only when neither of them is set.
void TestSqlCeDataManager::fileThatDoesNotOpen_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("otherPassword");
    QTest::addColumn<QByteArray>("registry");
    QTest::addColumn<QString>("reason");
    const QString notOurs = u"The password does not open this file, or it is not a Pellix database."_s;
    QTest::newRow("wrong password") << QByteArray() << true << QByteArray() << notOurs;
    QTest::newRow("not a database") << QByteArray(4096, 'x') << false << QByteArray() << notOurs;
    // A password value that does not read is reported, not replaced by the default.
    QTest::newRow("password setting does not read")
        << QByteArray() << false << QByteArray("\"DatabasePassword\"=sz:\"qorvel\n")
        << u"The DatabasePassword value in registry.ini is empty or cannot be read."_s;
    QTest::newRow("password setting not UTF-8")
        << QByteArray() << false << QByteArray("\"DatabasePassword\"=sz:\"qorv\xE9l\"\n")
        << u"The DatabasePassword value in registry.ini is empty or cannot be read."_s;
}

void TestSqlCeDataManager::fileThatDoesNotOpen()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, otherPassword);
    QFETCH(QByteArray, registry);
    QFETCH(QString, reason);
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    // The file is created under one password, then the setting is changed, so an intact database
    // meets the wrong key.
    if (otherPassword) {
        QVERIFY(pellix::settings::SetString(u"DatabasePassword"_s, u"another"_s));
        QVERIFY(CSqlCeDataManager().IsOpen());
        QVERIFY(pellix::settings::SetString(u"DatabasePassword"_s, u"qorvel"_s));
    } else if (!registry.isEmpty()) {
        // The temporary manager creates the file and closes it at the end of the statement, before
        // the registry file is overwritten.
        QVERIFY(CSqlCeDataManager().IsOpen());
        QFile file(device.Root() + u"/registry.ini"_s);
        // Opening for writing empties registry.ini, so afterwards it holds the key header and the
        // damaged value and nothing else.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC\\Pellix]\n" + registry);
    } else {
        QVERIFY(pellix::EnsureDeviceFolder(u"\\My Documents\\PELLIX"_s));
        QFile file(CSqlCeDataManager::DatabasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Read after all preparations are done. The lambda closes the file again before the first
    // attempt.
    const QByteArray before = [] {
        QFile file(CSqlCeDataManager::DatabasePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // A second attempt must fail in the same way with a message of its own. It would behave
    // differently if the first one had replaced, removed or repaired the file.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        int started = -1;
        CSqlCeDataManager manager(&started);
        QCOMPARE(started, 0);
        QVERIFY(!manager.IsOpen());
        QCOMPARE(sink.Messages().size(), attempt);
        QCOMPARE(sink.Messages().last(),
                 (CRecordingMessageSink::Message{u"Could not open database.\n"_s + reason, u"Error"_s, MB_OK}));
        // The manager keeps the reason alone, while the message puts a general first line before
        // it.
        QCOMPARE(manager.GetLastErrorText(), reason);
        CPatientList patients;
        // The object can still be used after a failed start; its loads answer with an error.
        QCOMPARE(manager.LoadAllPatients(patients), E_POINTER);
    }
    // The file is left as it was: nothing is created over it.
    QFile file(CSqlCeDataManager::DatabasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// A file that holds no database at all, as a start killed before the first page was written left
// it, is created as a missing one would be; a stale journal beside it is not played into it.
void TestSqlCeDataManager::fileWithoutDatabaseIsCreated_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("journal");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("empty, with a journal") << QByteArray() << true;
    // Shows that the size does not decide: 3000 bytes count as no database when all of them are
    // zero, while the 4096 bytes of 'x' in the test before are left alone.
    QTest::newRow("zero bytes only") << QByteArray(3000, '\0') << false;
}

void TestSqlCeDataManager::fileWithoutDatabaseIsCreated()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, journal);
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    QVERIFY(pellix::EnsureDeviceFolder(u"\\My Documents\\PELLIX"_s));
    const QString path = CSqlCeDataManager::DatabasePath();
    {
        // The block closes the file, so the content is on disk before the manager looks at it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (journal) {
        // The name is the one SQLite gives to the rollback journal of this path. When it opens the
        // database it looks for a file of that name and may try to roll it back.
        QFile file(path + u"-journal"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(512, '\x5a'));
    }
    int started = -1;
    {
        CSqlCeDataManager manager(&started);
        QCOMPARE(started, 1);
    }
    QVERIFY(sink.Messages().isEmpty());
    QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM PICKLIST"), u"31"_s);
    // The old journal has to go with the empty file. Left there, it would lie beside the new
    // database and be found by the next open.
    QVERIFY(!QFile::exists(path + u"-journal"_s));
    CSqlCeDataManager again(&started);
    QCOMPARE(started, 1);
    // No half-built file may remain in the folder either, so the whole listing is compared.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{u"pellix.sdf"_s});
}

// A first start killed at any moment of the creation leaves no file or a complete one: the next
// start opens or creates it without a message. The child processes create the file; the first one
// measures how long that takes, the others are killed at steps of that time.
void TestSqlCeDataManager::killedWhileCreating()
{
    // The device exists before the fork, so the child writes into the folder that the parent
    // examines. No manager is open in the parent at that moment, so the two processes share no
    // connection. The child leaves through _exit, which skips destructors and exit handlers and
    // does not write out buffered output copied from the parent; 3 reports that the database did
    // not open.
    auto createInChild = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            CSqlCeDataManager manager;
            ::_exit(manager.IsOpen() ? 0 : 3);
        }
        return child;
    };
    qint64 duration = 0;
    {
        CTestDevice device;
        QElapsedTimer timer;
        timer.start();
        const pid_t child = createInChild();
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // In microseconds, the unit that usleep takes below.
        duration = timer.nsecsElapsed() / 1000;
        // A measurement from a child that failed would be too short, and the kills would all fall
        // into the early part of the creation.
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int complete = 0;
    int none = 0;
    constexpr int kSteps = 16;
    // Runs from 0 to 16, so the first child is killed at once and the last after the full measured
    // time. With 8000 microseconds measured, step 4 waits 2000.
    for (int step = 0; step <= kSteps; ++step) {
        CTestDevice device;
        const pid_t child = createInChild();
        // Has to be checked before the kill: a failed fork returns -1, and a signal to -1 goes to
        // every process the user may signal.
        QVERIFY(child > 0);
        ::usleep(useconds_t(duration * step / kSteps));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child is certainly gone after this, so the file can no longer change while it is
        // examined. If it had finished by itself, its process id stays reserved until this call,
        // and the kill hit no other process.
        QCOMPARE(::waitpid(child, &status, 0), child);
        const QString path = CSqlCeDataManager::DatabasePath();
        // A file under the final name has to be complete, with its settings and its owner-only
        // mode. There is no third result between that and no file.
        if (QFile::exists(path)) {
            ++complete;
            QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM SETTING"), u"2"_s);
            QCOMPARE(FileMode(path), 0600);
        } else {
            ++none;
        }
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        int started = -1;
        CSqlCeDataManager manager(&started);
        // Holds in both cases: a complete file is opened, a missing one is created. What the
        // killed child left beside it must not get in the way.
        QCOMPARE(started, 1);
        // value(0) gives an empty message when the list is empty, so the text for a failure can be
        // formed in either case.
        QVERIFY2(sink.Messages().isEmpty(), qPrintable(sink.Messages().value(0).text));
        QCOMPARE(CRawDatabase().Value("SELECT COUNT(*) FROM PICKLIST"), u"31"_s);
    }
    // The two counts are printed and not checked, because they depend on how fast the machine is.
    qInfo("killed %d times before the file was complete, %d times after", none, complete);
}

// What killed creations left beside the file goes at the next creation; one younger than a minute
// may be another start's file under construction and stays.
void TestSqlCeDataManager::staleNewFilesRemoved()
{
    CTestDevice device;
    // The leftovers are placed before any manager has run, so the folder has to be made here.
    QVERIFY(pellix::EnsureDeviceFolder(u"\\My Documents\\PELLIX"_s));
    const QString folder = QFileInfo(CSqlCeDataManager::DatabasePath()).absolutePath();
    for (const char* name : {"pellix.sdf.new-old1", "pellix.sdf.new-old1-journal", "pellix.sdf.new-young"}) {
        QFile file(folder + u'/' + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The byte must be written before the time is set. Left in the buffer, it would reach the
        // file on closing and make it look new again.
        file.flush();
        if (!QByteArray(name).contains("young")) {
            // An hour back is far beyond the limit of one minute. The young file keeps the time of
            // its writing, a moment ago.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
    }
    // Cleaning up belongs to the creation, and pellix.sdf does not exist yet, so this start takes
    // that path.
    QVERIFY(CSqlCeDataManager().IsOpen());
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, (QStringList{u"pellix.sdf"_s, u"pellix.sdf.new-young"_s}));
}

void TestSqlCeDataManager::passwordComesFromTheSetting()
{
    CTestDevice device;
    // Set before the first open, because the file is encrypted with the password found when it is
    // created.
    QVERIFY(pellix::settings::SetString(u"DatabasePassword"_s, u"s3cret"_s));
    QVERIFY(CSqlCeDataManager().IsOpen());
    QCOMPARE(CRawDatabase(u"s3cret"_s).Value("SELECT COUNT(*) FROM SETTING"), u"2"_s);
    // The raw connection reports a failed query as a text starting with ERROR, so this shows that
    // the file does not open with another password.
    QVERIFY(CRawDatabase(u"qorvel"_s).Value("SELECT COUNT(*) FROM SETTING").startsWith(u"ERROR"_s));

    // An empty password would store the file unencrypted: neither open nor create with it.
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    // The file from above still exists, so the first attempt fails while opening. After the
    // removal the second one fails while creating, and the messages below differ in their first
    // line.
    QVERIFY(pellix::settings::SetString(u"DatabasePassword"_s, QString()));
    QVERIFY(!CSqlCeDataManager().IsOpen());
    QVERIFY(QFile::remove(CSqlCeDataManager::DatabasePath()));
    QVERIFY(!CSqlCeDataManager().IsOpen());
    // The refusal must come before a file is made; an unencrypted or empty one would otherwise be
    // left behind.
    QVERIFY(!QFile::exists(CSqlCeDataManager::DatabasePath()));
    const QString reason = u"\nThe DatabasePassword value in registry.ini is empty or cannot be read."_s;
    QCOMPARE(sink.Messages(), QList<CRecordingMessageSink::Message>(
                                  {{u"Could not open database."_s + reason, u"Error"_s, MB_OK},
                                   {u"Could not create new database."_s + reason, u"Error"_s, MB_OK}}));
}

void TestSqlCeDataManager::failedCreationLeavesNoFile()
{
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    // "\My Documents\PELLIX" is a plain file: the folder of the database cannot be made.
    QVERIFY(pellix::EnsureDeviceFolder(u"\\My Documents"_s));
    {
        // Opening for writing creates the plain file, and the block closes it again.
        QFile blocker(device.Root() + u"/My Documents/PELLIX"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    int started = -1;
    CSqlCeDataManager manager(&started);
    QCOMPARE(started, 0);
    // Exactly one message is expected, with the reason under the general line, although both the
    // folder and the file could not be made.
    QCOMPARE(sink.Messages(),
             QList<CRecordingMessageSink::Message>(
                 {{u"Could not create new database.\nThe database file or its folder cannot be opened."_s, u"Error"_s,
                   MB_OK}}));
    // Neither the database nor a journal may appear under the blocked path.
    QVERIFY(!QFile::exists(device.Root() + u"/My Documents/PELLIX/pellix.sdf"_s));
    QVERIFY(!QFile::exists(device.Root() + u"/My Documents/PELLIX/pellix.sdf-journal"_s));
}

// An existing setting is changed in its row, and an unknown name gets a new row.
void TestSqlCeDataManager::saveSettingUpdatesOrInserts()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CSetting year;
    year.SetName(u"code_year"_s); // names compare without case; the row keeps its own spelling
    year.SetValue(u"2005"_s);
    QCOMPARE(manager.SaveSetting(year), S_OK);
    CSetting other;
    other.SetName(u"OTHER"_s);
    // Twenty characters more than VALUE_NV takes. The save succeeds, and the row read back below
    // holds the first 100.
    other.SetValue(QString(120, u'v'));
    QCOMPARE(manager.SaveSetting(other), S_OK);
    CRawDatabase db;
    // In rowid order CODE_YEAR still comes first, so its row was updated where it stood; removed
    // and inserted again, it would follow DB_VERSION.
    QCOMPARE(db.Rows("SELECT NAME_NV, VALUE_NV FROM SETTING ORDER BY rowid"),
             QStringList({u"CODE_YEAR|2005"_s, u"DB_VERSION|1.0"_s, u"OTHER|"_s + QString(100, u'v')}));
}

// The database is open in this test, so E_FAIL is the answer of the operation itself and differs
// from the E_POINTER that a missing connection gives.
void TestSqlCeDataManager::reservedAndUnbuiltOperations()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    QCOMPARE(manager.ReservedOk(), S_OK);
    QCOMPARE(manager.ReservedFail(), E_FAIL);
    CSetting setting;
    QCOMPARE(manager.Delete(setting, 5), E_FAIL);
    QCOMPARE(manager.Delete(setting, 2), E_FAIL);
}

// Unlike the sample tests, this main creates a core application object, though without a graphical
// interface, so nothing here may open a window.
QTEST_GUILESS_MAIN(TestSqlCeDataManager)
#include "tst_sqlcedatamanager.moc"
