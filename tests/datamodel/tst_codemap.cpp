/*
 * Checks CCodeMap, a hash table from integer keys to shared codes, and the XML import and export
 * reached through it. The first tests pin down growth, chain order and clearing; the expected
 * orders follow from the bucket counts and from the order of insertion. The later ones write a map
 * to a buffer or feed small XML files to LoadFromXmlFile, then compare codes, current code and
 * error details. Imports read real files, which WriteFile puts into one temporary directory shared
 * by the slots; each slot builds its own maps.
 */
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeMapXml.h"
#include "datamodel/XmlWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A previous of -1 means that the code follows no other, which is what FindFirstRecord looks for.
std::shared_ptr<CCode> MakeCode(int id, int previous = -1)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetPrevious(previous);
    return code;
}

// The keys must be distinct, since Insert refuses a duplicate. A failed QVERIFY leaves just this
// helper: the test is marked as failed, but its slot runs on.
void InsertAll(CCodeMap& map, const QList<int>& keys)
{
    for (int key : keys) {
        QVERIFY(map.Insert(key, MakeCode(key)));
    }
}

// Keeps the order of the walk, so the result shows the layout of buckets and chains.
QList<int> Keys(CCodeMap::const_iterator from, CCodeMap::const_iterator to)
{
    QList<int> keys;
    for (; from != to; ++from) {
        keys << from->key;
    }
    return keys;
}

QList<int> Keys(const CCodeMap& map)
{
    return Keys(map.begin(), map.end());
}

// Both ends are included: Range(0, 192) gives 193 keys. A last below first gives an empty list.
QList<int> Range(int first, int last)
{
    QList<int> keys;
    for (int k = first; k <= last; ++k) {
        keys << k;
    }
    return keys;
}

// "key: id p n t s1 s2 stored dirty volatile" for every code, sorted by key.
QStringList Describe(const CCodeMap& map)
{
    // The number is kept beside its text so that sorting is numeric. As text, 198 would come
    // before 5.
    QList<std::pair<int, QString>> rows;
    for (const CCodeMap::Entry& e : map) {
        const CCode& c = *e.code;
        // The three closing digits are stored, dirty and volatile, so 101 means stored, clean and
        // volatile 1.
        rows.append({e.key, u"%1: %2 %3 %4 %5 [%6] [%7] %8%9%10"_s.arg(e.key)
                                .arg(c.GetCodeId())
                                .arg(c.GetPrevious())
                                .arg(c.GetNext())
                                .arg(c.GetType())
                                .arg(c.GetString1(), c.GetString2())
                                .arg(int(c.IsStored()))
                                .arg(int(c.IsDirty()))
                                .arg(c.GetVolatile())});
    }
    // Keys are unique within a map, so there are no ties and the result does not depend on bucket
    // order.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& row : rows) {
        out << row.second;
    }
    return out;
}

} // namespace

// Holds the slots and the temporary directory they share. The directory is removed with its files
// when the test object is destroyed.
class TestCodeMap : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Raised before use, so the files are import1.xml, import2.xml and so on, and no fixture
    // overwrites an earlier one.
    int m_files = 0;

    QString WriteFile(const QByteArray& content)
    {
        const QString path = m_dir.filePath(u"import%1.xml"_s.arg(++m_files));
        QFile file(path);
        // The function returns a path, so it cannot use QVERIFY, which returns without a value; a
        // failure ends the program instead. QFile closes and flushes on return, before the
        // caller's import opens the file.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            qFatal("cannot write the fixture");
        }
        return path;
    }

