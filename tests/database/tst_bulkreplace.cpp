/*
 * Checks how the data manager deletes, inserts, replaces and counts the rows of the code tables,
 * with most weight on failures leaving a table as it was. The manager does the work under test,
 * while a second, direct connection plants rows and reads back what is really stored. Code builds
 * the objects to insert, CodeRow the SQL for rows that are there beforehand. The manager has to be
 * created before the direct connection, which opens an existing database file and does not create
 * one.
 */
#include "DatabaseTestSupport.h"

#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "platform/RecordingMessageSink.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One row of a code table with the given id and VOLATILE flag.
QByteArray CodeRow(const char* table, int id, int isVolatile)
{
    // The statement names no columns, so the values must follow the table's column order; one text
    // serves all the code tables used here because they share that layout.
    return QByteArray("INSERT INTO ") + table + " VALUES (" + QByteArray::number(id) + ", -1, -1, 1, 'kept " +
           QByteArray::number(id) + "', 'stored', " + QByteArray::number(isVolatile) +
           ", '2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')";
}

// Previous, next and type get the different values 1, 3 and 2, so swapped columns would show in
// the rows bulkInsert expects.
std::shared_ptr<CCode> Code(int id, const QString& string1, const QString& string2 = u"desc"_s)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetString1(string1);
    code->SetString2(string2);
    code->SetType(2);
    code->SetPrevious(1);
    code->SetNext(3);
    return code;
}

QStringList Ids(const CRawDatabase& raw, const char* table)
{
    // Sorted by number, so -8 comes before -3 in the expected lists. A failed query yields an
    // "ERROR" row, which makes the comparison fail.
    return raw.Rows(QByteArray("SELECT ID FROM ") + table + " ORDER BY ID");
}

} // namespace

// Each test makes its own device root and database, so none depends on the rows or the order of
// another.
class TestBulkReplace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deleteAll_data();
    void deleteAll();
    void bulkInsert_data();
    void bulkInsert();
    void duplicateRollsBack();
    void replaceAll();
    void replaceAllKeepsTableOnFailure();
    void failedCommitIsFailure();
    void cancelledReplaceKeepsTable_data();
    void cancelledReplaceKeepsTable();
    void countRows();
};

void TestBulkReplace::deleteAll_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("volatileOnly");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("ok");
    // Every case starts with -2 (volatile) and -3 (not volatile). The volatile-only flag spares -3
    // in the favourites tables alone; for codes and modifiers it makes no difference and the table
    // ends empty.
    QTest::newRow("codes, volatile only") << int(KindCode) << 1 << u"CODE"_s << QStringList{} << true;
    QTest::newRow("icd favourites, volatile only")
        << int(KindFavoriteICD) << 1 << u"ICD_FAVORITE"_s << QStringList{u"-3"_s} << true;
    QTest::newRow("icd favourites, all") << int(KindFavoriteICD) << 0 << u"ICD_FAVORITE"_s << QStringList{} << true;
    QTest::newRow("cpt favourites, volatile only")
        << int(KindFavoriteCPT) << 1 << u"CPT_FAVORITE"_s << QStringList{u"-3"_s} << true;
    QTest::newRow("modifiers, volatile only") << int(KindModifier) << 1 << u"MODIFIER"_s << QStringList{} << true;
    QTest::newRow("e/m codes") << int(KindEMCode) << 0 << u"EMCODE"_s << QStringList{} << true;
    // These kinds must be refused, not treated as CODE: the planted rows go into CODE to show that
    // it stays untouched.
    QTest::newRow("categories: no table")
        << int(KindCategory) << 1 << u"CODE"_s << QStringList{u"-3"_s, u"-2"_s} << false;
    QTest::newRow("icd codes: no table") << int(KindICDCode) << 0 << u"CODE"_s << QStringList{u"-3"_s, u"-2"_s}
                                         << false;
}

