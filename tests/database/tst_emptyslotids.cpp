#include "DatabaseTestSupport.h"

#include "database/DataManagerCreator.h"
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeSet.h"
#include "datamodel/DataManagerFactory.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// -1 marks a charge's empty slot (no procedure, modifier or diagnosis). No code of the device's own
// tables may be filed under it, whichever road the code comes by: a code-set import, a favourite
// made in the code browser, or downloaded favourites.

namespace {

// A code-set import file with the given ids, each code named after its id.
QString WriteImportFile(const QString& folder, const QList<int>& ids)
{
    const QString path = folder + u"/codes.xml"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<es>\n");
    for (const int id : ids) {
        file.write(
            QStringLiteral("\t<e id=\"%1\" p=\"-1\" n=\"-1\" t=\"2\" s1=\"K%1\" s2=\"Code %1\"/>\n").arg(id).toUtf8());
    }
    file.write("</es>\n");
    return path;
}

// "ID|STRING1" of every row of the kind's table, by ID.
QStringList StoredIds(int kind)
{
    const CRawDatabase raw;
    return raw.Rows((QByteArray("SELECT ID, STRING1 FROM ") + CodeTableName(kind) + " ORDER BY ID").constData());
}

CCodeSet::CodePtr NewCode(int id, const QString& text)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetString1(text);
    code->SetString2(u"Description of "_s + text);
    return code;
}

} // namespace

class TestEmptySlotIds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { RegisterSqlCeDataManagerCreator(); }
    void cleanup() { FreeDataManagerCache(); }

    // The import negates the ids of every table but CODE; the code that would land on -1 (file id 1
    // or -1) takes the next id below all the others. Every other code keeps its id.
    void importKeepsTheMarkFree_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("stored");

        const QList<int> sample = {1, 2, 3};
        const QStringList shifted = {u"-4|K1"_s, u"-3|K3"_s, u"-2|K2"_s};
        QTest::newRow("ICD-9 favourites") << int(KindFavoriteICD) << sample << shifted;
        QTest::newRow("CPT favourites") << int(KindFavoriteCPT) << sample << shifted;
        QTest::newRow("modifiers") << int(KindModifier) << sample << shifted;
        QTest::newRow("E/M codes") << int(KindEMCode) << sample << shifted;
        QTest::newRow("-1 written as such")
            << int(KindFavoriteICD) << QList<int>{-1, 5} << QStringList{u"-6|K-1"_s, u"-5|K5"_s};
        QTest::newRow("no id 1: ids as today")
            << int(KindFavoriteICD) << QList<int>{2, 3} << QStringList{u"-3|K3"_s, u"-2|K2"_s};
    }

    void importKeepsTheMarkFree()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, stored);
        CTestDevice device;
        CRecordingMessageSink sink;
        const CScopedMessageSink scoped(&sink);
        const QString path = WriteImportFile(device.Root(), ids);
        QVERIFY(!path.isEmpty());
        {
            CCodeSet set;
            QCOMPARE(set.ImportXml(kind, path), S_OK);
        }
        QCOMPARE(StoredIds(kind), stored);
        QVERIFY(sink.Messages().isEmpty());
    }

    // A favourite made on the device, after favourites numbered from 0 or 1 were stored: its key is
    // below every stored one and never 0 or -1. A CPT favourite is filed under its code's id
    // negated, unless that is 0 or -1.
    void newFavouriteKeys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("existing"); // ids already in the table
        QTest::addColumn<int>("codeId");       // the id of the code made a favourite
        QTest::addColumn<QList<int>>("keys");  // the keys of two favourites made one after the other

        QTest::newRow("ICD-9, smallest stored 1") << int(KindFavoriteICD) << u"1,2"_s << 40 << QList<int>{-2, -3};
        QTest::newRow("ICD-9, smallest stored 0") << int(KindFavoriteICD) << u"0,5"_s << 40 << QList<int>{-2, -3};
        QTest::newRow("ICD-9, empty table") << int(KindFavoriteICD) << QString() << 40 << QList<int>{-2, -3};
        QTest::newRow("ICD-9, smallest stored -7") << int(KindFavoriteICD) << u"-7"_s << 40 << QList<int>{-8, -9};
        QTest::newRow("CPT, code 812") << int(KindFavoriteCPT) << u"1"_s << 812 << QList<int>{-812};
        QTest::newRow("CPT, code 1") << int(KindFavoriteCPT) << u"2"_s << 1 << QList<int>{-2, -3};
        QTest::newRow("CPT, code 0") << int(KindFavoriteCPT) << u"-5"_s << 0 << QList<int>{-6, -7};
    }

    void newFavouriteKeys()
    {
        QFETCH(int, kind);
        QFETCH(QString, existing);
        QFETCH(int, codeId);
        QFETCH(QList<int>, keys);
        CTestDevice device;
        CRecordingMessageSink sink;
        const CScopedMessageSink scoped(&sink);
        {
            CSqlCeDataManager manager;
            QVERIFY(manager.IsOpen());
        }
        {
            const CRawDatabase raw;
            for (const QString& id : existing.split(u',', Qt::SkipEmptyParts)) {
                const QByteArray sql = "INSERT INTO " + QByteArray(CodeTableName(kind)) +
                                       " (ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2,VOLATILE,DATECREATED,"
                                       "LASTMODIFIED,RECORDSTATUS) VALUES (" +
                                       id.toLatin1() +
                                       ",-1,-1,2,'S','Stored',0,'1990-01-01 00:00:00','1990-01-01 00:00:00','A')";
                QVERIFY(raw.Exec(sql.constData()));
            }
        }
        CCodeSet set;
        QList<int> made;
        for (int i = 0; i < keys.size(); ++i) {
            const CCodeSet::CodePtr code = NewCode(codeId, u"N%1"_s.arg(i));
            const HRESULT hr = kind == KindFavoriteICD ? set.AddFavoriteIcd(code) : set.AddFavoriteCpt(code);
            QVERIFY2(SUCCEEDED(hr), qPrintable(QString::number(hr, 16)));
            made << code->GetCodeId();
        }
        QCOMPARE(made, keys);
    }

    // Downloaded favourites are new rows: numbered down from below the smallest stored id, skipping
    // 0 and -1.
    void downloadedFavourites()
    {
        CTestDevice device;
        CSqlCeDataManager manager;
        QVERIFY(manager.IsOpen());
        QVERIFY(manager.ExecuteSql("INSERT INTO ICD_FAVORITE (ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2,"
                                   "VOLATILE,DATECREATED,LASTMODIFIED,RECORDSTATUS) VALUES (1,-1,-1,2,'S','Stored',0,"
                                   "'1990-01-01 00:00:00','1990-01-01 00:00:00','A')") == S_OK);
        CCodeList list;
        list.AddTail(NewCode(1, u"D1"_s));
        list.AddTail(NewCode(2, u"D2"_s));
        QVERIFY(SUCCEEDED(manager.SaveFavorites(list, KindIcdFavoriteList)));
        QCOMPARE(StoredIds(KindFavoriteICD), (QStringList{u"-3|D2"_s, u"-2|D1"_s, u"1|S"_s}));
    }
};

QTEST_GUILESS_MAIN(TestEmptySlotIds)
#include "tst_emptyslotids.moc"
