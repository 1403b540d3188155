/*
 * Checks how code rows get from the database into code maps: by kind, by a list of ids, and
 * through a code set that resolves the codes of charges. Before each test, init opens a manager on
 * a new device and fills five tables from constant rows over a second connection. The tests then
 * load into a CCodeMap and compare it, as lines of text in id order, with lines built from the
 * same constants. Expected results are therefore mostly lists of ids, and a changed constant row
 * can change which ids belong in them.
 */
#include "DatabaseTestSupport.h"

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeSet.h"
#include "datamodel/DataManagerFactory.h"
#include "platform/DevicePath.h"
#include "platform/RecordingMessageSink.h"
#include "platform/Settings.h"

#include <QFile>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Holds the columns that the tests vary; Add fills the others with fixed values. In the links, -1
// means that there is none.
struct Row
{
    int id;
    int previous;
    int next;
    int type;
    const char16_t* string1;
    const char16_t* string2;
};

// The CODE table: two category levels (TYPE 0 and 1), CPT codes (2), cross-references (3) to the
// ICD-9 codes (4) from ID 100 on. Row 1's PREVIOUSRECORD bounds the last category.
const Row kCodeRows[] = {
    {1, 90, -1, 0, u"MED", u"Medicine"},
    {2, -1, 3, 2, u"99201", u"Office visit, new"},
    {3, -1, -1, 3, u"100", u""},
    {4, -1, -1, 3, u"101", u""},
    {5, -1, -1, 2, u"102", u"Code whose text is a number"},
    {10, -1, 14, 1, u"CARD", u"Cardiology"},
    {11, -1, 14, 2, u"93000", u"ECG"},
    {12, -1, -1, 3, u"101", u""},
    {13, -1, -1, 3, u"102", u""},
    {14, -1, -1, 2, u"93010", u"ECG interpretation"},
    {20, -1, -1, 1, u"RAD", u"Radiology"},
    {21, -1, -1, 2, u"71010", u"Chest x-ray"},
    {22, -1, -1, 3, u"102", u""},
    {89, -1, -1, 2, u"76000", u"Fluoroscopy"},
    {90, -1, -1, 2, u"76001", u"Fluoroscopy, extended"},
    {100, -1, -1, 4, u"401.9", u"Hypertension"},
    {101, -1, -1, 4, u"250.00", u"Diabetes"},
    {102, -1, -1, 4, u"786.50", u"Chest pain"},
};
// Id 2 exists here, in EMCODE and in CODE with different texts, so a load that reads the wrong
// table shows up in the comparison.
const Row kModifierRows[] = {{1, -1, -1, 0, u"25", u"Significant, separate E/M"}, {2, -1, -1, 0, u"59", u"Distinct"}};
const Row kEmRows[] = {{1, -1, -1, 0, u"EM", u"Evaluation"}, {2, -1, -1, 2, u"99213", u"Established, level 3"}};
// Favourites have negative ids. They are listed here as -1, -3, and DescribeAll sorts them to -3,
// -1 to match a described map.
const Row kIcdFavoriteRows[] = {{-1, -1, -1, 4, u"401.9", u"Hypertension"}, {-3, -1, -1, 4, u"486", u"Pneumonia"}};
const Row kCptFavoriteRows[] = {{-2, -1, -1, 2, u"93000", u"ECG"}};