void TestBulkReplace::deleteAll()
{
    QFETCH(int, kind);
    QFETCH(int, volatileOnly);
    QFETCH(QString, table);
    QFETCH(QStringList, left);
    QFETCH(bool, ok);
    // The order matters: the device sets the root path the manager reads, and the manager creates
    // the file that the raw connection opens.
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    const QByteArray name = table.toLatin1();
    QVERIFY(raw.Exec(CodeRow(name.constData(), -2, 1).constData()));
    QVERIFY(raw.Exec(CodeRow(name.constData(), -3, 0).constData()));

    const HRESULT hr = manager.DeleteAll(kind, volatileOnly);
    QCOMPARE(SUCCEEDED(hr), ok);
    QCOMPARE(Ids(raw, name.constData()), left);
}

void TestBulkReplace::bulkInsert_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("volatileAfter");
    // The id is left off so that each case can put its own in front, as in "-7" + seven.
    const QString five = u"|1|3|2|five|desc|1|1990-01-01 00:00:00|1990-01-01 00:00:00|A"_s;
    const QString seven = u"|1|3|2|seven|desc|1|1990-01-01 00:00:00|1990-01-01 00:00:00|A"_s;
    // CODE stores ids as given, 5 and -7.
    QTest::newRow("codes keep their ids") << int(KindCode) << QStringList{u"-7"_s + seven, u"5"_s + five} << 1;
    for (const int kind : {KindModifier, KindEMCode, KindFavoriteICD, KindFavoriteCPT}) {
        // The other tables hold negative ids: 5 is stored as -5 and -7 stays -7. The stored row
        // has VOLATILE 1 here too, although the object in memory reports 0 afterwards.
        QTest::newRow(CodeTableName(kind)) << kind << QStringList{u"-7"_s + seven, u"-5"_s + five} << 0;
    }
}

void TestBulkReplace::bulkInsert()
{
    QFETCH(int, kind);
    QFETCH(QStringList, rows);
    QFETCH(int, volatileAfter);
    CTestDevice device;
    CSqlCeDataManager manager;
    CCodeMap map;
    map.Insert(5, Code(5, u"five"_s));
    map.Insert(-7, Code(-7, u"seven"_s));
    QCOMPARE(manager.BulkInsert(map, kind), S_OK);

    CRawDatabase raw;
    QCOMPARE(raw.Rows(QByteArray("SELECT * FROM ") + CodeTableName(kind) + " ORDER BY ID"), rows);
    // BulkInsert writes the stored id back into the object, but the map's key stays 5, so the
    // lookup still finds it.
    const std::shared_ptr<CCode> five = map.Lookup(5);
    QCOMPARE(five->GetCodeId(), kind == KindCode ? 5 : -5);
    QCOMPARE(five->GetVolatile(), volatileAfter);
    QCOMPARE(five->GetCreated(), COleDateTime(1990, 1, 1, 0, 0, 0));

    // Texts are cut to the column widths; an empty map commits nothing and succeeds.
    CCodeMap longTexts;
    longTexts.Insert(9, Code(9, QString(150, u'a'), QString(300, u'b')));
    QCOMPARE(manager.BulkInsert(longTexts, kind), S_OK);
    // Either sign is accepted, as the stored id is 9 in CODE and -9 elsewhere. 150 characters are
    // cut to 100, and 300 to 255.
    QCOMPARE(raw.Value(QByteArray("SELECT length(STRING1), length(STRING2) FROM ") + CodeTableName(kind) +
                       " WHERE ID IN (9, -9)"),
             u"100|255"_s);
    CCodeMap empty;
    QCOMPARE(manager.BulkInsert(empty, kind), S_OK);
    // The rows for 5, -7 and 9; the empty map added none.
    QCOMPARE(raw.Rows(QByteArray("SELECT ID FROM ") + CodeTableName(kind)).size(), 3);

    // Kinds without a code table of their own write nothing.
    QCOMPARE(manager.BulkInsert(map, KindICDCode), S_OK);
    QCOMPARE(manager.BulkInsert(map, KindPatient), S_OK);
}

