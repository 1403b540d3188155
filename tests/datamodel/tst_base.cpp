/*
 * Checks the state flags, dates, XML form and kind names of CBase. Data-driven slots get their
 * rows from the slot of the same name with a _data suffix. State cases bring an object to a
 * starting combination through SetFlags, then plant a fixed modified date so that a later stamp
 * shows up. XML cases go through Holder, which wraps the base content in an element of its own,
 * written to a memory buffer or read from a literal document.
 */
#include "datamodel/Base.h"
#include "datamodel/DataManager.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reads a <base> element into an object through the base's end-tag handling.
class Holder : public CBase
{
public:
    // m_own is initialised before the constructor body runs, so SetTag receives the finished
    // "holder" atom. The documents in readDates_data use the same name for their root element.
    Holder() { SetTag(m_own); }
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override
    {
        writer.StartElement(m_own, attributes);
        // The base part adds child elements, so it has to run while the holder element is open.
        CBase::WriteXml(writer, attributes);
        writer.EndElement(m_own);
    }

private:
    CXmlAtom m_own{"holder"};
};

QByteArray WriteHolder(Holder& h)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    // WriteXml takes the map by non-const reference, so a named map is needed even though nothing
    // is put into it here.
    XmlAttributeMap attributes;
    h.WriteXml(writer, attributes);
    return buffer.data();
}

// Filled by position in stateTransitions, so the member order must stay loading, stored, dirty.
struct Flags
{
    bool loading, stored, dirty;
};

// StateLoaded or StateNew comes first because both clear the loading flag; the later steps then
// add one flag each. StateNew also makes the object dirty, so "not stored and clean" cannot be
// reached: {false, false, false} would end up dirty. Rows that start with stored false therefore
// start with dirty true.
void SetFlags(CBase& b, const Flags& f)
{
    // Reach the wanted combination through the state machine itself.
    b.SetState(f.stored ? StateLoaded : StateNew);
    if (f.dirty) {
        b.SetState(StateModified);
    }
    if (f.loading) {
        b.SetState(StateLoading);
    }
}

} // namespace

class TestBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newObject()
    {
        // The two clock readings bracket the constructor, so both dates can be checked without
        // knowing the exact time.
        const COleDateTime before = COleDateTime::GetCurrentTime();
        CBase b;
        const COleDateTime after = COleDateTime::GetCurrentTime();
        QVERIFY(!b.IsLoading());
        QVERIFY(!b.IsStored());
        QVERIFY(b.IsDirty());
        QCOMPARE(b.GetVolatile(), 1);
        QCOMPARE(b.GetId(), -1);
        QCOMPARE(b.GetText(), QString());
        QCOMPARE(b.GetTag().GetSlot(), CXmlAtom::kEmptySlot);
        QVERIFY(b.GetCreated().GetStatus() == COleDateTime::valid);
        QVERIFY(before <= b.GetCreated() && b.GetCreated() <= after);
        QVERIFY(before <= b.GetModified() && b.GetModified() <= after);
    }

    void stateTransitions_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("loadingAfter");
        QTest::addColumn<bool>("storedAfter");
        QTest::addColumn<bool>("dirtyAfter");
        QTest::addColumn<bool>("stamped"); // the modified date moves to now

        //                                 from: loading stored dirty   state            to: loading stored dirty
        //                                 stamped
        QTest::newRow("new from clean") << false << true << false << int(StateNew) << false << false << true << true;
        QTest::newRow("new while loading") << true << true << false << int(StateNew) << false << false << true << true;
        // StateLoading switches on loading and passes the other two flags through, whichever way
        // they stood.
        QTest::newRow("loading") << false << true << false << int(StateLoading) << true << true << false << false;
        QTest::newRow("loading dirty") << false << false << true << int(StateLoading) << true << false << true << false;
        // Loaded and Saved both leave a stored, clean object, but only Loaded ends the loading
        // phase.
        QTest::newRow("loaded") << true << false << true << int(StateLoaded) << false << true << false << false;
        QTest::newRow("saved keeps loading")
            << true << false << true << int(StateSaved) << true << true << false << false;
        QTest::newRow("saved new") << false << false << true << int(StateSaved) << false << true << false << false;
        // Detaching makes the object unstored and dirty again, as if new, yet keeps the loading
        // flag that StateNew would clear.
        QTest::newRow("detached") << true << true << false << int(StateDetached) << true << false << true << true;
        QTest::newRow("modified") << false << true << false << int(StateModified) << false << true << true << true;
        QTest::newRow("modified loading")
            << true << true << false << int(StateModified) << true << true << true << true;
        // Numbers that match no state must leave flags and date alone. The two rows start from
        // opposite flags, so a forced true or false would show in one of them.
        QTest::newRow("6 changes nothing") << false << true << false << 6 << false << true << false << false;
        QTest::newRow("-1 changes nothing") << true << false << true << -1 << true << false << true << false;
    }

    void stateTransitions()
    {
        QFETCH(bool, loading);
        QFETCH(bool, stored);
        QFETCH(bool, dirty);
        QFETCH(int, state);

        CBase b;
        SetFlags(b, {loading, stored, dirty});
        QCOMPARE(b.IsLoading(), loading);
        QCOMPARE(b.IsStored(), stored);
        QCOMPARE(b.IsDirty(), dirty);
        // The marker has to follow SetFlags, because StateNew and StateModified stamp the current
        // time. Day 1000.5 lies in 1902, so a fresh stamp cannot equal it.
        const COleDateTime marker(1000.5);
        b.SetModified(marker);

        b.SetState(state);
        QTEST(b.IsLoading(), "loadingAfter");
        QTEST(b.IsStored(), "storedAfter");
        QTEST(b.IsDirty(), "dirtyAfter");
        QTEST(b.GetModified() != marker, "stamped");
    }

    void setVolatile_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("dirtyAfter");
        // A new object already holds 1, so setting 1 is no change and setting 0 is.
        QTest::newRow("same value") << 1 << false;
        QTest::newRow("new value") << 0 << true;
    }

    void setVolatile()
    {
        QFETCH(int, value);
        QFETCH(bool, dirtyAfter);
        CBase b;
        // A new object is dirty; without this step the check below could not tell whether
        // SetVolatile marked it.
        b.SetState(StateLoaded);
        const COleDateTime marker(1000.5);
        b.SetModified(marker);
        b.SetVolatile(value);
        QCOMPARE(b.GetVolatile(), value);
        QCOMPARE(b.IsDirty(), dirtyAfter);
        QCOMPARE(b.GetModified() != marker, dirtyAfter);
    }

    void textAndIdChangeNoState()
    {
        CBase b;
        b.SetState(StateLoaded);
        // Unlike SetVolatile, these two setters store a new value without marking the object
        // dirty.
        b.SetText(u"note"_s);
        b.SetId(12);
        QVERIFY(!b.IsDirty());
        QCOMPARE(b.GetText(), u"note"_s);
        QCOMPARE(b.GetId(), 12);
    }

    void writeXml_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QByteArray>("expected");
        // Dates are written as day numbers with eleven decimals. The modified date appears only
        // for a dirty object.
        QTest::newRow("clean") << false
                               << QByteArray("<holder>\n\t<datecreated>45000.50000000000</datecreated>\n</holder>\n");
        QTest::newRow("dirty") << true
                               << QByteArray("<holder>\n\t<datecreated>45000.50000000000</datecreated>\n"
                                             "\t<datemodified>-2.25000000000</datemodified>\n</holder>\n");
    }

    void writeXml()
    {
        QFETCH(bool, dirty);
        QFETCH(QByteArray, expected);
        Holder h;
        // The state goes first: StateModified stamps the modified date and would replace -2.25 if
        // it came later.
        h.SetState(dirty ? StateModified : StateLoaded);
        h.SetCreated(COleDateTime(45000.5));
        h.SetModified(COleDateTime(-2.25));
        QCOMPARE(WriteHolder(h), expected);
    }

    void readDates_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<double>("created");
        QTest::addColumn<int>("createdStatus");
        QTest::addColumn<double>("modified");
        QTest::newRow("both") << QByteArray("<holder><datecreated>45000.5</datecreated>"
                                            "<datemodified> -2.25</datemodified></holder>")
                              << 45000.5 << int(COleDateTime::valid) << -2.25;
        // Reading stops at the first character that does not fit a number, so "12.5abc" gives
        // 12.5.
        QTest::newRow("leading number") << QByteArray("<holder><datecreated>12.5abc</datecreated></holder>") << 12.5
                                        << int(COleDateTime::valid) << 1000.5;
        // Text without a number gives day 0 with a valid status, not an error.
        QTest::newRow("nothing reads") << QByteArray("<holder><datecreated>abc</datecreated></holder>") << 0.0
                                       << int(COleDateTime::valid) << 1000.5;
        // A number no date can have is kept out of the valid range.
        QTest::newRow("out of range") << QByteArray("<holder><datecreated>1e300</datecreated></holder>") << 1e300
                                      << int(COleDateTime::invalid) << 1000.5;
    }

    void readDates()
    {
        QFETCH(QByteArray, doc);
        Holder h;
        // Planted so that documents without a datemodified element can be seen to leave the date
        // at 1000.5.
        h.SetModified(COleDateTime(1000.5));
        CXmlReader reader(&h);
        QCOMPARE(reader.Parse(doc.constData(), int(doc.size()), true), 0);
        QTEST(h.GetCreated().GetDayNumber(), "created");
        QTEST(int(h.GetCreated().GetStatus()), "createdStatus");
        QTEST(h.GetModified().GetDayNumber(), "modified");
    }

    void classKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("CPatient") << u"CPatient"_s << 3;
        QTest::newRow("CPatientVisit") << u"CPatientVisit"_s << 4;
        QTest::newRow("CCategory") << u"CCategory"_s << 5;
        QTest::newRow("CCode") << u"CCode"_s << 6;
        QTest::newRow("CICDCode") << u"CICDCode"_s << 10;
        QTest::newRow("CFavoriteCPT") << u"CFavoriteCPT"_s << 13;
        QTest::newRow("CEntityRel") << u"CEntityRel"_s << 14;
        // The two directions differ here: "CBase" gives 0, although kind 2 gives the name "CBase"
        // in kindNames_data.
        QTest::newRow("CBase names no kind") << u"CBase"_s << 0;
        QTest::newRow("lower case") << u"ccode"_s << 0;
        QTest::newRow("empty") << QString() << 0;
    }

    void classKinds()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(CBase::KindFromName(name), kind);
        // 0 is the answer for an unknown name, and its own name is "Invalid", so only other kinds
        // can be turned back into the name they came from.
        if (kind != 0) {
            QCOMPARE(CBase::NameFromKind(unsigned(kind)), name);
        }
    }

    void kindNames_data()
    {
        QTest::addColumn<unsigned>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0u << u"Invalid"_s;
        QTest::newRow("1") << 1u << u"Invalid"_s;
        QTest::newRow("2") << 2u << u"CBase"_s;
        QTest::newRow("9") << 9u << u"CEMCode"_s;
        QTest::newRow("12") << 12u << u"CFavoriteICD"_s;
        // 15 is one past CEntityRel at 14, and the next row is the largest 32-bit value, which -1
        // becomes when cast to unsigned. Both must give "Invalid".
        QTest::newRow("15") << 15u << u"Invalid"_s;
        QTest::newRow("huge") << 0xFFFFFFFFu << u"Invalid"_s;
    }

    void kindNames()
    {
        QFETCH(unsigned, kind);
        QFETCH(QString, name);
        // TestBase does not derive from CBase, so this unqualified call reaches a free function,
        // while classKinds checks the static member.
        QCOMPARE(NameFromKind(kind), name);
    }

    void versions()
    {
        QCOMPARE(GetProgramVersion(), u"1,0,2,5"_s);
        QCOMPARE(GetDatabaseVersion(), u"1.0"_s);
    }

    void baseSaveAndRemoveAreNotImplemented()
    {
        CBase b;
        CDataManager manager;
        // Both calls report failure and leave the object as it was created, dirty and not stored.
        QCOMPARE(b.Save(manager), E_NOTIMPL);
        QCOMPARE(b.Remove(manager), E_NOTIMPL);
        QVERIFY(b.IsDirty());
        QVERIFY(!b.IsStored());
    }
};

QTEST_APPLESS_MAIN(TestBase)
#include "tst_base.moc"