// Its own keyed connection, writing rows through bound parameters.
class CCodeTables
{
public:
    CCodeTables()
    {
        // The flags do not include SQLITE_OPEN_CREATE, so the database file must exist already;
        // init therefore opens the manager first.
        sqlite3_open_v2(QFile::encodeName(CSqlCeDataManager::DatabasePath()).constData(), &m_db, SQLITE_OPEN_READWRITE,
                        nullptr);
        const QByteArray key = pellix::settings::DatabasePassword().toUtf8();
        // The key has to be set before the first statement touches the file, since SQLite could
        // not read the encrypted pages otherwise.
        sqlite3_key(m_db, key.constData(), int(key.size()));
        // The manager has its own connection to the same file. A write here waits up to ten
        // seconds for a lock instead of failing at once.
        sqlite3_busy_timeout(m_db, 10000);
    }
    // The object owns the connection, and copying is deleted because two copies would close it
    // twice.
    ~CCodeTables() { sqlite3_close_v2(m_db); }
    CCodeTables(const CCodeTables&) = delete;
    CCodeTables& operator=(const CCodeTables&) = delete;

    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool Add(const char* table, const Row& row)
    {
        return Add(table, row.id, row.previous, row.next, row.type, QString::fromUtf16(row.string1),
                   QString::fromUtf16(row.string2));
    }
    template <std::size_t N> bool AddAll(const char* table, const Row (&rows)[N])
    {
        // All rows go into one transaction. Add stands before ok in the condition, so the
        // remaining rows are still tried after one fails, and COMMIT runs before ok is tested, so
        // the transaction is ended either way. The result is false if any step failed.
        bool ok = Exec("BEGIN");
        for (const Row& row : rows) {
            ok = Add(table, row) && ok;
        }
        return Exec("COMMIT") && ok;
    }
    bool Add(const char* table, int id, int previous, int next, int type, const QString& string1,
             const QString& string2)
    {
        // A table name cannot be a bound parameter, so it is joined into the statement; the values
        // that vary are bound.
        const QByteArray sql = "INSERT INTO " + QByteArray(table) +
                               " (ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2,VOLATILE,DATECREATED,"
                               "LASTMODIFIED,RECORDSTATUS) VALUES (?,?,?,?,?,?,0,'2004-01-01 00:00:00',"
                               "'2004-01-01 00:00:00','A')";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            return false;
        }
        sqlite3_bind_int(stmt, 1, id);
        sqlite3_bind_int(stmt, 2, previous);
        sqlite3_bind_int(stmt, 3, next);
        sqlite3_bind_int(stmt, 4, type);
        // The length is in bytes, two for each UTF-16 unit: "ECG" gives 6. SQLITE_TRANSIENT makes
        // SQLite take its own copy of the text.
        sqlite3_bind_text16(stmt, 5, string1.utf16(), int(string1.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(stmt, 6, string2.utf16(), int(string2.size() * 2), SQLITE_TRANSIENT);
        // An INSERT returns no rows, so success is SQLITE_DONE and not SQLITE_OK. The result is
        // saved before the statement is finalized, which happens on failure too.
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* m_db = nullptr;
};

// "id|previous|next|type|string1|string2" of every code, in id order.
QStringList Describe(const CCodeMap& map)
{
    // The codes are collected and sorted by id, so the comparison does not depend on the order in
    // which the map is walked.
    std::vector<CCodeMap::CodePtr> codes;
    for (const CCodeMap::Entry& entry : map) {
        codes.push_back(entry.code);
    }
    std::sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a->GetCodeId() < b->GetCodeId(); });
    QStringList rows;
    for (const CCodeMap::CodePtr& code : codes) {
        // Both texts go in with one last arg call. Chained calls would search the first text for
        // place markers again, so a description containing "%6" would be damaged.
        rows << u"%1|%2|%3|%4|%5|%6"_s.arg(code->GetCodeId())
                    .arg(code->GetPrevious())
                    .arg(code->GetNext())
                    .arg(code->GetType())
                    .arg(code->GetString1(), code->GetString2());
    }
    return rows;
}

// Must keep the same field order and separators as the map version, because the two results are
// compared as strings.
QString Describe(const Row& row)
{
    return u"%1|%2|%3|%4|%5|%6"_s.arg(row.id)
        .arg(row.previous)
        .arg(row.next)
        .arg(row.type)
        .arg(QString::fromUtf16(row.string1), QString::fromUtf16(row.string2));
}

