/*
 * Looks codes up by their two texts in a real database file and checks the result code, the row
 * chosen and the object handed back. Rows go in through a raw connection while the lookup runs
 * through a data manager on the same file. The table-driven test drops the text indexes first, and
 * a second test repeats key answers with them present, so both ways of searching must agree. The
 * others cover texts longer than their columns and a manager whose file did not open.
 */
#include "DatabaseTestSupport.h"

#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Rows of every table FindCode searches; the duplicates of "DUP"/"Same" go in with ID 60 first.
const char* const kRows[] = {
    "INSERT INTO CODE VALUES (11, -1, 14, 2, '93000', 'ECG', 0, '2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')",
    "INSERT INTO CODE VALUES (60, -1, -1, 2, 'DUP', 'Same', 0, '2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')",
    "INSERT INTO CODE VALUES (40, -1, -1, 2, 'DUP', 'Same', 0, '2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')",
    "INSERT INTO CODE VALUES (70, -1, -1, 2, 'X1', '', 0, '2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')",
    "INSERT INTO CODE VALUES (71, -1, -1, 2, 'X1', 'Desc', 0, '2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')",
    "INSERT INTO MODIFIER VALUES (3, -1, -1, 0, '25', 'Separate E/M', 0, '2004-01-01 00:00:00', "
    "'2004-01-01 00:00:00', 'A')",
    "INSERT INTO EMCODE VALUES (2, 1, -1, 2, '99213', 'Established', 0, '2004-01-01 00:00:00', "
    "'2004-01-01 00:00:00', 'A')",
    "INSERT INTO ICD_FAVORITE VALUES (-3, -1, -1, 4, '486', 'Pneumonia', 1, '2004-01-01 00:00:00', "
    "'2004-01-01 00:00:00', 'A')",
    "INSERT INTO CPT_FAVORITE VALUES (-2, -1, -1, 2, '93000', 'ECG', 1, '2004-01-01 00:00:00', "
    "'2004-01-01 00:00:00', 'A')",
};

} // namespace

class TestFindCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsByTexts_data();
    void findsByTexts();
    void sameAnswersWithTheIndexes();
    void longKeysCompareAsStored();
    void withoutDatabase();
};

void TestFindCode::findsByTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("string1");
    QTest::addColumn<QString>("string2");
    QTest::addColumn<HRESULT>("result");
    QTest::addColumn<QString>("code"); // "id|previous|next|type|string1|string2", empty for none

    QTest::newRow("code") << int(KindCode) << u"93000"_s << u"ECG"_s << S_OK << u"11|-1|14|2|93000|ECG"_s;
    QTest::newRow("CPT favourite") << int(KindFavoriteCPT) << u"93000"_s << u"ECG"_s << S_OK
                                   << u"-2|-1|-1|2|93000|ECG"_s;
    QTest::newRow("E/M code") << int(KindEMCode) << u"99213"_s << u"Established"_s << S_OK
                              << u"2|1|-1|2|99213|Established"_s;
    QTest::newRow("ICD-9 favourite") << int(KindFavoriteICD) << u"486"_s << u"Pneumonia"_s << S_OK
                                     << u"-3|-1|-1|4|486|Pneumonia"_s;
    QTest::newRow("modifier") << int(KindModifier) << u"25"_s << u"Separate E/M"_s << S_OK
                              << u"3|-1|-1|0|25|Separate E/M"_s;
    // This pair of texts is stored in CODE and CPT_FAVORITE, so finding nothing shows that only
    // the table of the given kind is searched.
    QTest::newRow("texts of another table")
        << int(KindModifier) << u"93000"_s << u"ECG"_s << DB_E_NOTFOUND << QString();
    QTest::newRow("both texts must match") << int(KindCode) << u"93000"_s << u"EC"_s << DB_E_NOTFOUND << QString();
    // ID 60 was inserted before ID 40, and 60 is expected: the row stored first wins, not the one
    // with the lower ID.
    QTest::newRow("first of two equal rows")
        << int(KindCode) << u"DUP"_s << u"Same"_s << S_OK << u"60|-1|-1|2|DUP|Same"_s;
    QTest::newRow("empty text matches empty") << int(KindCode) << u"X1"_s << QString() << S_OK << u"70|-1|-1|2|X1|"_s;
    // Both texts differ in case from row 71. Row 70 has the same first text but an empty second
    // one, so it does not match.
    QTest::newRow("the store ignores case") << int(KindCode) << u"x1"_s << u"DESC"_s << S_OK << u"71|-1|-1|2|X1|Desc"_s;
    QTest::newRow("a quote is a text") << int(KindCode) << u"93000' OR '1'='1"_s << u"ECG"_s << DB_E_NOTFOUND
                                       << QString();
    // A kind that cannot be searched is refused as an invalid argument, which callers can tell
    // apart from a search that found nothing.
    QTest::newRow("ICD-9 kind has no text search")
        << int(KindICDCode) << u"93000"_s << u"ECG"_s << E_INVALIDARG << QString();
    QTest::newRow("no table") << int(KindPatient) << u"93000"_s << u"ECG"_s << E_INVALIDARG << QString();
}

