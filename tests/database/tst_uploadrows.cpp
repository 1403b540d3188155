#include "DatabaseTestSupport.h"

#include "datamodel/Charge.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// Every changed row of the fixture carries these times.
constexpr char kCreated[] = "2004-03-01 08:30:00";
constexpr char kModified[] = "2004-03-02 12:00:00";
const COleDateTime kJustBefore(2004, 3, 2, 11, 59, 59);
const COleDateTime kAtChange(2004, 3, 2, 12, 0, 0);

// The rendered bookkeeping of a changed, volatile row.
const QString kTail = uR"( VOLATILE="-1"  DATECREATED="38047.3541666667"  LASTMODIFIED="38048.5" )"_s;

void AddCharge(CPatientVisit& visit, int source, int cptId, int modId, std::initializer_list<int> icdIds)
{
    auto charge = std::make_unique<CCharge>();
    charge->SetSource(source);
    charge->SetCptId(cptId);
    charge->SetModId(modId);
    int slot = 0;
    for (int id : icdIds) {
        charge->SetIcdId(slot++, id);
    }
    charge->SetProcDate(COleDateTime(2004, 3, 1, 9, 0, 0));
    charge->SetResponsibility(u"Self"_s);
    visit.GetCharges().AddTail(std::move(charge));
}

// One patient with one visit and four charges saved through the manager, code rows by SQL, and
// every time set to the fixture's, so that the renderings are known.
bool BuildFixture(CSqlCeDataManager& manager, const CRawDatabase& raw)
{
    CPatient patient;
    patient.SetAccount(u"A&B 7"_s);
    patient.SetLastName(u"O'Hara"_s);
    patient.SetFirstName(u"Ann"_s);
    patient.SetDob(COleDateTime(0.0));
    patient.SetGender(1);
    patient.SetChecked(1);
    patient.SetPcpId(42);
    auto owned = std::make_unique<CPatientVisit>();
    owned->SetRoom(u"12B"_s);
    owned->SetNotes(u"line 1\r\nline 2\t<b> \"q\" 'x'"_s);
    owned->SetDoa(COleDateTime(2004, 3, 1, 0, 0, 0));
    CPatientVisit* visit = patient.GetVisits().AddTail(std::move(owned));
    patient.GetVisits().SetCurrent(visit);
    // Procedure from the code tree with two diagnoses; E/M code with favourite diagnoses in slots
    // 2 and 4; CPT favourite with a favourite diagnosis in slot 1; the first procedure again.
    AddCharge(*visit, ChargeSourceCode, 1000, 7, {100, 101});
    AddCharge(*visit, ChargeSourceEMCode, 2000, 0, {0, 4002, 0, 4001});
    AddCharge(*visit, ChargeSourceCptFavorite, 3000, 0, {4001});
    AddCharge(*visit, ChargeSourceCode, 1000, 0, {});
    if (FAILED(manager.SavePatient(patient))) {
        return false;
    }
    const QByteArray times = QByteArray("DATECREATED = '") + kCreated + "', LASTMODIFIED = '" + kModified + "'";
    const auto code = [](const char* table, int id, const char* s1, const char* s2, int isVolatile = 1,
                         const char* status = "A") {
        return QByteArray("INSERT INTO ") + table + " VALUES (" + QByteArray::number(id) + ", -1, -1, 0, '" + s1 +
               "', '" + s2 + "', " + QByteArray::number(isVolatile) + ", '" + kCreated + "', '" + kModified + "', '" +
               status + "')";
    };
    const QByteArray statements[] = {
        // The patient is not volatile, so only its time selects it; the visit is.
        "UPDATE Patient SET VOLATILE = 0, " + times,
        "UPDATE Visit SET VOLATILE = 1, " + times,
        "UPDATE CHARGEHDR SET VOLATILE = 1, " + times,
        "UPDATE PICKLIST SET LASTMODIFIED = '2000-01-01 00:00:00'",
        code("CODE", 1000, "99213", "Office visit"),
        code("CODE", 100, "250.00", "Diabetes"),
        // Not volatile: no row of its own, but still described for the charge naming it.
        code("CODE", 101, "401.9", "Hypertension", 0),
        // Named by a charge only through a CPT favourite.
        code("CODE", 3000, "in tree", "not a tree procedure here", 0),
        code("CODE", 5000, "new", "state outside A and D", 1, "N"),
        code("MODIFIER", 7, "25", "Significant & separate"),
        code("EMCODE", 2000, "99223", "Initial hospital care"),
        code("CPT_FAVORITE", 3000, "93000", "ECG"),
        code("ICD_FAVORITE", 4001, "786.50", "Chest pain"),
        code("ICD_FAVORITE", 4002, "780.2", "Syncope", 1, "D"),
        QByteArray("INSERT INTO PICKLIST VALUES (3, 1, 'Dr. <Quinn>', 1, '") + kCreated + "', '" + kModified +
            "', 'A')",
        QByteArray("INSERT INTO ENTITY_REL VALUES (-1, 11, 4, 5, 6, -1, -2, 'note', '', 1, '") + kCreated + "', '" +
            kModified + "', 'D')",
    };
    for (const QByteArray& sql : statements) {
        if (!raw.Exec(sql.constData())) {
            qWarning("fixture statement failed: %s", sql.constData());
            return false;
        }
    }
    return true;
}

