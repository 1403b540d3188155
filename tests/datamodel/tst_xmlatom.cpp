/*
 * Tests the interning of XML names: equal names get the same slot number, so atoms can be compared
 * without comparing text. The table of names is shared by the whole process and keeps a name after
 * its atom is gone, so names used in one test stay known to the tests after it.
 */
#include "datamodel/XmlAtom.h"

#include <QTest>

class TestXmlAtom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void equalNamesShareASlot()
    {
        QByteArray first("visit_id");
        QByteArray second("visit_id");
        const CXmlAtom a(first);
        const CXmlAtom b(second);
        // Two separate buffers, so the equal slots must come from the content, not from the
        // address.
        QVERIFY(first.constData() != second.constData());
        QCOMPARE(a.GetSlot(), b.GetSlot());
        QVERIFY(a == b);
        QCOMPARE(CXmlAtom::Lookup("visit_id"), a.GetSlot());
    }

    void differentNamesDiffer()
    {
        const CXmlAtom a("charge_id");
        const CXmlAtom b("charge_ID");
        QVERIFY(a.GetSlot() != b.GetSlot());
        QVERIFY(!(a == b));
    }

    // No test here may create an atom of this name, or the lookup would find it.
    void neverInternedLooksUpToMinusOne() { QCOMPARE(CXmlAtom::Lookup("no-such-name-anywhere"), -1); }

    void emptyNameIsKeptApart()
    {
        const CXmlAtom empty("");
        const CXmlAtom defaulted;
        QCOMPARE(empty.GetSlot(), CXmlAtom::kEmptySlot);
        QCOMPARE(defaulted.GetSlot(), CXmlAtom::kEmptySlot);
        // The empty name has a slot but is not found by lookup, so it cannot match by accident.
        QCOMPARE(CXmlAtom::Lookup(""), -1);
        QCOMPARE(QByteArray(empty.GetName()), QByteArray());
    }

    void nameOutlivesItsArgument()
    {
        int slot;
        {
            QByteArray temporary("transient_name");
            const CXmlAtom atom(temporary);
            slot = atom.GetSlot();
            // Overwrites the caller's bytes; an atom that merely pointed to them would now read as
            // a row of x.
            temporary.fill('x');
            QCOMPARE(QByteArray(atom.GetName()), QByteArray("transient_name"));
        }
        QCOMPARE(CXmlAtom::Lookup("transient_name"), slot);
    }

    void bytesAboveAsciiAreNames()
    {
        const CXmlAtom a("\xC3\xA9l\xC3\xA9ment");
        QVERIFY(a.GetSlot() > 0);
        QCOMPARE(CXmlAtom::Lookup("\xC3\xA9l\xC3\xA9ment"), a.GetSlot());
    }

    // The table of the original held 512 names and looped for ever when full.
    void tableGrowsPastFiveHundredTwelve()
    {
        std::vector<int> slots;
        for (int i = 0; i < 2000; ++i) {
            const CXmlAtom atom(QByteArray("grow_") + QByteArray::number(i));
            slots.push_back(atom.GetSlot());
        }
        // Sorting puts equal slots side by side, so adjacent_find() finding none proves 2000
        // distinct slots.
        std::sort(slots.begin(), slots.end());
        QVERIFY(std::adjacent_find(slots.begin(), slots.end()) == slots.end());
        QVERIFY(slots.front() > CXmlAtom::kEmptySlot);
        QCOMPARE(CXmlAtom::Lookup("grow_1999"), CXmlAtom("grow_1999").GetSlot());
    }
};

QTEST_APPLESS_MAIN(TestXmlAtom)
#include "tst_xmlatom.moc"