void TestFindCode::findsByTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, string1);
    QFETCH(QString, string2);
    QFETCH(HRESULT, result);
    QFETCH(QString, code);

    // Without the text indexes (a file of an older build before its next open) the lookup scans.
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase db;
    // The names are read into a list before the first DROP, so the query on sqlite_master is
    // finished when the schema changes.
    for (const QString& index : db.Rows("SELECT name FROM sqlite_master WHERE name LIKE 'IX_%'")) {
        QVERIFY(db.Exec(("DROP INDEX " + index.toUtf8()).constData()));
    }
    for (const char* row : kRows) {
        QVERIFY(db.Exec(row));
    }

    FindCodeArgs args;
    args.string1 = string1;
    args.string2 = string2;
    args.kind = qint16(kind);
    // The out parameter starts with a known object, so the checks can tell a result that was
    // replaced from one left alone. A failed lookup must leave the caller's pointer as it was.
    const auto untouched = std::make_shared<CCode>();
    std::shared_ptr<CCode> found = untouched;
    QCOMPARE(manager.FindCode(args, found), result);
    if (code.isEmpty()) {
        QCOMPARE(found, untouched);
        QVERIFY(manager.GetLastErrorText().isEmpty());
        return;
    }
    QVERIFY(found != untouched);
    QCOMPARE(u"%1|%2|%3|%4|%5|%6"_s.arg(found->GetCodeId())
                 .arg(found->GetPrevious())
                 .arg(found->GetNext())
                 .arg(found->GetType())
                 .arg(found->GetString1(), found->GetString2()),
             code);
    // A code that was found counts as a clean copy of its row, with nothing left to save.
    QVERIFY(found->IsStored());
    QVERIFY(!found->IsDirty());
    QVERIFY(!found->IsLoading());
}

void TestFindCode::sameAnswersWithTheIndexes()
{
    CTestDevice device;
    {
        // This scope closes both connections once the rows are in, so the manager under test opens
        // a file that already holds data.
        CSqlCeDataManager creator;
        CRawDatabase db;
        for (const char* row : kRows) {
            QVERIFY(db.Exec(row));
        }
    }
    CSqlCeDataManager manager;
    CRawDatabase db;
    QCOMPARE(db.Value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'IX_CODE_STRING1_STRING2'"), u"1"_s);
    FindCodeArgs args{u"DUP"_s, u"Same"_s, qint16(KindCode)};
    std::shared_ptr<CCode> found;
    QCOMPARE(manager.FindCode(args, found), S_OK);
    QCOMPARE(found->GetCodeId(), 60);
    // -2 is the ID of the CPT favourite, not its first text. The lookup must not take a text for
    // an ID, so nothing is found although the second text fits.
    args = {u"-2"_s, u"ECG"_s, qint16(KindFavoriteCPT)};
    found.reset();
    QCOMPARE(manager.FindCode(args, found), DB_E_NOTFOUND);
    QVERIFY(!found);
}

void TestFindCode::longKeysCompareAsStored()
{
    // A text longer than its column was stored cut to the width; the same text finds that row.
    CTestDevice device;
    CSqlCeDataManager manager;
    CRawDatabase db;
    // The row fills both columns: 100 and 255 characters. The search texts have 104 and 257, so
    // they match only if the lookup cuts them to the same widths before comparing.
    const QString string1 = QString(100, u'A');
    const QString string2 = QString(255, u'B');
    const QByteArray insert = "INSERT INTO CODE VALUES (5, -1, -1, 2, '" + string1.toLatin1() + "', '" +
                              string2.toLatin1() + "', 0, '2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')";
    QVERIFY(db.Exec(insert.constData()));
    FindCodeArgs args{string1 + u"AAAA"_s, string2 + u"BB"_s, qint16(KindCode)};
    std::shared_ptr<CCode> found;
    QCOMPARE(manager.FindCode(args, found), S_OK);
    QCOMPARE(found->GetCodeId(), 5);
}

void TestFindCode::withoutDatabase()
{
    CTestDevice device;
    {
        CSqlCeDataManager creator;
    }
    // The creator above has made the file; its content is now replaced, so the next open meets
    // something that is not a database.
    QFile file(CSqlCeDataManager::DatabasePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    CSqlCeDataManager closed;
    QVERIFY(!closed.IsOpen());
    std::shared_ptr<CCode> found;
    // Without an open database the lookup fails before any search, and the result pointer stays
    // empty.
    QCOMPARE(closed.FindCode({u"93000"_s, u"ECG"_s, qint16(KindCode)}, found), E_POINTER);
    QVERIFY(!found);
}

QTEST_GUILESS_MAIN(TestFindCode)
#include "tst_findcode.moc"