QString CodeRow(int id, const QString& s1, const QString& s2)
{
    return uR"( ID="%1"  PREVIOUSRECORD="-1"  NEXTRECORD="-1"  TYPE="0"  STRING1="%2"  STRING2="%3" )"_s.arg(id).arg(
               s1, s2) +
           kTail + uR"( RECORDSTATUS="A" )"_s;
}

QString DescRow(int id, const QString& s1, const QString& s2)
{
    return uR"( ID="%1"  STRING1="%2"  STRING2="%3" )"_s.arg(id).arg(s1, s2);
}

} // namespace

class TestUploadRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cursorRows_data();
    void cursorRows();
    void sinceBoundary_data();
    void sinceBoundary();
    void valueEscaping_data();
    void valueEscaping();
    void dateRendering_data();
    void dateRendering();
    void otherCursorTypes();
    void failures_data();
    void failures();
    // The same rows and failures read one row at a time.
    void cursorFailsAtAnUnreadableRow();
};

void TestUploadRows::cursorRows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QStringList>("expected");

    const QString chargeTail = kTail + uR"( RECORDSTATUS="A" )"_s;
    const auto charge = [&](int key, int cpt, int mod, const QString& icds, int source) {
        return uR"( CHARGE_KEY="%1"  VISIT_ID="-1"  PATIENT_ID="-1"  CPT_ID="%2"  MOD_ID="%3" %4 PROC_DATE_DT="38047.375"  CHARGE_RESPONSIBILITY_FIELD="Self"  SOURCE="%5" )"_s
                   .arg(key)
                   .arg(cpt)
                   .arg(mod)
                   .arg(icds)
                   .arg(source) +
               chargeTail;
    };

    // Empty texts (phone, first visit texts) leave their pieces out; dates of no date render "0";
    // GENDER_TI is a BIT, FLAG_BT an INT holding the stored 65535.
    QTest::newRow("1 patient")
        << 1 << true
        << QStringList{
               uR"( PATIENT_ID="-1"  PATIENT_ACCT_NV="A&amp;B 7"  LAST_NAME_NV="O'Hara"  FIRST_NAME_NV="Ann"  DOB_DT="0"  GENDER_TI="-1"  PATIENT_PCPID_FIELD="42"  FLAG_BT="65535"  PATIENT_VISIT_UNIQUE_ID="-1"  VOLATILE="0"  DATECREATED="38047.3541666667"  LASTMODIFIED="38048.5"  RECORDSTATUS="A" )"_s};
    QTest::newRow("2 visit")
        << 2 << true
        << QStringList{
               uR"( VISIT_ID="-1"  PATIENT_ID="-1"  IS_HISTORY_BT="0"  ROOM_NV="12B"  NOTES_NV="line 1&#13;&#10;line 2&#9;&lt;b&gt; &quot;q&quot; 'x'"  DOA_DT="38047"  DISCHARGE_DT="0"  IS_DELETED_BT="0"  VISIT_CHARGES_FIELD="0" )"_s +
               kTail + uR"( RECORDSTATUS="A" )"_s};
    QTest::newRow("3 code") << 3 << false
                            << QStringList{CodeRow(1000, u"99213"_s, u"Office visit"_s),
                                           CodeRow(100, u"250.00"_s, u"Diabetes"_s)};
    QTest::newRow("4 modifier") << 4 << true << QStringList{CodeRow(7, u"25"_s, u"Significant &amp; separate"_s)};
    QTest::newRow("5 E/M code") << 5 << true << QStringList{CodeRow(2000, u"99223"_s, u"Initial hospital care"_s)};
    QTest::newRow("6 ICD favourite") << 6 << false
                                     << QStringList{CodeRow(4001, u"786.50"_s, u"Chest pain"_s),
                                                    CodeRow(4002, u"780.2"_s, u"Syncope"_s)
                                                        .replace(uR"(RECORDSTATUS="A")"_s, uR"(RECORDSTATUS="D")"_s)};
    QTest::newRow("7 CPT favourite") << 7 << true << QStringList{CodeRow(3000, u"93000"_s, u"ECG"_s)};
    QTest::newRow("8 pick list") << 8 << true
                                 << QStringList{uR"( CATEGORY_ID="3"  IKEY="1"  VALUE="Dr. &lt;Quinn&gt;" )"_s + kTail +
                                                uR"( RECORDSTATUS="A" )"_s};
    // One row per charge and code it names: the procedure twice, each diagnosis once; the CPT
    // favourite's id is in CODE too but is not a tree procedure.
    QTest::newRow("9 charge CPT descriptions")
        << 9 << false
        << QStringList{DescRow(1000, u"99213"_s, u"Office visit"_s), DescRow(100, u"250.00"_s, u"Diabetes"_s),
                       DescRow(101, u"401.9"_s, u"Hypertension"_s), DescRow(1000, u"99213"_s, u"Office visit"_s)};
    QTest::newRow("10 charge modifier descriptions")
        << 10 << true << QStringList{DescRow(7, u"25"_s, u"Significant &amp; separate"_s)};
    QTest::newRow("11 charge E/M descriptions")
        << 11 << true << QStringList{DescRow(2000, u"99223"_s, u"Initial hospital care"_s)};
    QTest::newRow("12 charge CPT favourite descriptions")
        << 12 << true << QStringList{DescRow(3000, u"93000"_s, u"ECG"_s)};
    // Slot 1 first, then slot 2, then slot 4: the queries' order, not the ids'.
    QTest::newRow("13 charge ICD favourite descriptions")
        << 13 << true
        << QStringList{DescRow(4001, u"786.50"_s, u"Chest pain"_s), DescRow(4002, u"780.2"_s, u"Syncope"_s),
                       DescRow(4001, u"786.50"_s, u"Chest pain"_s)};
    QTest::newRow("14 charges")
        << 14 << false
        << QStringList{charge(-1, 1000, 7, uR"( ICD_ID1="100"  ICD_ID2="101"  ICD_ID3="-1"  ICD_ID4="-1" )"_s, 1),
                       charge(-2, 2000, 0, uR"( ICD_ID1="0"  ICD_ID2="4002"  ICD_ID3="0"  ICD_ID4="4001" )"_s, 3),
                       charge(-3, 3000, 0, uR"( ICD_ID1="4001"  ICD_ID2="-1"  ICD_ID3="-1"  ICD_ID4="-1" )"_s, 2),
                       charge(-4, 1000, 0, uR"( ICD_ID1="-1"  ICD_ID2="-1"  ICD_ID3="-1"  ICD_ID4="-1" )"_s, 1)};
    // Names as the query spells them; an empty STRING2 is left out; state D is uploaded.
    QTest::newRow("15 entity relations")
        << 15 << true
        << QStringList{
               uR"( ID="-1"  ENTITYTYPE="11"  RELATIONTYPE="4"  ENTITYKEY1="5"  ENTITYKEY2="6"  INT1="-1"  INT2="-2"  STRING1="note" )"_s +
               kTail + uR"( RECORDSTATUS="D" )"_s};
}