// Lines come in the order of the ids given, so callers list them ascending to match a described
// map. An id that is not in kCodeRows adds no line.
QStringList DescribeIds(std::initializer_list<int> ids)
{
    QStringList rows;
    for (int id : ids) {
        for (const Row& row : kCodeRows) {
            if (row.id == id) {
                rows << Describe(row);
            }
        }
    }
    return rows;
}

// Sorts a copy, because the constant rows need not be in id order.
template <std::size_t N> QStringList DescribeAll(const Row (&rows)[N])
{
    std::vector<Row> sorted(std::begin(rows), std::end(rows));
    std::sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    QStringList out;
    for (const Row& row : sorted) {
        out << Describe(row);
    }
    return out;
}

// A loaded code counts as stored, without unsaved changes and no longer loading. An empty map also
// gives true, so the callers compare the contents first.
bool AllLoaded(const CCodeMap& map)
{
    return std::all_of(map.begin(), map.end(), [](const CCodeMap::Entry& entry) {
        return entry.code->IsStored() && !entry.code->IsDirty() && !entry.code->IsLoading();
    });
}

// Inserts a code that has just an id and a marker text found in none of the table rows. If the
// marker is still there after a load, the load did not fill this code. The returned pointer lets a
// test check that the map kept the same object.
CCodeMap::CodePtr Placeholder(CCodeMap& map, int id)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetString1(u"unchanged"_s);
    map.Insert(id, code);
    return code;
}

// Passing -1 asks for the limit without changing it. The value depends on how SQLite was built, so
// it is read from the library and not written down as a number.
int VariableLimit()
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    const int limit = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    sqlite3_close(db);
    return limit;
}

} // namespace

class TestCodeLoads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void categoriesGetTheirRangeEnds();
    void noCategoriesEmptiesTheMap();
    void codesOfCategory_data();
    void codesOfCategory();
    void lastCategoryWithoutHeadCodeHasNoCodes();
    void codesOfCategoryNeedAnOpenCategory();
    void icdCodesOfCrossReferences_data();
    void icdCodesOfCrossReferences();
    void icdCodesComeInListedOrder();
    void smallTables_data();
    void smallTables();
    void otherKindsReadNothing();
    void loadByIdsRefillsInPlace_data();
    void loadByIdsRefillsInPlace();
    void loadByIdsWithMoreIdsThanParameters();
    void loadByIdsWithoutIdsOrWithAnotherKind();
    void failuresAreReported();
    void withoutDatabase();
    void codeSetOverTheDatabase();

private:
    // The manager is declared after the device and is therefore destroyed before it, the same
    // order that cleanup uses.
    std::unique_ptr<CTestDevice> m_device;
    std::unique_ptr<CSqlCeDataManager> m_manager;
};

void TestCodeLoads::init()
{
    m_device = std::make_unique<CTestDevice>();
    m_manager = std::make_unique<CSqlCeDataManager>();
    QVERIFY(m_manager->IsOpen());
    // This connection is local to init and is closed again before the test body runs.
    CCodeTables tables;
    QVERIFY(tables.AddAll("CODE", kCodeRows));
    QVERIFY(tables.AddAll("MODIFIER", kModifierRows));
    QVERIFY(tables.AddAll("EMCODE", kEmRows));
    QVERIFY(tables.AddAll("ICD_FAVORITE", kIcdFavoriteRows));
    QVERIFY(tables.AddAll("CPT_FAVORITE", kCptFavoriteRows));
}

void TestCodeLoads::cleanup()
{
    // The manager goes first, so that its database is closed while the device still exists.
    m_manager.reset();
    m_device.reset();
}