void TestBulkReplace::duplicateRollsBack()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    QVERIFY(raw.Exec(CodeRow("CPT_FAVORITE", -40, 0).constData()));
    CCodeMap map;
    map.Insert(3, Code(3, u"new"_s));
    // 40 is stored as -40 in this table and meets the planted row.
    map.Insert(40, Code(40, u"clashes with the stored -40"_s));
    map.Insert(5, Code(5, u"new"_s));
    QCOMPARE(manager.BulkInsert(map, KindFavoriteCPT), DB_E_INTEGRITYVIOLATION);
    // Neither 3 nor 5 may remain, whichever of them was inserted before the clash.
    QCOMPARE(Ids(raw, "CPT_FAVORITE"), QStringList{u"-40"_s});
}

void TestBulkReplace::replaceAll()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    QVERIFY(raw.Exec(CodeRow("ICD_FAVORITE", -2, 1).constData()));
    QVERIFY(raw.Exec(CodeRow("ICD_FAVORITE", -3, 0).constData()));
    CCodeMap map;
    map.Insert(8, Code(8, u"eight"_s));
    QCOMPARE(manager.ReplaceAll(map, KindFavoriteICD, 1), S_OK);
    // The device's own favourite (VOLATILE 0) stays; the downloaded one is replaced.
    QCOMPARE(Ids(raw, "ICD_FAVORITE"), (QStringList{u"-8"_s, u"-3"_s}));

    // Only the code tables can be replaced: any other kind deletes nothing.
    CCodeMap none;
    QCOMPARE(manager.ReplaceAll(none, KindKeyValue, 0), E_INVALIDARG);
    QCOMPARE(manager.ReplaceAll(none, KindCategory, 0), E_INVALIDARG);
    // The test adds no rows here, so 31 is what a new database starts with; a deletion by one of
    // the refused calls would lower it.
    QCOMPARE(raw.Value("SELECT COUNT(*) FROM PICKLIST"), u"31"_s);
}

void TestBulkReplace::replaceAllKeepsTableOnFailure()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    QVERIFY(raw.Exec(CodeRow("CPT_FAVORITE", -2, 1).constData()));
    QVERIFY(raw.Exec(CodeRow("CPT_FAVORITE", -3, 0).constData()));
    // Whole rows are kept for the comparison, so a row that came back with changed contents would
    // be noticed, not just a missing id.
    const QStringList before = raw.Rows("SELECT * FROM CPT_FAVORITE ORDER BY ID");
    CCodeMap map;
    map.Insert(1, Code(1, u"one"_s));
    // The volatile-only delete spares -3, so 3, stored as -3, must clash. By then -2 may be gone
    // already, and the rollback has to bring it back.
    map.Insert(3, Code(3, u"clashes with the kept -3"_s));
    QCOMPARE(manager.ReplaceAll(map, KindFavoriteCPT, 1), DB_E_INTEGRITYVIOLATION);
    QCOMPARE(raw.Rows("SELECT * FROM CPT_FAVORITE ORDER BY ID"), before);
    // The connection is usable again: no transaction was left open.
    CCodeMap good;
    good.Insert(4, Code(4, u"four"_s));
    QCOMPARE(manager.ReplaceAll(good, KindFavoriteCPT, 1), S_OK);
    // The volatile -2 is replaced by -4, and -3 is kept again.
    QCOMPARE(Ids(raw, "CPT_FAVORITE"), (QStringList{u"-4"_s, u"-3"_s}));
}

void TestBulkReplace::failedCommitIsFailure()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    QVERIFY(raw.Exec(CodeRow("CODE", 77, 1).constData()));
    CCodeMap map;
    map.Insert(1, Code(1, u"one"_s));
    // A reader in the middle of a transaction keeps the writer from committing (after its busy wait).
    QVERIFY(raw.Exec("BEGIN"));
    // BEGIN alone takes no lock. This read takes the shared lock, and the open transaction holds
    // it until COMMIT.
    QCOMPARE(raw.Value("SELECT COUNT(*) FROM CODE"), u"1"_s);
    QVERIFY(FAILED(manager.ReplaceAll(map, KindCode, 1)));
    QVERIFY(raw.Exec("COMMIT"));
    // 77 is volatile and would have been deleted, so finding it alone shows that both the delete
    // and the insert were undone.
    QCOMPARE(Ids(raw, "CODE"), QStringList{u"77"_s});
}