void TestUploadRows::cursorRows()
{
    QFETCH(int, type);
    QFETCH(bool, ordered);
    QFETCH(QStringList, expected);
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase raw;
    QVERIFY(BuildFixture(manager, raw));

    UploadRowArray rows{u"from an earlier call"_s};
    QCOMPARE(manager.SelectUploadRows({type, kJustBefore}, rows), DB_S_ENDOFROWSET);

    // Row by row, the same rows; the end repeats.
    std::unique_ptr<CUploadCursor> cursor;
    QCOMPARE(manager.OpenUploadCursor({type, kJustBefore}, cursor), S_OK);
    QVERIFY(cursor);
    QStringList oneByOne;
    QString row;
    HRESULT hr = S_OK;
    while ((hr = cursor->Next(row)) == S_OK) {
        oneByOne << row;
    }
    QCOMPARE(hr, DB_S_ENDOFROWSET);
    QCOMPARE(cursor->Next(row), DB_S_ENDOFROWSET);
    if (!ordered) {
        // The single queries have no ORDER BY: the order of their rows is the database's.
        rows.sort();
        oneByOne.sort();
        expected.sort();
    }
    QCOMPARE(rows, expected);
    QCOMPARE(oneByOne, expected);
}

void TestUploadRows::sinceBoundary_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<COleDateTime>("since");
    QTest::addColumn<int>("count");

    const COleDateTime later(2010, 1, 1, 0, 0, 0);
    // The time of the change itself is not later than the last synchronisation.
    QTest::newRow("patient a second before") << 1 << kJustBefore << 1;
    QTest::newRow("patient at the change") << 1 << kAtChange << 0;
    // A volatile visit goes up whatever its time.
    QTest::newRow("volatile visit after the change") << 2 << later << 1;
    QTest::newRow("charges a second before") << 14 << kJustBefore << 4;
    QTest::newRow("charges at the change") << 14 << kAtChange << 0;
    QTest::newRow("ICD favourite descriptions at the change") << 13 << kAtChange << 0;
    QTest::newRow("CPT descriptions at the change") << 9 << kAtChange << 0;
    QTest::newRow("relations at the change") << 15 << kAtChange << 0;
    // A time that is not valid is the null date: everything changed since counts.
    COleDateTime invalid(0.0);
    invalid.SetStatus(COleDateTime::invalid);
    QTest::newRow("pick list, no valid time") << 8 << invalid << 1;
}

