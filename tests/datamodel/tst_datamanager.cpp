/*
 * Checks the base data manager: what it answers when nothing is overridden, the upload cursor it
 * builds on SelectUploadRows, its lookup of cursor names and its reference count. Two small
 * subclasses make this visible. One reports its own destruction through a flag, the other replaces
 * only the row selection. The cursor and name tests are table driven: a _data slot fills the rows,
 * and the slot of the same name fetches them by column.
 */
#include "datamodel/Base.h"
#include "datamodel/DataManager.h"

#include <QTest>

namespace {

class Counted : public CDataManager
{
public:
    // The flag must outlive the object, because the destructor writes through this pointer.
    explicit Counted(bool* deleted) : m_deleted(deleted) {}
    ~Counted() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

// A manager that knows only SelectUploadRows, as other managers and test doubles do.
class RowsOnly : public CDataManager
{
public:
    HRESULT SelectUploadRows(const UploadRowsArgs& args, UploadRowArray& rows) override
    {
        // S_OK + 1 serves only as a switch for filling two rows. Any other value is returned as it
        // is and leaves rows untouched.
        if (m_result == S_OK + 1) {
            rows = {QStringLiteral("type %1 row 1").arg(args.cursorType),
                    QStringLiteral("type %1 row 2").arg(args.cursorType)};
            return DB_S_ENDOFROWSET;
        }
        return m_result;
    }
    HRESULT m_result = S_OK;
};

} // namespace

class TestDataManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseAnswersNotImplemented()
    {
        CDataManager m;
        CBase object;
        std::shared_ptr<CCode> code;
        UploadRowArray rows;
        QCOMPARE(m.FindCode(FindCodeArgs{}, code), E_NOTIMPL);
        QVERIFY(!code);
        QCOMPARE(m.ReservedOk(), E_NOTIMPL);
        QCOMPARE(m.ReservedFail(), E_NOTIMPL);
        QCOMPARE(m.Save(object, KindKeyValue), E_NOTIMPL);
        QCOMPARE(m.Delete(object, KindCode), E_NOTIMPL);
        QCOMPARE(m.DeleteAll(KindCode, 1), E_NOTIMPL);
        QCOMPARE(m.SelectUploadRows(UploadRowsArgs{1, COleDateTime()}, rows), E_NOTIMPL);
        QVERIFY(rows.isEmpty());
        QCOMPARE(m.GetLastErrorText(), QString());
    }

    // The base's cursor gives what SelectUploadRows gives, in its order, and fails as it fails.
    void baseCursorWrapsSelectUploadRows_data()
    {
        QTest::addColumn<int>("selected"); // S_OK + 1: two rows
        QTest::addColumn<int>("opened");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("two rows") << int(S_OK + 1) << int(DB_S_ENDOFROWSET)
                                  << QStringList{QStringLiteral("type 9 row 1"), QStringLiteral("type 9 row 2")};
        QTest::newRow("no row") << int(S_OK) << int(S_OK) << QStringList{};
        QTest::newRow("failure") << int(E_FAIL) << int(E_FAIL) << QStringList{};
        QTest::newRow("not implemented") << int(E_NOTIMPL) << int(E_NOTIMPL) << QStringList{};
    }

    void baseCursorWrapsSelectUploadRows()
    {
        QFETCH(int, selected);
        QFETCH(int, opened);
        QFETCH(QStringList, rows);
        RowsOnly m;
        m.m_result = selected;
        std::unique_ptr<CUploadCursor> cursor;
        // DB_S_ENDOFROWSET is a success code, so that row must yield a cursor, while E_FAIL and
        // E_NOTIMPL must leave the pointer null.
        QCOMPARE(m.OpenUploadCursor(UploadRowsArgs{9, COleDateTime()}, cursor), HRESULT(opened));
        QCOMPARE(bool(cursor), SUCCEEDED(opened));
        if (!cursor) {
            return;
        }
        QStringList read;
        QString row;
        while (cursor->Next(row) == S_OK) {
            read << row;
        }
        QCOMPARE(read, rows);
        // The loop has already met the end once. Asking again must give the same answer, also for
        // a cursor that never had a row.
        QCOMPARE(cursor->Next(row), DB_S_ENDOFROWSET);
    }

    void cursorNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("0") << 0 << QByteArray("escInvalid") << true;
        QTest::newRow("1") << 1 << QByteArray("escUploadPatientCursor") << true;
        QTest::newRow("2") << 2 << QByteArray("escUploadPatientVisitCursor") << true;
        QTest::newRow("9") << 9 << QByteArray("escUploadChargeCPTDescCursor") << true;
        QTest::newRow("13") << 13 << QByteArray("escUploadChargeICDFavDescCursor") << true;
        QTest::newRow("14") << 14 << QByteArray("escUploadChargeCursor") << true;
        QTest::newRow("15") << 15 << QByteArray("escUploadEntityRelCursor") << true;
        QTest::newRow("16") << 16 << QByteArray("escLastCommand") << true;
        // 17 and -1 lie just outside the range 0 to 16 and must give a null pointer.
        QTest::newRow("17") << 17 << QByteArray() << false;
        QTest::newRow("-1") << -1 << QByteArray() << false;
    }

    void cursorNames()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, name);
        QFETCH(bool, exists);
        const char* got = CDataManager::GetCursorName(type);
        // Null is tested on the pointer itself, because a QByteArray made from null equals an
        // empty one and would hide the difference.
        QCOMPARE(got != nullptr, exists);
        if (exists) {
            QCOMPARE(QByteArray(got), name);
        }
    }

    void releaseDeletesAtZero()
    {
        bool deleted = false;
        // The object has to be on the heap, since Release deletes it. Its count starts at 0, so
        // the first AddRef gives 1.
        auto* m = new Counted(&deleted);
        QCOMPARE(m->AddRef(), 1);
        QCOMPARE(m->AddRef(), 2);
        QCOMPARE(m->Release(), 1);
        QVERIFY(!deleted);
        // From here m dangles, so only the local flag may be read.
        QCOMPARE(m->Release(), 0);
        QVERIFY(deleted);
    }
};

QTEST_APPLESS_MAIN(TestDataManager)
#include "tst_datamanager.moc"