void TestCodeLoads::categoriesGetTheirRangeEnds()
{
    CCodeMap categories;
    // DB_S_ENDOFROWSET is a success code: the rows were read to their end. Kinds that take no id
    // range are passed -1 for both bounds.
    QCOMPARE(m_manager->LoadByKind(categories, KindCategory, -1, -1), DB_S_ENDOFROWSET);
    QCOMPARE(Describe(categories), DescribeIds({1, 10, 20}));
    QVERIFY(AllLoaded(categories));
    // Without its own NEXTRECORD a category ends at the next one; the last one keeps -1.
    QCOMPARE(categories.Lookup(1)->GetRangeEnd(), 10);
    // Category 10 gets no range end because its own NEXTRECORD, 14, already bounds it, while
    // category 20 has neither. A -1 here therefore does not by itself mean the last category.
    QCOMPARE(categories.Lookup(10)->GetRangeEnd(), -1);
    QCOMPARE(categories.Lookup(20)->GetRangeEnd(), -1);
}

void TestCodeLoads::noCategoriesEmptiesTheMap()
{
    CCodeTables tables;
    // Removes both category levels, TYPE 0 and 1. The placeholder must go as well: loading
    // categories replaces what the map held, while the small tables keep it.
    QVERIFY(tables.Exec("DELETE FROM CODE WHERE TYPE < 2"));
    CCodeMap categories;
    Placeholder(categories, 7);
    QCOMPARE(m_manager->LoadByKind(categories, KindCategory, -1, -1), DB_S_ENDOFROWSET);
    QVERIFY(categories.IsEmpty());
}

void TestCodeLoads::codesOfCategory_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QStringList>("codes");
    // The bounds are exclusive: the range end (the next category), NEXTRECORD, or row 1's PREVIOUSRECORD.
    QTest::newRow("up to the next category") << 1 << DescribeIds({2, 5});
    // Category 10 stops before 14, so of the CPT codes just 11 is left; 12 and 13 are
    // cross-references. Category 1 runs up to 10 and gives 2 and 5 in the same way. Category 20 is
    // bounded by the 90 in row 1, which lets in 89 and leaves out 90.
    QTest::newRow("up to its NEXTRECORD") << 10 << DescribeIds({11});
    QTest::newRow("last, up to the head's PREVIOUSRECORD") << 20 << DescribeIds({21, 89});
}

void TestCodeLoads::codesOfCategory()
{
    QFETCH(int, category);
    QFETCH(QStringList, codes);
    CCodeMap categories;
    QVERIFY(SUCCEEDED(m_manager->LoadByKind(categories, KindCategory, -1, -1)));
    // The category is not an argument of the load. It is the current code of the parent map, so it
    // must be set there before the codes are loaded.
    categories.SetCurrent(categories.Lookup(category));
    CCodeMap map;
    map.SetParent(&categories);
    QCOMPARE(m_manager->LoadByKind(map, KindCode, -1, -1), DB_S_ENDOFROWSET);
    QCOMPARE(Describe(map), codes);
    QVERIFY(AllLoaded(map));
}

void TestCodeLoads::lastCategoryWithoutHeadCodeHasNoCodes()
{
    // A category map without code 1 gives the last category the bound -1, and a category that
    // holds no codes loads nothing: both succeed with the map left empty.
    CCodeTables tables;
    QVERIFY(tables.Add("CODE", 30, -1, 31, 1, u"EMPTY"_s, u"No codes"_s));
    // With id 20 the bound is -1, and no id lies above 20 and below -1, although CODE does hold 21
    // and 89. With id 30 the bound is 31, and no id fits between the two.
    for (int id : {20, 30}) {
        CCodeMap categories;
        auto category = std::make_shared<CCode>();
        category->SetCodeId(id);
        category->SetNext(id == 30 ? 31 : -1);
        categories.Insert(id, category);
        categories.SetCurrent(category);
        CCodeMap map;
        map.SetParent(&categories);
        QCOMPARE(m_manager->LoadByKind(map, KindCode, -1, -1), DB_S_ENDOFROWSET);
        QVERIFY(map.IsEmpty());
    }
}