void TestUploadRows::sinceBoundary()
{
    QFETCH(int, type);
    QFETCH(COleDateTime, since);
    QFETCH(int, count);
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase raw;
    QVERIFY(BuildFixture(manager, raw));
    QVERIFY(raw.Exec("UPDATE PICKLIST SET VOLATILE = 0 WHERE CATEGORY_ID <> 3"));

    UploadRowArray rows{u"from an earlier call"_s};
    QCOMPARE(manager.SelectUploadRows({type, since}, rows), DB_S_ENDOFROWSET);
    QCOMPARE(rows.size(), count);
}

void TestUploadRows::valueEscaping_data()
{
    QTest::addColumn<QByteArray>("value"); // an SQL expression
    QTest::addColumn<QString>("piece");

    QTest::newRow("markup") << QByteArray("'a&b <c> \"d\"'") << uR"( VALUE="a&amp;b &lt;c&gt; &quot;d&quot;" )"_s;
    QTest::newRow("apostrophe stays") << QByteArray("'it''s'") << uR"( VALUE="it's" )"_s;
    QTest::newRow("line breaks and tab") << QByteArray(
                                                "'a' || char(13) || char(10) || 'b' || char(9) || 'c' || char(13)")
                                         << uR"( VALUE="a&#13;&#10;b&#9;c&#13;" )"_s;
    QTest::newRow("reference text is escaped, not kept") << QByteArray("'&#13;'") << uR"( VALUE="&amp;#13;" )"_s;
    QTest::newRow("non-ASCII") << QByteArray("'M' || char(252) || 'ller ' || char(8364)")
                               << u" VALUE=\"M\u00fcller \u20ac\" "_s;
    QTest::newRow("empty is left out") << QByteArray("''") << QString();
}

