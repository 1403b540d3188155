#include "datamodel/Base.h"
#include "datamodel/DataManager.h"

#include <QTest>

namespace {

class Counted : public CDataManager
{
public:
    explicit Counted(bool* deleted) : m_deleted(deleted) {}
    ~Counted() override { *m_deleted = true; }

private:
    bool* m_deleted;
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
        QTest::newRow("17") << 17 << QByteArray() << false;
        QTest::newRow("-1") << -1 << QByteArray() << false;
    }

    void cursorNames()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, name);
        QFETCH(bool, exists);
        const char* got = CDataManager::GetCursorName(type);
        QCOMPARE(got != nullptr, exists);
        if (exists) {
            QCOMPARE(QByteArray(got), name);
        }
    }

    void releaseDeletesAtZero()
    {
        bool deleted = false;
        auto* m = new Counted(&deleted);
        QCOMPARE(m->AddRef(), 1);
        QCOMPARE(m->AddRef(), 2);
        QCOMPARE(m->Release(), 1);
        QVERIFY(!deleted);
        QCOMPARE(m->Release(), 0);
        QVERIFY(deleted);
    }
};

QTEST_APPLESS_MAIN(TestDataManager)
#include "tst_datamanager.moc"