void TestCodeLoads::codesOfCategoryNeedAnOpenCategory()
{
    CCodeMap categories;
    CCodeMap map;
    // The map has no parent at all here; below it has one whose current category is not set. Both
    // are refused as a wrong call and not answered with an empty success.
    QCOMPARE(m_manager->LoadByKind(map, KindCode, -1, -1), E_INVALIDARG);
    map.SetParent(&categories);
    QCOMPARE(m_manager->LoadByKind(map, KindCode, -1, -1), E_INVALIDARG);
    QVERIFY(map.IsEmpty());
}

void TestCodeLoads::icdCodesOfCrossReferences_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<QStringList>("codes");
    // The bounds are ids of cross-reference rows, and the text of such a row is the id of an ICD-9
    // code. Rows 3 and 4 hold "100" and "101", so losing either bound would lose a code.
    QTest::newRow("one code's cross-references") << 3 << 4 << DescribeIds({100, 101});
    QTest::newRow("bounds are inclusive") << 4 << 12 << DescribeIds({101});
    // Rows 3, 4, 12, 13 and 22 point to 100, 101, 101, 102 and 102, which leaves three different
    // codes.
    QTest::newRow("a code reached twice is held once") << 3 << 22 << DescribeIds({100, 101, 102});
    // Row 5 has the text "102", but its TYPE is 2, so the text is not followed.
    QTest::newRow("only cross-reference rows point") << 5 << 5 << QStringList();
    QTest::newRow("empty range") << 40 << 30 << QStringList();
}

void TestCodeLoads::icdCodesOfCrossReferences()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(QStringList, codes);
    CCodeMap map;
    QCOMPARE(m_manager->LoadByKind(map, KindICDCode, low, high), DB_S_ENDOFROWSET);
    QCOMPARE(Describe(map), codes);
    QVERIFY(AllLoaded(map));
}

// The code browser lists a procedure's ICD-9 codes by description, equal descriptions by code, and
// takes them in the order loaded.
void TestCodeLoads::icdCodesComeInListedOrder()
{
    CCodeTables tables;
    // By description the order is Another, Hypertension, then the two equal texts, where V02 comes
    // before V10. Neither the ids of the codes nor the order of the rows 30 to 33 would give this
    // list, so a missing sort is noticed.
    const Row rows[] = {
        {30, -1, -1, 3, u"110", u""},           {31, -1, -1, 3, u"111", u""},
        {32, -1, -1, 3, u"112", u""},           {33, -1, -1, 3, u"100", u""},
        {110, -1, -1, 4, u"V10", u"Same text"}, {111, -1, -1, 4, u"V02", u"Same text"},
        {112, -1, -1, 4, u"A1", u"Another"},
    };
    QVERIFY(tables.AddAll("CODE", rows));
    CCodeMap map;
    QCOMPARE(m_manager->LoadByKind(map, KindICDCode, 30, 33), DB_S_ENDOFROWSET);
    QStringList listed;
    // Describe would sort by id and hide the order under test, so the entries are read in the
    // order of insertion.
    for (const CCodeMap::Entry& entry : map.InInsertionOrder()) {
        listed << entry.code->GetString1();
    }
    QCOMPARE(listed, (QStringList{u"A1"_s, u"401.9"_s, u"V02"_s, u"V10"_s}));
}

void TestCodeLoads::smallTables_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("modifiers") << int(KindModifier) << DescribeAll(kModifierRows);
    QTest::newRow("E/M codes") << int(KindEMCode) << DescribeAll(kEmRows);
    QTest::newRow("ICD-9 favourites") << int(KindFavoriteICD) << DescribeAll(kIcdFavoriteRows);
    QTest::newRow("CPT favourites") << int(KindFavoriteCPT) << DescribeAll(kCptFavoriteRows);
}

