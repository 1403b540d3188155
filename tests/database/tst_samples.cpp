// The sample code sets of res/samples: each imports into a real database as written, and the code
// browser can walk what they hold through the program's own loads (categories to codes to
// diagnoses, groups to members), so a new user has something to record charges with.
#include "DatabaseTestSupport.h"

#include "database/DataManagerCreator.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeSet.h"
#include "datamodel/DataManagerFactory.h"
#include "platform/RecordingMessageSink.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// PELLIX_SAMPLES_DIR has to expand to a string literal, because QStringLiteral builds its text at
// compile time. The slash is added here, so callers pass the bare file name.
QString SamplePath(const QString& name)
{
    return QStringLiteral(PELLIX_SAMPLES_DIR) + u'/' + name;
}

// Reads the table through a connection of its own, after the import. The columns stand in the
// order in which ReadSample joins the attributes, so the two lists can be compared text by text.
// ORDER BY ID is numeric, and importEachSample must sort its expected rows the same way.
QStringList StoredRows(int kind)
{
    const QByteArray sql = QByteArray("SELECT ID, PREVIOUSRECORD, NEXTRECORD, TYPE, STRING1, STRING2 FROM ") +
                           CodeTableName(kind) + " ORDER BY ID";
    return CRawDatabase().Rows(sql.constData());
}

// Takes the list by value because it sorts its own copy. The sort is done on numbers before they
// become text: 2 stays ahead of 10, as in ORDER BY ID, while as text "10" would come first.
// Repeated ids are kept, so a record listed twice makes the result longer than the table's rows
// and the comparison fails.
QStringList Texts(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    QStringList texts;
    for (int id : ids) {
        texts << QString::number(id);
    }
    return texts;
}

// The rows of a sample file as "id|p|n|t|s1|s2", read with Qt's reader rather than the program's
// own, in file order; empty with `why` set when the file breaks the import format.
QStringList ReadSample(const QString& path, bool negateIds, QString& why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = u"cannot open "_s + path;
        return {};
    }
    QXmlStreamReader xml(file.readAll());
    QStringList rows;
    QSet<int> ids;
    // The encoding is read while the reader still stands on the document start. A file that names
    // no encoding gives an empty text here and is refused like one that names another encoding.
    if (xml.readNext() != QXmlStreamReader::StartDocument ||
        xml.documentEncoding().compare(u"UTF-8"_s, Qt::CaseInsensitive) != 0) {
        why = u"no XML declaration naming UTF-8"_s;
        return {};
    }
    if (!xml.readNextStartElement() || xml.name() != u"es"_s) {
        why = u"the root must be es"_s;
        return {};
    }
    // This ends at the closing tag of the root, but also at a malformed row, so a normal end of
    // the loop does not yet mean that the file was well formed. The check after the last read
    // decides that.
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes a = xml.attributes();
        bool ok = false;
        const int id = a.value(u"id"_s).toInt(&ok);
        // A missing attribute reads as an empty text, which leaves ok false. Ids are compared as
        // the file has them, before any sign change, and zero is refused, which has no negative of
        // its own.
        if (!ok || id == 0 || ids.contains(id)) {
            why = u"missing, zero or repeated id near line %1"_s.arg(xml.lineNumber());
            return {};
        }
        ids.insert(id);
        const QString s1 = a.value(u"s1"_s).toString();
        const QString s2 = a.value(u"s2"_s).toString();
        // The limits are the widths of STRING1 and STRING2 in the code tables. A first text of
        // exactly 100 characters passes and one of 101 is refused, so a row that the column could
        // not hold whole is reported by its id.
        if (s1.size() > 100 || s2.size() > 255) {
            why = u"text too long for its column in row %1"_s.arg(id);
            return {};
        }
        // Only the id changes sign, the links stay as written: id 2 with p -1, n 8 and t 1 becomes
        // "-2|-1|8|1|...". Missing links and types read as 0. The two texts go in with one call
        // because chained calls would take a "%6" inside the first text for the place of the
        // second.
        rows << u"%1|%2|%3|%4|%5|%6"_s.arg(negateIds ? -id : id)
                    .arg(a.value(u"p"_s).toInt())
                    .arg(a.value(u"n"_s).toInt())
                    .arg(a.value(u"t"_s).toInt())
                    .arg(s1, s2);
        // Moves to the end of this row. Without it the next readNextStartElement would meet the
        // row's own closing tag, return false and end the loop after the first row.
        xml.skipCurrentElement();
    }
    // What follows the root has not been parsed yet, and an error there shows only once it is
    // read. An error also makes atEnd true, so this loop ends on broken files too.
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError()) {
        why = xml.errorString();
        return {};
    }
    return rows;
}