// A stop asked by the progress callback, at the first question or after some rows, or at the very
// end: E_ABORT and the table exactly as it was.
void TestBulkReplace::cancelledReplaceKeepsTable_data()
{
    QTest::addColumn<int>("kind");
    // The number of times the callback answers "go on" before it says stop.
    QTest::addColumn<int>("stopAfter");
    QTest::newRow("codes, at once") << int(KindCode) << 0;
    QTest::newRow("codes, midway") << int(KindCode) << 3;
    // The 8 depends on how often ReplaceAll reports for 2000 rows. With another interval or row
    // count the final report is a different call, and this case would stop somewhere else.
    QTest::newRow("codes, after the last row") << int(KindCode) << 8;
    QTest::newRow("modifiers, midway") << int(KindModifier) << 2;
}

void TestBulkReplace::cancelledReplaceKeepsTable()
{
    QFETCH(int, kind);
    QFETCH(int, stopAfter);
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    const char* table = CodeTableName(kind);
    // The planted row has the id that entry 77 of the map gets in this table, so the replacement
    // works only if the old row is deleted before the new one goes in.
    QVERIFY(raw.Exec(CodeRow(table, kind == KindCode ? 77 : -77, 1).constData()));
    const QStringList before = raw.Rows(QByteArray("SELECT * FROM ") + table + " ORDER BY ID");
    CCodeMap map;
    for (int id = 1; id <= 2000; ++id) {
        map.Insert(id, Code(id, QString::number(id)));
    }
    QList<int> heard;
    const ProgressCallback progress = [&](int done) {
        heard << done;
        // The call is recorded before the test: with stopAfter 3, calls one to three return true
        // and the fourth returns false. That is why stopAfter + 1 calls are expected below.
        return heard.size() <= stopAfter;
    };
    QCOMPARE(manager.ReplaceAll(map, kind, 1, progress), E_ABORT);
    QCOMPARE(raw.Rows(QByteArray("SELECT * FROM ") + table + " ORDER BY ID"), before);
    QCOMPARE(heard.size(), stopAfter + 1);
    // The reported row counts may repeat but never go down.
    QVERIFY(std::is_sorted(heard.begin(), heard.end()));
    QVERIFY(!manager.GetLastErrorText().isEmpty());
    // Without a stop the same map goes in whole, and the last report is the whole count.
    heard.clear();
    QCOMPARE(manager.ReplaceAll(map, kind, 1,
                                [&](int done) {
                                    heard << done;
                                    return true;
                                }),
             S_OK);
    QCOMPARE(heard.last(), 2000);
    // 2000 and not 2001, as the planted row was replaced.
    QCOMPARE(raw.Value((QByteArray("SELECT COUNT(*) FROM ") + table).constData()), u"2000"_s);
}

// What DeleteAll of the same kind and flag would remove.
void TestBulkReplace::countRows()
{
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase raw;
    QVERIFY(raw.Exec(CodeRow("ICD_FAVORITE", -2, 1).constData()));
    QVERIFY(raw.Exec(CodeRow("ICD_FAVORITE", -3, 0).constData()));
    QVERIFY(raw.Exec(CodeRow("CODE", 5, 0).constData()));
    // Starts at a value no count can have, so a result that was never written would show.
    int count = -1;
    QVERIFY(SUCCEEDED(manager.CountRows(KindFavoriteICD, 1, count)));
    QCOMPARE(count, 1);
    QVERIFY(SUCCEEDED(manager.CountRows(KindFavoriteICD, 0, count)));
    QCOMPARE(count, 2);
    QVERIFY(SUCCEEDED(manager.CountRows(KindCode, 1, count)));
    // The row in CODE is not volatile but is counted all the same: the flag has no effect on this
    // table, just as in deleteAll.
    QCOMPARE(count, 1);
    QVERIFY(SUCCEEDED(manager.CountRows(KindEMCode, 1, count)));
    // An empty table is a success with count 0, unlike the kind below, which is refused.
    QCOMPARE(count, 0);
    QVERIFY(FAILED(manager.CountRows(KindKeyValue, 1, count)));
}

QTEST_GUILESS_MAIN(TestBulkReplace)
#include "tst_bulkreplace.moc"