void TestCodeLoads::smallTables()
{
    QFETCH(int, kind);
    QFETCH(QStringList, codes);
    CCodeMap map;
    QCOMPARE(m_manager->LoadByKind(map, kind, -1, -1), DB_S_ENDOFROWSET);
    QCOMPARE(Describe(map), codes);
    QVERIFY(AllLoaded(map));

    // A second load into the same map keeps the codes it already holds.
    const CCodeMap::CodePtr first = map.begin()->code;
    // The changed text shows whether the second load writes over a code that is already held. It
    // must not, and the map must still return the same object.
    first->SetString2(u"edited"_s);
    QCOMPARE(m_manager->LoadByKind(map, kind, -1, -1), DB_S_ENDOFROWSET);
    QCOMPARE(map.GetCount(), codes.size());
    QCOMPARE(map.Lookup(first->GetCodeId()), first);
    QCOMPARE(first->GetString2(), u"edited"_s);
}

void TestCodeLoads::otherKindsReadNothing()
{
    // These kinds have no codes to load. The answer is a plain S_OK, and the placeholder stays
    // although its id lies within the bounds 1 to 100.
    for (int kind : {0, int(KindPatient), int(KindCharge), int(KindKeyValue), int(KindEntityRel), 99}) {
        CCodeMap map;
        Placeholder(map, 2);
        QCOMPARE(m_manager->LoadByKind(map, kind, 1, 100), S_OK);
        QCOMPARE(map.GetCount(), 1);
        QCOMPARE(map.Lookup(2)->GetString1(), u"unchanged"_s);
    }
}

void TestCodeLoads::loadByIdsRefillsInPlace_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("codes");
    // An id without a row keeps its placeholder.
    const QString missing = u"999|-1|-1|-1|unchanged|"_s;
    QTest::newRow("CPT codes") << int(KindCode) << QList<int>{2, 21, 999} << (DescribeIds({2, 21}) << missing);
    QTest::newRow("ICD-9 codes") << int(KindICDCode) << QList<int>{100, 102} << DescribeIds({100, 102});
    // Id 2 is "99201" in CODE and "99213" in EMCODE, so the kind must choose the table.
    QTest::newRow("E/M codes, not CODE rows") << int(KindEMCode) << QList<int>{2} << QStringList{Describe(kEmRows[1])};
    QTest::newRow("ICD-9 favourites") << int(KindFavoriteICD) << QList<int>{-3, -1}
                                      << QStringList{Describe(kIcdFavoriteRows[1]), Describe(kIcdFavoriteRows[0])};
    QTest::newRow("CPT favourites") << int(KindFavoriteCPT) << QList<int>{-2, 999}
                                    << QStringList{Describe(kCptFavoriteRows[0]), missing};
}

void TestCodeLoads::loadByIdsRefillsInPlace()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, codes);
    CCodeMap map;
    std::vector<CCodeMap::CodePtr> placeholders;
    // The ids to read are those already in the map; LoadByIds takes no list of its own.
    for (int id : ids) {
        placeholders.push_back(Placeholder(map, id));
    }
    QCOMPARE(m_manager->LoadByIds(map, kind), DB_S_ENDOFROWSET);
    QCOMPARE(map.GetCount(), ids.size());
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        // The code must be filled in place: whoever already holds the pointer then sees the loaded
        // text.
        QCOMPARE(map.Lookup(ids[qsizetype(i)]), placeholders[i]);
    }
    QStringList described = Describe(map);
    // Both lists are sorted as text, since the expected ones are not all in that order: by number
    // -3 comes before -1, as text after it.
    std::sort(described.begin(), described.end());
    std::sort(codes.begin(), codes.end());
    QCOMPARE(described, codes);
    for (const CCodeMap::CodePtr& code : placeholders) {
        // A code that was found becomes stored and clean. One without a row keeps the state its
        // setters left it in, dirty and not stored.
        const bool found = code->GetString1() != u"unchanged"_s;
        QCOMPARE(code->IsStored(), found);
        QCOMPARE(code->IsDirty(), !found);
    }
}