void TestUploadRows::valueEscaping()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, piece);
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase raw;
    QVERIFY(raw.Exec("DELETE FROM PICKLIST"));
    const QByteArray insert =
        "INSERT INTO PICKLIST VALUES (3, 1, " + value + ", 1, '" + kCreated + "', '" + kModified + "', 'A')";
    QVERIFY(raw.Exec(insert.constData()));

    UploadRowArray rows;
    QCOMPARE(manager.SelectUploadRows({8, kJustBefore}, rows), DB_S_ENDOFROWSET);
    QCOMPARE(rows, QStringList{uR"( CATEGORY_ID="3"  IKEY="1" )"_s + piece + kTail + uR"( RECORDSTATUS="A" )"_s});
}

void TestUploadRows::dateRendering_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("rendered");

    QTest::newRow("no date") << QByteArray("1899-12-30 00:00:00") << u"0"_s;
    QTest::newRow("midnight") << QByteArray("2004-03-01 00:00:00") << u"38047"_s;
    QTest::newRow("noon") << QByteArray("2004-03-01 12:00:00") << u"38047.5"_s;
    QTest::newRow("15 significant digits") << QByteArray("2004-03-01 08:30:00") << u"38047.3541666667"_s;
    QTest::newRow("last second") << QByteArray("2004-03-01 23:59:59") << u"38047.9999884259"_s;
    QTest::newRow("first second") << QByteArray("2004-03-01 00:00:01") << u"38047.0000115741"_s;
    // Before day 0 the fraction still counts forward from midnight.
    QTest::newRow("before day 0") << QByteArray("1899-12-29 06:00:00") << u"-1.25"_s;
    QTest::newRow("early date") << QByteArray("1753-01-01 00:00:00") << u"-53688"_s;
    QTest::newRow("late date") << QByteArray("9999-12-31 23:59:59") << u"2958465.99998843"_s;
}

void TestUploadRows::dateRendering()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, rendered);
    // A decimal comma in the process locale must not reach the text (the build makes the locale
    // when the machine has its sources; without it the case still runs in the C locale).
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    const bool hadLocPath = qEnvironmentVariableIsSet("LOCPATH");
    qputenv("LOCPATH", PELLIX_TEST_LOCALE_DIR);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        qunsetenv("LOCPATH");
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    const auto restore = qScopeGuard([&] {
        std::setlocale(LC_ALL, "C");
        if (hadLocPath) {
            qputenv("LOCPATH", oldLocPath);
        } else {
            qunsetenv("LOCPATH");
        }
    });
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase raw;
    const QByteArray insert =
        "INSERT INTO ENTITY_REL VALUES (-1, 1, 2, 3, 4, 5, 6, 'x', 'y', 1, '" + stored + "', '" + kModified + "', 'A')";
    QVERIFY(raw.Exec(insert.constData()));

    UploadRowArray rows;
    QCOMPARE(manager.SelectUploadRows({15, kJustBefore}, rows), DB_S_ENDOFROWSET);
    QCOMPARE(rows.size(), 1);
    const QString piece = uR"( DATECREATED="%1" )"_s.arg(rendered);
    QVERIFY2(rows[0].contains(piece), qPrintable(rows[0]));
}

void TestUploadRows::otherCursorTypes()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    CRawDatabase raw;
    QVERIFY(BuildFixture(manager, raw));
    for (int type : {0, 16, -1}) {
        UploadRowArray rows{u"kept"_s};
        QCOMPARE(manager.SelectUploadRows({type, kJustBefore}, rows), S_OK);
        QCOMPARE(rows, QStringList{u"kept"_s});
    }
}