private Q_SLOTS:
    // Qt Test runs this slot first and skips the other tests if it fails.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The table grows when a new code arrives and there are already as many codes as buckets. An
    // empty map starts with 193 buckets.
    void growth_data()
    {
        QTest::addColumn<int>("codes");
        QTest::addColumn<int>("buckets");
        QTest::newRow("empty") << 0 << 193;
        QTest::newRow("193 codes fill 193 buckets") << 193 << 193;
        QTest::newRow("the 194th grows to 389") << 194 << 389;
        QTest::newRow("389 codes fill 389 buckets") << 389 << 389;
        QTest::newRow("the 390th grows to 769") << 390 << 769;
    }
    void growth()
    {
        QFETCH(int, codes);
        QFETCH(int, buckets);
        CCodeMap map;
        // Keys spread over both signs and far apart, so buckets collide.
        QList<int> keys;
        // Gives 0, -104729, 15838, -314187 and so on. Even steps are zero or positive and odd ones
        // negative, so no key repeats.
        for (int i = 0; i < codes; ++i) {
            keys << (i % 2 == 0 ? i * 7919 : -i * 104729);
        }
        InsertAll(map, keys);
        QCOMPARE(map.GetCount(), codes);
        QCOMPARE(int(map.GetBucketCount()), buckets);
        for (int key : keys) {
            QVERIFY(map.Lookup(key) != nullptr);
            QCOMPARE(map.Lookup(key)->GetCodeId(), key);
        }
        // The walk must meet each code once, so growth may neither lose a node nor link one twice.
        QCOMPARE(Keys(map).size(), codes);
    }

    void duplicateKeyKeepsTheFirstAndDoesNotGrow()
    {
        CCodeMap map;
        // Exactly 193 codes fill the table, so one more new key would make it grow. The refused
        // inserts below must leave the bucket count alone, so refusal has to come before growth.
        InsertAll(map, Range(0, 192));
        const auto first = map.Lookup(5);
        QVERIFY(!map.Insert(5, MakeCode(5)));
        QVERIFY(!map.Insert(6, nullptr));
        QCOMPARE(map.Lookup(5), first);
        QCOMPARE(map.GetCount(), 193);
        QCOMPARE(int(map.GetBucketCount()), 193);
    }

    void iterationOrder_data()
    {
        // The bucket is the key as an unsigned 32-bit number modulo the bucket count. The walk
        // takes buckets from 0 upwards and each chain from its head.
        QTest::addColumn<QList<int>>("inserted");
        QTest::addColumn<QList<int>>("order");
        // A new key goes to the head of its chain: 198 and 193 share buckets 5 and 0 with 5 and 0.
        QTest::newRow("chains from the head") << QList<int>{5, 198, 0, 193, 3} << QList<int>{193, 0, 3, 198, 5};
        // -1 and -2 are 4294967295 and 4294967294: buckets 107 and 106.
        QTest::newRow("negative keys by their unsigned value")
            << QList<int>{107, -1, 108, -2, 105} << QList<int>{105, -2, -1, 107, 108};
        QTest::newRow("empty") << QList<int>{} << QList<int>{};
    }
    void iterationOrder()
    {
        QFETCH(QList<int>, inserted);
        QFETCH(QList<int>, order);
        CCodeMap map;
        InsertAll(map, inserted);
        QCOMPARE(Keys(map), order);
    }

    void growthRebuildsChainsFromTheirHeads()
    {
        // 75077 = 193 * 389: in bucket 0 both before and after the growth.
        CCodeMap map;
        // 2 + 191 = 193 codes, which fills the table without growing it. 75077 was added after 0
        // and so stands ahead of it.
        InsertAll(map, QList<int>{0, 75077} + Range(1, 191));
        QCOMPARE(Keys(map), (QList<int>{75077, 0} + Range(1, 191)));

        // The 194th code: every node is pushed on the head of its new chain, so the chain of
        // bucket 0 comes out reversed; 500 lands in bucket 111 ahead of 111.
        QVERIFY(map.Insert(500, MakeCode(500)));
        QCOMPARE(int(map.GetBucketCount()), 389);
        // The old chain is read from its head: 75077 is moved first and 0 is then pushed in front
        // of it. 500 is added after the rebuild, so it goes ahead of 111.
        QCOMPARE(Keys(map), (QList<int>{0, 75077} + Range(1, 110) + QList<int>{500} + Range(111, 191)));
    }

    void clearKeepsBucketsAndSharedCodes()
    {
        CCodeMap map;
        // 194 codes, one more than the first table holds, so the count of 389 buckets must survive
        // the clear.
        InsertAll(map, Range(0, 193));
        QCOMPARE(int(map.GetBucketCount()), 389);
        map.SetCurrent(map.Lookup(3));
        // The map is the sole holder of this code, so the weak pointer shows whether Clear really
        // releases its codes. The current code has to be dropped as well, or it would live on.
        std::weak_ptr<CCode> unheld = map.Lookup(4);
        std::shared_ptr<CCode> held = map.Lookup(5);

        map.Clear();
        QCOMPARE(map.GetCount(), 0);
        QVERIFY(map.IsEmpty());
        QVERIFY(map.begin() == map.end());
        QCOMPARE(int(map.GetBucketCount()), 389);
        QVERIFY(map.GetCurrent() == nullptr);
        QVERIFY(map.Lookup(5) == nullptr);
        QVERIFY(unheld.expired());
        // A code that a charge or list still shows outlives the clear.
        QCOMPARE(held->GetCodeId(), 5);
    }

    void headPreviousAndFirstRecord()
    {
        CCodeMap map;
        QCOMPARE(map.GetHeadPrevious(), -1);
        QVERIFY(map.FindFirstRecord() == map.end());

        QVERIFY(map.Insert(1, MakeCode(1, 40)));
        // Keys 195 and 2 share bucket 2, as 195 - 193 = 2. Adding 2 last puts it at the head of
        // the chain.
        QVERIFY(map.Insert(195, MakeCode(195)));
        QVERIFY(map.Insert(2, MakeCode(2)));
        QVERIFY(map.Insert(3, MakeCode(3)));
        // Key 1 is first in the walk, so its previous of 40 is the answer. An empty map gives -1.
        QCOMPARE(map.GetHeadPrevious(), 40);
        // Bucket 2 holds 2 then 195; the walk goes on from there in bucket order.
        const CCodeMap::Position first = map.FindFirstRecord();
        QVERIFY(first != map.end());
        QCOMPARE(first->code->GetCodeId(), 2);
        // The search passes over key 1, whose previous is 40, and stops at 2. The position
        // returned is an ordinary iterator, so the walk can go on from it.
        QCOMPARE(Keys(first, map.end()), (QList<int>{2, 195, 3}));
    }

    void createListIsANonOwningViewInBucketOrder()
    {
        CCodeMap map;
        InsertAll(map, {5, 198, 0});
        const std::unique_ptr<CCodeList> list = map.CreateList();
        QVERIFY(!list->GetOwnsItems());
        QCOMPARE(list->GetCount(), 3);
        int i = 0;
        for (const CCodeMap::Entry& e : map) {
            // Compares shared pointers, so the list must hold the map's own codes, in the order of
            // the walk.
            QCOMPARE(list->GetAt(i++), e.code);
        }
        QVERIFY(list->GetCurrent() == nullptr);
    }

    void writeXml()
    {
        CCodeMap map;
        auto a = MakeCode(198);
        a->SetString1(u"99213"_s);
        auto b = MakeCode(5);
        b->SetString2(u"Knee & hip"_s);
        b->SetState(StateLoaded);
        // Key 198 is added after 5 and shares its bucket, so it heads the chain and is written
        // first.
        map.Insert(5, b);
        map.Insert(198, a);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CXmlWriter writer(&buffer);
        XmlAttributeMap attributes;
        map.GetXml().WriteXml(writer, attributes);
        QCOMPARE(buffer.data(), "<es>\n"
                                "\t<e>\n\t\t<id>198</id>\n\t\t<p>-1</p>\n\t\t<n>-1</n>\n\t\t<t>-1</t>\n"
                                "\t\t<s1>99213</s1>\n\t\t<s2/>\n\t</e>\n"
                                "\t<e>\n\t\t<id>5</id>\n\t\t<p>-1</p>\n\t\t<n>-1</n>\n\t\t<t>-1</t>\n"
                                "\t\t<s1/>\n\t\t<s2>Knee &amp; hip</s2>\n\t</e>\n"
                                "</es>\n"_ba);
        // One code is new and the other loaded, so both checks together show that writing changes
        // neither state.
        QVERIFY(!a->IsStored());
        QVERIFY(!b->IsDirty());

        // What is written imports again into the same codes.
        CCodeMap back;
        // The import meets 198 first, so the chain comes out the other way round; Describe hides
        // that by sorting. The state is not part of the file: the code that was new comes back
        // stored and clean.
        QCOMPARE(back.LoadFromXmlFile(WriteFile(buffer.data())), 0);
        QCOMPARE(Describe(back),
                 (QStringList{u"5: 5 -1 -1 -1 [] [Knee & hip] 101"_s, u"198: 198 -1 -1 -1 [99213] [] 101"_s}));
    }

    // The errorEntry column counts e elements from 1, and 0 means that no single element is to
    // blame. The current column is the id of the last code added, or -1 for none. Fields absent
    // from the file come out as 0, not as the -1 of a new CCode.
    void import_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("errorEntry");

        const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        QTest::newRow("attributes only")
            << decl + "<es>\n\t<e id=\"5\" p=\"4\" n=\"6\" t=\"2\" s1=\"99213\" s2=\"Office &amp; visit\"/>\n</es>\n"
            << 0 << QStringList{u"5: 5 4 6 2 [99213] [Office & visit] 101"_s} << 5 << 0;
        QTest::newRow("child elements only: each code under its own id")
            << decl + "<es><e><id>7</id><p>1</p><n>9</n><t>3</t><s1>A1</s1><s2>Caf\xC3\xA9</s2></e>"
                      "<e><id>8</id><s1>B2</s1></e></es>"
            << 0 << QStringList{u"7: 7 1 9 3 [A1] [Café] 101"_s, u"8: 8 0 0 0 [B2] [] 101"_s} << 8 << 0;
        QTest::newRow("mixed: children override the attributes, the id included")
            << decl + "<es><e id=\"1\" s1=\"x\" s2=\"old\"><s2>new</s2></e><e id=\"2\"><id>9</id></e></es>" << 0
            << QStringList{u"1: 1 0 0 0 [x] [new] 101"_s, u"9: 9 0 0 0 [] [] 101"_s} << 9 << 0;
        // The third element is skipped without an error, and the current code stays at 6 because
        // nothing was added for it.
        QTest::newRow("duplicate id keeps the first")
            << decl + "<es><e id=\"5\" s1=\"first\"/><e id=\"6\"/><e><id>5</id><s1>second</s1></e></es>" << 0
            << QStringList{u"5: 5 0 0 0 [first] [] 101"_s, u"6: 6 0 0 0 [] [] 101"_s} << 6 << 0;
        // The smallest int is spelled as a subtraction in the last column because 2147483648 does
        // not fit an int before the minus sign is applied.
        QTest::newRow("negative ids") << decl + "<es><e id=\"-3\"/><e id=\"-2147483648\"/></es>" << 0
                                      << QStringList{u"-2147483648: -2147483648 0 0 0 [] [] 101"_s,
                                                     u"-3: -3 0 0 0 [] [] 101"_s}
                                      << int(-2147483647 - 1) << 0;
        QTest::newRow("white space around an id")
            << decl + "<es><e><id>\n\t42\n</id></e></es>" << 0 << QStringList{u"42: 42 0 0 0 [] [] 101"_s} << 42 << 0;
        QTest::newRow("empty code set") << decl + "<es/>" << 0 << QStringList{} << -1 << 0;
        // The import stops at the first bad element: code 1 stays in the map, and the good element
        // 3 is not reached.
        QTest::newRow("missing id") << decl + "<es><e id=\"1\"/><e s1=\"x\"><s2>y</s2></e><e id=\"3\"/></es>"
                                    << int(XmlImportBadId) << QStringList{u"1: 1 0 0 0 [] [] 101"_s} << 1 << 2;
        QTest::newRow("non-numeric id") << decl + "<es><e id=\"12a\"/></es>" << int(XmlImportBadId) << QStringList{}
                                        << -1 << 1;
        QTest::newRow("empty id") << decl + "<es><e id=\"\"/></es>" << int(XmlImportBadId) << QStringList{} << -1 << 1;
        // 2147483648 is one more than the largest 32-bit signed value, so it is refused rather
        // than wrapped round to a negative id.
        QTest::newRow("id beyond 32 bits") << decl + "<es><e id=\"1\"/><e id=\"2147483648\"/></es>"
                                           << int(XmlImportBadId) << QStringList{u"1: 1 0 0 0 [] [] 101"_s} << 1 << 2;
        // The child replaces the attribute even when it cannot be read, so there is no falling
        // back to 4.
        QTest::newRow("unreadable child id over a good attribute")
            << decl + "<es><e id=\"4\"><id>four</id></e></es>" << int(XmlImportBadId) << QStringList{} << -1 << 1;
        QTest::newRow("wrong root") << decl + "<patients><e id=\"1\"/></patients>" << int(XmlImportWrongRoot)
                                    << QStringList{} << -1 << 0;
        // The second tag is cut off, so that code is not added while the first stays. Such errors
        // come from the XML reader and name no element, hence the 0.
        QTest::newRow("truncated") << decl + "<es><e id=\"1\"/><e id=\"2\"" << int(XmlReaderUnclosedToken)
                                   << QStringList{u"1: 1 0 0 0 [] [] 101"_s} << 1 << 0;
        // Each tag here is complete but the root is never closed, which gives the same result as
        // an empty file.
        QTest::newRow("truncated after a code") << decl + "<es><e id=\"1\"/>" << int(XmlReaderNoElements)
                                                << QStringList{u"1: 1 0 0 0 [] [] 101"_s} << 1 << 0;
        // The byte FF cannot occur in UTF-8, so reading fails within the second element.
        QTest::newRow("bytes that are not UTF-8")
            << decl + "<es><e id=\"1\"/><e id=\"2\" s1=\"\xFF\"/></es>" << int(XmlReaderInvalidToken)
            << QStringList{u"1: 1 0 0 0 [] [] 101"_s} << 1 << 0;
        QTest::newRow("unknown encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"X-PELLIX\"?><es/>")
                                          << int(XmlReaderUnknownEncoding) << QStringList{} << -1 << 0;
        QTest::newRow("empty file") << QByteArray() << int(XmlReaderNoElements) << QStringList{} << -1 << 0;
    }
    void import()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(QStringList, codes);
        QFETCH(int, current);
        QFETCH(int, errorEntry);

        CCodeMap map;
        QCOMPARE(map.LoadFromXmlFile(WriteFile(content)), result);
        QCOMPARE(Describe(map), codes);
        // -1 serves for "no current code", which works because no row imports a code with the id
        // -1.
        QCOMPARE(map.GetCurrent() != nullptr ? map.GetCurrent()->GetCodeId() : -1, current);
        if (current != -1) {
            QCOMPARE(map.GetCurrent(), map.Lookup(current));
        }
        const CCodeMapXml& xml = map.GetXml();
        QCOMPARE(xml.GetLastResult(), result);
        QCOMPARE(xml.GetErrorEntry(), errorEntry);
        // An error text must be present exactly when the result is not 0.
        QCOMPARE(xml.GetErrorText().isEmpty(), result == 0);
        if (errorEntry != 0) {
            // The space after the number is part of the search, so that number 1 is not found
            // inside number 12.
            QVERIFY2(xml.GetErrorText().contains(u"number %1 "_s.arg(errorEntry)), qPrintable(xml.GetErrorText()));
        }
    }

    void importErrorTexts()
    {
        CCodeMap map;
        // The same map goes through the whole series, so each load must replace the text of the
        // one before. Codes added ahead of an error stay in it.
        QCOMPARE(map.LoadFromXmlFile(WriteFile("<es><e id=\"1\"/><e id=\"x1\"/></es>")), int(XmlImportBadId));
        QCOMPARE(map.GetXml().GetErrorText(),
                 u"Element e number 2 has an id that is not a whole 32-bit number: \"x1\"."_s);
        QCOMPARE(map.LoadFromXmlFile(WriteFile("<es><e><s1>a</s1></e></es>")), int(XmlImportBadId));
        QCOMPARE(map.GetXml().GetErrorText(), u"Element e number 1 has no id."_s);
        QCOMPARE(map.LoadFromXmlFile(WriteFile("<codes/>")), int(XmlImportWrongRoot));
        QCOMPARE(map.GetXml().GetErrorText(), u"The file is not a code set: its root element is 'codes', not 'es'."_s);
        // WriteFile never uses this name, so opening fails, and the reader's own text is passed
        // on.
        QCOMPARE(map.LoadFromXmlFile(m_dir.filePath(u"missing.xml"_s)), int(XmlReaderCantOpen));
        QCOMPARE(map.GetXml().GetErrorText(), u"Can't open file"_s);
        // A later good file starts afresh.
        QCOMPARE(map.LoadFromXmlFile(WriteFile("<es><e id=\"9\"/></es>")), 0);
        QVERIFY(map.GetXml().GetErrorText().isEmpty());
        QCOMPARE(map.GetXml().GetErrorEntry(), 0);
    }

    void importAddsToWhatIsThere()
    {
        CCodeMap map;
        const auto kept = MakeCode(5);
        map.Insert(5, kept);
        // Id 5 is taken, so the code from the file is dropped and the object already there stays.
        // Id 6 is new and becomes the current code.
        QCOMPARE(map.LoadFromXmlFile(WriteFile("<es><e id=\"5\" s1=\"new\"/><e id=\"6\"/></es>")), 0);
        QCOMPARE(map.GetCount(), 2);
        QCOMPARE(map.Lookup(5), kept);
        QCOMPARE(map.GetCurrent()->GetCodeId(), 6);
    }

    void importGrowsTheTable()
    {
        QByteArray content = "<es>\n";
        // 400 codes pass both limits: the 194th takes the table to 389 buckets and the 390th to
        // 769. The current code must still be the last one read.
        for (int id = 1; id <= 400; ++id) {
            content += "<e><id>" + QByteArray::number(id) + "</id></e>\n";
        }
        content += "</es>\n";
        CCodeMap map;
        QCOMPARE(map.LoadFromXmlFile(WriteFile(content)), 0);
        QCOMPARE(map.GetCount(), 400);
        QCOMPARE(int(map.GetBucketCount()), 769);
        QCOMPARE(map.GetCurrent()->GetCodeId(), 400);
    }
};

// Needs no display, as the slots use files and memory buffers only.
QTEST_GUILESS_MAIN(TestCodeMap)
#include "tst_codemap.moc"