void TestCodeLoads::loadByIdsWithMoreIdsThanParameters()
{
    const int limit = VariableLimit();
    QVERIFY(limit > 0);
    // More than twice the limit, so the ids cannot fit into one statement or even two, and the
    // last one is only partly filled.
    const int count = 2 * limit + 5;
    CCodeTables tables;
    // One transaction for all the rows, as a commit after each insert would be slow with this
    // many.
    QVERIFY(tables.Exec("BEGIN"));
    for (int i = 0; i < count; ++i) {
        // The ids run from -100 downwards and so do not meet the -2 that init has stored.
        QVERIFY(tables.Add("CPT_FAVORITE", -100 - i, -1, -1, 2, u"C%1"_s.arg(i), u"Favourite %1"_s.arg(i)));
    }
    QVERIFY(tables.Exec("COMMIT"));
    CCodeMap map;
    for (int i = 0; i < count; ++i) {
        Placeholder(map, -100 - i);
    }
    // One id without a row among the many must neither stop the load nor be dropped from the map.
    Placeholder(map, -99); // no row
    QCOMPARE(m_manager->LoadByIds(map, KindFavoriteCPT), DB_S_ENDOFROWSET);
    QCOMPARE(map.GetCount(), count + 1);
    for (int i = 0; i < count; ++i) {
        const CCodeMap::CodePtr code = map.Lookup(-100 - i);
        QCOMPARE(code->GetString1(), u"C%1"_s.arg(i));
        QCOMPARE(code->GetString2(), u"Favourite %1"_s.arg(i));
        QVERIFY(code->IsStored());
    }
    QCOMPARE(map.Lookup(-99)->GetString1(), u"unchanged"_s);
}

void TestCodeLoads::loadByIdsWithoutIdsOrWithAnotherKind()
{
    CCodeMap empty;
    // A map without ids has nothing to ask for, which counts as success.
    QVERIFY(SUCCEEDED(m_manager->LoadByIds(empty, KindCode)));
    QVERIFY(empty.IsEmpty());
    // Categories and modifiers can be loaded by kind but not by ids. The call says so with
    // E_NOTIMPL and leaves the placeholder alone.
    for (int kind : {int(KindCategory), int(KindModifier), int(KindCharge), 0}) {
        CCodeMap map;
        Placeholder(map, 2);
        QCOMPARE(m_manager->LoadByIds(map, kind), E_NOTIMPL);
        QCOMPARE(map.Lookup(2)->GetString1(), u"unchanged"_s);
    }
}

void TestCodeLoads::failuresAreReported()
{
    // A table that is gone makes the statement fail: a failure, never a success.
    CCodeTables tables;
    QVERIFY(tables.Exec("DROP TABLE EMCODE"));
    CCodeMap map;
    QVERIFY(FAILED(m_manager->LoadByKind(map, KindEMCode, -1, -1)));
    // The table is gone for both ways of loading. The failed load by ids must also leave the
    // placeholder's text as it was.
    Placeholder(map, 2);
    QVERIFY(FAILED(m_manager->LoadByIds(map, KindEMCode)));
    QCOMPARE(map.Lookup(2)->GetString1(), u"unchanged"_s);
}

void TestCodeLoads::withoutDatabase()
{
    // The open manager is released before its file is replaced.
    m_manager.reset();
    QFile::remove(CSqlCeDataManager::DatabasePath());
    QFile garbage(CSqlCeDataManager::DatabasePath());
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // The file exists but is no database, so the new manager is constructed without being open.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    CRecordingMessageSink sink;
    CScopedMessageSink scoped(&sink);
    CSqlCeDataManager closed;
    QVERIFY(!closed.IsOpen());
    for (int kind : {int(KindCategory), int(KindModifier), int(KindEMCode), int(KindICDCode), int(KindFavoriteICD),
                     int(KindFavoriteCPT)}) {
        CCodeMap map;
        // The bounds 1 and 10 are a valid range, so the E_POINTER comes from the closed database
        // and not from the arguments.
        QCOMPARE(closed.LoadByKind(map, kind, 1, 10), E_POINTER);
    }
    CCodeMap map;
    Placeholder(map, 2);
    QCOMPARE(closed.LoadByIds(map, KindCode), E_POINTER);
}