// The ids a browser walk lists, from `first` through each record's next: n itself, or -|n| in the
// tables with negated ids. False with `why` set when it lists a record of another TYPE or loops.
bool Walk(const CCodeMap& map, int first, int type, bool negated, QList<int>& ids, QString& why)
{
    ids.clear();
    int id = first;
    // The walk has no end marker of its own: it stops at the first id without a row in the map. A
    // next of -1 or 0 therefore ends it as long as no row has that key, and so does a link to a
    // row that was never stored. Callers compare the ids found with the table to notice a walk
    // that ended early.
    while (CCodeMap::CodePtr code = map.Lookup(id)) {
        if (ids.contains(id)) {
            why = u"the walk from %1 loops at %2"_s.arg(first).arg(id);
            return false;
        }
        if (code->GetType() != type) {
            why = u"the walk from %1 lists %2 of TYPE %3"_s.arg(first).arg(id).arg(code->GetType());
            return false;
        }
        ids << id;
        // With negated ids the links are still positive in the table. The group -2 with next 8
        // leads to -8, while a next of 0 stays 0 and a next of -1 stays -1.
        id = negated ? -std::abs(code->GetNext()) : code->GetNext();
    }
    return true;
}

} // namespace

// The functions ending in _data feed the test of the same name, one run for each row. Each run has
// its own device folder and imports the files again, so no run depends on the rows that another
// one stored.
class TestSamples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row. CCodeSet is given no manager in these tests, so the creator has
    // to be registered before the first import.
    void init() { RegisterSqlCeDataManagerCreator(); }
    void cleanup()
    {
        // This runs after the test's locals, the device among them, are gone. Emptying the cache
        // keeps a manager of that device from being handed to the next run, and clearing the
        // creator leaves nothing registered between runs.
        FreeDataManagerCache();
        SetDataManagerCreator({});
    }

    // The rows written out here are a second check beside the comparison with the whole file: they
    // fix ids, links and texts that must not change unnoticed when a sample is edited. In the
    // master file row 1 carries 290, the first diagnosis, as its previous record. Row 5 has TYPE
    // 3, lies between code 4 and its next, 10, and holds 290, the id of the diagnosis it refers
    // to. Row 71 shows that an escaped ampersand is stored as a plain one.
    void importEachSample_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("someRows");
        QTest::newRow("master drill-down")
            << u"master-drilldown.xml"_s << int(KindCode)
            << QStringList{u"1|290|-1|0|HEAD|Pellix sample code set (made up)"_s,
                           u"2|-1|96|1|X1001-X1017|Skin and soft tissue"_s,
                           u"4|-1|10|2|X1001|Repair of small skin wound, up to 2.5 cm"_s,
                           u"5|-1|-1|3|290|"_s,
                           u"71|-1|-1|1|X1013-X1017|Incision & drainage"_s,
                           u"290|-1|-1|2|Y01.1|Open wound of scalp, without complication"_s};
        QTest::newRow("E/M codes") << u"em-codes.xml"_s << int(KindEMCode)
                                   << QStringList{u"-2|-1|8|1|New patient visits|"_s,
                                                  u"-3|-1|4|2|E101|New patient, brief visit"_s,
                                                  u"-7|-1|0|2|E105|New patient, extended visit"_s};
        QTest::newRow("modifiers") << u"modifiers.xml"_s << int(KindModifier)
                                   << QStringList{u"-2|-1|7|1|General|General modifiers"_s,
                                                  u"-3|-1|4|2|25|Separate significant service, same day"_s,
                                                  u"-10|-1|0|2|50|Both sides, same session"_s};
        QTest::newRow("CPT favourites") << u"cpt-favorites.xml"_s << int(KindFavoriteCPT)
                                        << QStringList{u"-7|-1|-1|2|X1001|Repair of small skin wound, up to 2.5 cm"_s};
        QTest::newRow("ICD-9 favourites")
            << u"icd9-favorites.xml"_s << int(KindFavoriteICD)
            << QStringList{u"-9|-1|-1|2|Y01.3|Open wound of hand, without complication"_s};
    }

    // Every row of the file is stored as written (ids negated outside CODE), nothing dropped or cut.
    void importEachSample()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QStringList, someRows);
        CTestDevice device;
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);

        QString why;
        QStringList expected = ReadSample(SamplePath(file), kind != KindCode, why);
        QVERIFY2(!expected.isEmpty(), qPrintable(why));
        // The file order is not the table order once ids are negated: 2, 3, 7 in the file become
        // -7, -3, -2 by ORDER BY ID. The first field is compared as a number, since "-10" and "-2"
        // would sort differently as text.
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            return a.section(u'|', 0, 0).toInt() < b.section(u'|', 0, 0).toInt();
        });
        {
            // The set lives in a block of its own, so it is gone before StoredRows opens its
            // connection.
            CCodeSet set;
            QCOMPARE(set.ImportXml(kind, SamplePath(file)), S_OK);
        }
        QVERIFY(sink.Messages().isEmpty());
        const QStringList stored = StoredRows(kind);
        // The counts are compared first, so a dropped row is reported as a wrong number and not as
        // a long list of shifted rows.
        QCOMPARE(stored.size(), expected.size());
        QCOMPARE(stored, expected);
        for (const QString& row : someRows) {
            QVERIFY2(stored.contains(row), qPrintable(row));
        }
    }

    // Top level from id 2, children from C + 1, codes of each leaf, diagnoses of each code: every
    // walk ends, lists what it should, and reaches every category, code and diagnosis exactly once.
    void masterFileBrowses()
    {
        CTestDevice device;
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        CCodeSet set;
        QCOMPARE(set.ImportXml(KindCode, SamplePath(u"master-drilldown.xml"_s)), S_OK);

        const CRawDatabase raw;
        // The previous record of row 1 divides the TYPE 2 rows: ids below it are procedure codes,
        // ids from it on are diagnoses. The queries and checks below all use this border.
        const int headPrevious = raw.Value("SELECT PREVIOUSRECORD FROM CODE WHERE ID = 1").toInt();
        QSet<int> diagnosisIds;
        for (const QString& id : raw.Rows("SELECT ID FROM CODE WHERE TYPE = 2 AND ID >= "
                                          "(SELECT PREVIOUSRECORD FROM CODE WHERE ID = 1)")) {
            diagnosisIds.insert(id.toInt());
        }
        // The top level starts at id 2, so the border must lie above it. A query that gives no
        // number turns into 0 and stops here as well.
        QVERIFY(headPrevious > 2);
        QCOMPARE(diagnosisIds.size(), 100);

        QVERIFY(SUCCEEDED(set.Load(KindCategory)));
        // The references to both maps are kept for the whole walk. Each later load of codes has to
        // refill this same map object for `codes` to show the new category.
        CCodeMap& categories = *set.GetMap(KindCategory);
        QCOMPARE(categories.GetHeadPrevious(), headPrevious);
        CCodeMap& codes = *set.GetMap(KindCode);

        QList<int> listedCategories;
        QList<int> listedCodes;
        QSet<int> reachedDiagnoses;
        int deepest = 0;
        int leaves = 0;
        QString why;
        // Lists one level and goes down where there is another. For category 2 the category map is
        // asked for row 3: if it is there, the walk goes on from 3 one level deeper, otherwise 2
        // is a leaf and its codes are loaded. A std::function is used because the lambda calls
        // itself by name. On failure the reason is left in `why` and each level returns at once.
        std::function<bool(int, int)> browse = [&](int first, int depth) {
            QList<int> level;
            if (!Walk(categories, first, 1, false, level, why)) {
                return false;
            }
            if (level.isEmpty()) {
                why = u"no category at %1"_s.arg(first);
                return false;
            }
            deepest = std::max(deepest, depth);
            listedCategories += level;
            for (int category : level) {
                if (categories.Lookup(category + 1)) {
                    if (!browse(category + 1, depth + 1)) {
                        return false;
                    }
                    continue;
                }
                ++leaves;
                // The load of codes takes no category as an argument; the current entry of the
                // category map is what tells it. This must come before the load, or the codes of
                // the category set before would be shown again.
                categories.SetCurrent(categories.Lookup(category));
                if (FAILED(set.Load(KindCode)) || codes.IsEmpty()) {
                    why = u"leaf category %1 shows no codes"_s.arg(category);
                    return false;
                }
                for (const CCodeMap::Entry& entry : codes) {
                    const CCode& code = *entry.code;
                    // A code row must be of TYPE 2, lie below the border of the diagnoses and have
                    // a higher id than its category.
                    if (code.GetType() != 2 || diagnosisIds.contains(entry.key) || entry.key <= category) {
                        why = u"category %1 shows row %2"_s.arg(category).arg(entry.key);
                        return false;
                    }
                    listedCodes << entry.key;
                    // The next record of a code also closes the range of its cross-references:
                    // code 4 with next 10 asks for the range from 4 to 10. So the last code of a
                    // category needs a next above its own id too; -1 fails here.
                    if (code.GetNext() <= entry.key || FAILED(set.LoadIcdRange(entry.key, code.GetNext()))) {
                        why = u"code %1 has no cross-references"_s.arg(entry.key);
                        return false;
                    }
                    const CCodeMap& icd = *set.GetMap(KindICDCode);
                    if (icd.IsEmpty()) {
                        why = u"code %1 shows no ICD-9 codes"_s.arg(entry.key);
                        return false;
                    }
                    for (const CCodeMap::Entry& diagnosis : icd) {
                        if (diagnosis.code->GetType() != 2 || !diagnosisIds.contains(diagnosis.key)) {
                            why = u"code %1 shows row %2 as a diagnosis"_s.arg(entry.key).arg(diagnosis.key);
                            return false;
                        }
                        // A set, because several codes may refer to the same diagnosis. Categories
                        // and codes go into lists instead, where a repeat shows.
                        reachedDiagnoses.insert(diagnosis.key);
                    }
                }
            }
            return true;
        };
        QVERIFY2(browse(2, 0), qPrintable(why));

        // A last child that pointed on to its parent's sibling would list that sibling twice.
        QCOMPARE(Texts(listedCategories), raw.Rows("SELECT ID FROM CODE WHERE TYPE = 1 ORDER BY ID"));
        // An unreachable code makes the left side shorter than the table, and one shown by two
        // categories makes it longer, so equality rules out both.
        QCOMPARE(Texts(listedCodes),
                 raw.Rows("SELECT ID FROM CODE WHERE TYPE = 2 AND ID < (SELECT PREVIOUSRECORD FROM CODE WHERE ID = 1) "
                          "ORDER BY ID"));
        QCOMPARE(reachedDiagnoses, diagnosisIds);
        // Leaves at the top, one level down and two levels down.
        QCOMPARE(deepest, 2);
        QVERIFY(leaves >= 5);
        QVERIFY(sink.Messages().isEmpty());
    }

    // `member` is the STRING1 of a row that the walk has to reach through its group.
    void groupedFileBrowses_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("member");
        QTest::newRow("E/M codes") << u"em-codes.xml"_s << int(KindEMCode) << u"E113"_s;
        QTest::newRow("modifiers") << u"modifiers.xml"_s << int(KindModifier) << u"25"_s;
    }

    // Groups from -2, each group's members from the id below it, every member reached once.
    void groupedFileBrowses()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QString, member);
        CTestDevice device;
        CCodeSet set;
        QCOMPARE(set.ImportXml(kind, SamplePath(file)), S_OK);
        QVERIFY(SUCCEEDED(set.Load(kind)));
        const CCodeMap& map = *set.GetMap(kind);

        QString why;
        QList<int> groups;
        QVERIFY2(Walk(map, -2, 1, true, groups, why), qPrintable(why));
        QVERIFY(groups.size() >= 2);
        QSet<int> reached;
        QStringList texts;
        for (int group : groups) {
            QList<int> members;
            // Members start one id below their group: group -2 begins with -3. In the modifiers,
            // -3 leads to -4, and -10 with a next of 0 ends its group. The walk also fails if a
            // member's link runs on into the next group, whose row has TYPE 1.
            QVERIFY2(Walk(map, group - 1, 2, true, members, why), qPrintable(why));
            QVERIFY2(!members.isEmpty(), qPrintable(u"group %1 is empty"_s.arg(group)));
            for (int id : members) {
                QVERIFY2(!reached.contains(id), qPrintable(u"%1 is in two groups"_s.arg(id)));
                reached.insert(id);
                texts << map.Lookup(id)->GetString1();
            }
        }
        // Groups and members together must make up the whole map. A row that no walk reaches
        // leaves the map's count higher.
        QCOMPARE(reached.size() + groups.size(), map.GetCount());
        QVERIFY(texts.contains(member));
    }

    // `diagnoses` says on which side of the master file's border the copied codes have to lie.
    void favoritesCopyMasterCodes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("diagnoses");
        QTest::newRow("CPT favourites") << u"cpt-favorites.xml"_s << int(KindFavoriteCPT) << false;
        QTest::newRow("ICD-9 favourites") << u"icd9-favorites.xml"_s << int(KindFavoriteICD) << true;
    }

    // A favourite is a code of the master file, of the right region, with the same texts.
    void favoritesCopyMasterCodes()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(bool, diagnoses);
        CTestDevice device;
        CCodeSet set;
        QCOMPARE(set.ImportXml(KindCode, SamplePath(u"master-drilldown.xml"_s)), S_OK);
        QCOMPARE(set.ImportXml(kind, SamplePath(file)), S_OK);

        const CRawDatabase raw;
        const int headPrevious = raw.Value("SELECT PREVIOUSRECORD FROM CODE WHERE ID = 1").toInt();
        QHash<QString, int> master;
        // The texts come first and the id last, so fields 0 and 1 form the key and field 2 the id.
        // This holds as long as no sample text contains a bar itself.
        for (const QString& row : raw.Rows("SELECT STRING1 || '|' || STRING2, ID FROM CODE WHERE TYPE = 2")) {
            master.insert(row.section(u'|', 0, 1), row.section(u'|', 2).toInt());
        }

        QVERIFY(SUCCEEDED(set.Load(kind)));
        const CCodeMap& favorites = *set.GetMap(kind);
        QVERIFY(favorites.GetCount() >= 3);
        for (const CCodeMap::Entry& entry : favorites) {
            // Matching goes by the texts because the ids differ: X1001 is row 4 in the master file
            // and row -7 among the favourites.
            const QString texts = entry.code->GetString1() + u'|' + entry.code->GetString2();
            QVERIFY2(entry.key < 0 && entry.code->GetType() == 2, qPrintable(texts));
            QVERIFY2(master.contains(texts), qPrintable(texts));
            // With the border at 290, X1001 at id 4 gives false, as a CPT favourite needs, and
            // Y01.1 at id 290 gives true, as an ICD-9 favourite needs.
            QCOMPARE(master.value(texts) >= headPrevious, diagnoses);
        }
    }
};

// No application object is created, so code run by these tests must not need an event loop. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestSamples)
#include "tst_samples.moc"