void TestUploadRows::failures_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("damage"); // empty: the file does not open at all
    QTest::addColumn<HRESULT>("result");

    QTest::newRow("no database, patients") << 1 << QByteArray() << E_POINTER;
    QTest::newRow("no database, ICD favourite descriptions") << 13 << QByteArray() << E_POINTER;
    QTest::newRow("missing table") << 14 << QByteArray("DROP TABLE CHARGEHDR") << E_FAIL;
    QTest::newRow("missing table of the slot queries") << 13 << QByteArray("DROP TABLE ICD_FAVORITE") << E_FAIL;
}

void TestUploadRows::failures()
{
    QFETCH(int, type);
    QFETCH(QByteArray, damage);
    QFETCH(HRESULT, result);
    CTestDevice device;
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    if (damage.isEmpty()) {
        QVERIFY(pellix::EnsureDeviceFolder(u"\\My Documents\\PELLIX"_s));
        QFile file(CSqlCeDataManager::DatabasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database file at all, not even close");
    }
    CSqlCeDataManager manager;
    QCOMPARE(manager.IsOpen(), !damage.isEmpty());
    if (!damage.isEmpty()) {
        // Damaged behind the open manager's back.
        CRawDatabase raw;
        QVERIFY(BuildFixture(manager, raw));
        QVERIFY(raw.Exec(damage.constData()));
    }
    UploadRowArray rows{u"kept"_s};
    QCOMPARE(manager.SelectUploadRows({type, kJustBefore}, rows), result);
    QCOMPARE(rows, QStringList{u"kept"_s});

    // Row by row: found at the opening, or for a table dropped behind the connection's back at the
    // first row.
    std::unique_ptr<CUploadCursor> cursor;
    HRESULT hr = manager.OpenUploadCursor({type, kJustBefore}, cursor);
    QCOMPARE(bool(cursor), SUCCEEDED(hr));
    QString row;
    if (cursor) {
        hr = cursor->Next(row);
    }
    QCOMPARE(hr, result);
}

// A row that cannot be read after the first rows (the pages of a long extended XML text, which
// also hold the columns stored after it): the rows before it come, then the failure, and every
// later call gives the same failure.
void TestUploadRows::cursorFailsAtAnUnreadableRow()
{
    CTestDevice device;
    int damaged = 0;
    {
        CSqlCeDataManager manager;
        QVERIFY(manager.IsOpen());
        // Without free pages, the long text's pages are added at the end of the file.
        QVERIFY(CRawDatabase().Exec("VACUUM"));
        for (int i = 0; i < 20; ++i) {
            CPatient patient;
            patient.SetAccount(u"ACC-%1"_s.arg(i));
            patient.SetLastName(u"Lowe"_s);
            if (i == 12) {
                patient.SetExtendedXml(u"<EXTENDED>%1</EXTENDED>"_s.arg(u"x"_s.repeated(6000)));
                damaged = int(QFileInfo(CSqlCeDataManager::DatabasePath()).size() / 1024) + 1;
            }
            patient.GetVisits().SetCurrent(patient.GetVisits().AddTail(std::make_unique<CPatientVisit>()));
            QVERIFY(SUCCEEDED(manager.SavePatient(patient)));
        }
    }
    QVERIFY(DamageDatabasePage(damaged));
    CSqlCeDataManager manager;
    QVERIFY(manager.IsOpen());
    std::unique_ptr<CUploadCursor> cursor;
    QCOMPARE(manager.OpenUploadCursor({1, kJustBefore}, cursor), S_OK);
    QStringList accounts;
    QString row;
    HRESULT hr = S_OK;
    while ((hr = cursor->Next(row)) == S_OK) {
        accounts << row.section(u'"', 3, 3);
    }
    QCOMPARE(accounts.size(), 12);
    QCOMPARE(accounts.last(), u"ACC-11"_s);
    QVERIFY(FAILED(hr));
    QCOMPARE(cursor->Next(row), hr);
    // The whole selection fails as one.
    UploadRowArray rows{u"kept"_s};
    QCOMPARE(manager.SelectUploadRows({1, kJustBefore}, rows), hr);
    QCOMPARE(rows, QStringList{u"kept"_s});
}

QTEST_GUILESS_MAIN(TestUploadRows)
#include "tst_uploadrows.moc"