void TestCodeLoads::codeSetOverTheDatabase()
{
    // The creator reports through started whether the database opened. ok begins at 0, so started
    // is true only if the constructor sets it to 1.
    SetDataManagerCreator([](int, bool& started) {
        int ok = 0;
        auto* manager = new CSqlCeDataManager(&ok);
        started = ok == 1;
        return manager;
    });
    {
        // The set and the charges live in this block and are gone before the manager cache is
        // freed below.
        CCodeSet set;
        QVERIFY(SUCCEEDED(set.Load(KindCategory)));
        // The code load takes its category from the set's category map, so that map has to be
        // loaded and have a current code first.
        set.GetMap(KindCategory)->SetCurrent(set.GetMap(KindCategory)->Lookup(1));
        QVERIFY(SUCCEEDED(set.Load(KindCode)));
        QCOMPARE(Describe(*set.GetMap(KindCode)), DescribeIds({2, 5}));

        // Each procedure id is read from the table of its charge's source; a negative diagnosis id
        // is a favourite.
        CChargeList charges;
        // The list takes over the charge and returns a plain pointer to it, which is valid while
        // the list holds the charge.
        auto add = [&charges](int cptId, int source, int icdId) {
            auto charge = std::make_unique<CCharge>();
            charge->SetCptId(cptId);
            charge->SetSource(source);
            charge->SetIcdId(0, icdId);
            return charges.AddTail(std::move(charge));
        };
        CCharge* fromCodes = add(21, ChargeSourceCode, 100);
        CCharge* fromFavorites = add(-2, ChargeSourceCptFavorite, -3);
        CCharge* fromEm = add(2, ChargeSourceEMCode, 102);
        // The same procedure id as the charge before, but from another source: 2 is "99201" in
        // CODE and "99213" in EMCODE. Its codes are already held, the procedure by the loaded
        // category and diagnosis 100 by the first charge.
        CCharge* cached = add(2, ChargeSourceCode, 100);
        QVERIFY(SUCCEEDED(set.ResolveChargeCodes(charges)));
        QCOMPARE(fromCodes->GetCptCode()->GetString1(), u"71010"_s);
        QCOMPARE(fromCodes->GetIcdCode(0)->GetString2(), u"Hypertension"_s);
        QCOMPARE(fromFavorites->GetCptCode()->GetString2(), u"ECG"_s);
        QCOMPARE(fromFavorites->GetIcdCode(0)->GetString1(), u"486"_s);
        QCOMPARE(fromEm->GetCptCode()->GetString1(), u"99213"_s);
        QCOMPARE(fromEm->GetIcdCode(0)->GetString2(), u"Chest pain"_s);
        // These compare pointers and not texts: a code that is already held must be shared, not
        // read into a second object.
        QCOMPARE(cached->GetCptCode(), set.GetMap(KindCode)->Lookup(2));
        QCOMPARE(cached->GetIcdCode(0), fromCodes->GetIcdCode(0));

        // CODE row 11 has the same two texts, so the id -2 proves that the search kept to the kind
        // it was given.
        const CCodeSet::CodePtr favorite = set.FindCodeByText(u"93000"_s, u"ECG"_s, KindFavoriteCPT);
        QVERIFY(favorite);
        QCOMPARE(favorite->GetCodeId(), -2);
        QVERIFY(!set.FindCodeByText(u"93000"_s, u"ECG"_s, KindModifier));
    }
    FreeDataManagerCache();
    SetDataManagerCreator({});
}

// Creates a core application without a GUI before it runs the slots.
QTEST_GUILESS_MAIN(TestCodeLoads)
#include "tst_codeloads.moc"
