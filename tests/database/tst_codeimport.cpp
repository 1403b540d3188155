// The code-set import from files into the real database: every kind, a failing file that leaves the
// stored table as it was, and the message the user gets.
#include "DatabaseTestSupport.h"

#include "database/DataManagerCreator.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeSet.h"
#include "datamodel/DataManagerFactory.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs init before and cleanup after each data row, so a row starts with a registered
// creator and leaves no cached manager to the next one. The import goes through CCodeSet, but what
// it stored is read with separate SQL, so the writer is not checked by its own reading code.
class TestCodeImport : public QObject
{
    Q_OBJECT

private:
    // One directory serves all tests of the object. A name used again, such as codes.xml for each
    // kind, overwrites the earlier file because WriteOnly truncates it.
    QTemporaryDir m_files;

    QString WriteFile(const QString& name, const QByteArray& content)
    {
        // The QFile is closed, and so flushed, when the function returns, before a caller uses the
        // path. A fixture that could not be written ends the run, because a missing file would
        // also make an import fail and let a failure test pass for the wrong reason.
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            qFatal("cannot write fixture");
        }
        return path;
    }

    static QStringList StoredIds(int kind)
    {
        // The order by ID makes the list comparable as a whole. Negative ids count upwards, so -11
        // comes before -7 and -3.
        const QByteArray sql = QByteArray("SELECT ID, STRING1, STRING2 FROM ") + CodeTableName(kind) + " ORDER BY ID";
        return CRawDatabase().Rows(sql.constData());
    }

private Q_SLOTS:
    void init() { RegisterSqlCeDataManagerCreator(); }
    void cleanup()
    {
        FreeDataManagerCache();
        SetDataManagerCreator({});
    }

    void importEachKind_data()
    {
        // The enum values are cast to int because QFETCH must name the same type as the column.
        QTest::addColumn<int>("kind");
        QTest::newRow("codes") << int(KindCode);
        QTest::newRow("modifiers") << int(KindModifier);
        QTest::newRow("E/M codes") << int(KindEMCode);
        QTest::newRow("ICD-9 favourites") << int(KindFavoriteICD);
        QTest::newRow("CPT favourites") << int(KindFavoriteCPT);
    }

    void importEachKind()
    {
        QFETCH(int, kind);
        CTestDevice device;
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);

        // Attributes, child elements and a mix, as import files come.
        const QString path = WriteFile(u"codes.xml"_s, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                       "<es>\n"
                                                       "\t<e id=\"7\" p=\"-1\" n=\"-1\" t=\"1\" s1=\"99213\" "
                                                       "s2=\"Office visit &amp; exam\"/>\n"
                                                       "\t<e><id>-3</id><s1>25</s1><s2>Caf\xC3\xA9</s2></e>\n"
                                                       "\t<e id=\"11\" s1=\"401.9\"><s2>Hypertension</s2></e>\n"
                                                       "</es>\n");
        {
            // The set goes out of scope before the table is read, so the checks below depend on
            // stored rows and not on what the importing set holds.
            CCodeSet set;
            QCOMPARE(set.ImportXml(kind, path), S_OK);
        }
        // Every table but CODE keeps its ids negative.
        const QStringList expected =
            kind == KindCode
                ? QStringList{u"-3|25|Caf\u00e9"_s, u"7|99213|Office visit & exam"_s, u"11|401.9|Hypertension"_s}
                : QStringList{u"-11|401.9|Hypertension"_s, u"-7|99213|Office visit & exam"_s, u"-3|25|Caf\u00e9"_s};
        // Outside CODE the file's 7 and 11 are stored as -7 and -11, while -3 stays as it is: a
        // positive id is negated, a negative one is not flipped back.
        QCOMPARE(StoredIds(kind), expected);
        QVERIFY(sink.Messages().isEmpty());
        if (kind == KindCode) {
            return; // codes load only below a category
        }

        // What was imported loads back through a new code set.
        CCodeSet reader;
        QVERIFY(SUCCEEDED(reader.Load(kind)));
        CCodeMap* map = reader.GetMap(kind);
        QVERIFY(map != nullptr);
        QCOMPARE(map->GetCount(), 3);
        QVERIFY(map->Lookup(-3) != nullptr);
        QCOMPARE(map->Lookup(-3)->GetString2(), u"Caf\u00e9"_s);
    }

    // A file with an error changes nothing that is stored and tells the user.
    void failingImportKeepsTheTable_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The first element is complete, as in the missing id row, so an import that stored
        // elements one by one would leave id 1 behind.
        QTest::newRow("truncated") << QByteArray("<es><e id=\"1\" s1=\"A\" s2=\"a\"/><e id=\"2\"");
        QTest::newRow("wrong root") << QByteArray("<preference><e id=\"1\"/></preference>");
        QTest::newRow("missing id") << QByteArray("<es><e id=\"1\" s1=\"A\"/><e s1=\"B\"/></es>");
        QTest::newRow("id not a number") << QByteArray("<es><e id=\"x1\" s1=\"A\"/></es>");
        // The byte FF cannot occur in UTF-8, which XML assumes when a file declares no encoding.
        QTest::newRow("bad encoding") << QByteArray("<es><e id=\"1\" s1=\"\xff\"/></es>");
    }

    void failingImportKeepsTheTable()
    {
        QFETCH(QByteArray, content);
        CTestDevice device;
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);

        const QString good = WriteFile(u"good.xml"_s, "<es><e id=\"5\" s1=\"99214\" s2=\"Kept\"/></es>");
        const QString bad = WriteFile(u"bad.xml"_s, content);
        CCodeSet set;
        QCOMPARE(set.ImportXml(KindCode, good), S_OK);
        const QStringList before = StoredIds(KindCode);
        // The table holds a known row first; with an empty table, an import that wiped it would go
        // unnoticed.
        QCOMPARE(before, QStringList{u"5|99214|Kept"_s});

        QVERIFY(FAILED(set.ImportXml(KindCode, bad)));
        QCOMPARE(StoredIds(KindCode), before);
        // The good import before it adds no message, so the single one belongs to the bad file,
        // and it must name that file's full path.
        QCOMPARE(sink.Messages().size(), 1);
        QVERIFY2(sink.Messages().first().text.contains(bad), qPrintable(sink.Messages().first().text));
    }

    void missingFileIsReported()
    {
        CTestDevice device;
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CCodeSet set;
        QVERIFY(FAILED(set.ImportXml(KindModifier, m_files.filePath(u"absent.xml"_s))));
        QCOMPARE(sink.Messages().size(), 1);
        QVERIFY(sink.Messages().first().text.contains(u"absent.xml"_s));
    }
};

// Runs the slots without creating an application object. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestCodeImport)
#include "tst_codeimport.moc"
