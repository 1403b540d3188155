/*
 * Checks how the patient list and the visit list own their items, track a current one and write
 * themselves as XML. The same five operations run on both list types through one template, which
 * reduces each run to a small outcome that a data table predicts. Separate tests cover the point
 * where the two lists differ, lookups outside the valid range, and the exact text produced for an
 * empty and a filled patient list.
 */
#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "datamodel/PatientListXml.h"
#include "datamodel/PatientVisitList.h"
#include "datamodel/XmlWriter.h"

#include <QBuffer>
#include <QLocale>
#include <QTest>

namespace {

enum Operation
{
    DeleteAll,
    RemoveCurrent,
    RemoveOther,
    RemoveAtCurrent,
    SetNull,
};

struct Outcome
{
    // The defaults suit operations that remove nothing: removedRightItem stays true for DeleteAll
    // and SetNull, so the caller can check it on each row.
    bool keptCurrent = false;
    bool removedRightItem = true;
    int count = -1;
};

// Runs one operation on a list of three items whose second is current.
template <typename List, typename Item> Outcome Run(Operation operation)
{
    Outcome outcome;
    List list;
    // The list owns the items; these raw pointers serve only to identify them.
    Item* items[3];
    for (Item*& item : items) {
        item = list.AddTail(std::make_unique<Item>());
    }
    list.SetCurrent(items[1]);
    switch (operation) {
    case DeleteAll:
        list.DeleteAll();
        break;
    case RemoveCurrent:
        // Remove hands back ownership, and the temporary pointer lives until the end of this
        // statement. The item is therefore destroyed only after its address has been compared.
        outcome.removedRightItem = list.Remove(items[1]).get() == items[1];
        break;
    case RemoveOther:
        outcome.removedRightItem = list.Remove(items[2]).get() == items[2];
        break;
    case RemoveAtCurrent:
        outcome.removedRightItem = list.RemoveAt(1).get() == items[1];
        break;
    case SetNull:
        list.SetCurrent(nullptr);
        break;
    }
    outcome.count = list.GetCount();
    // After a removal items[1] may point to a destroyed item, so it is only compared here and must
    // not be dereferenced.
    outcome.keptCurrent = list.GetCurrent() == items[1];
    return outcome;
}

} // namespace

class TestPatientList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the default locale so that text formatted with it does not vary with the settings of
    // the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void newLists()
    {
        CPatientList patients;
        QVERIFY(patients.GetCurrent() == nullptr);
        QVERIFY(patients.IsEmpty());
        QCOMPARE(QByteArray(patients.GetTag().GetName()), "patients");
        CPatientVisitList visits;
        QVERIFY(visits.GetCurrent() == nullptr);
        // A null item is refused: AddTail returns null and the list stays empty.
        QVERIFY(visits.AddTail(nullptr) == nullptr);
        QVERIFY(visits.IsEmpty());
    }

    void currentItem_data()
    {
        QTest::addColumn<bool>("patients");
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("keeps");
        QTest::addColumn<int>("count");
        for (const bool patients : {true, false}) {
            const QByteArray list = patients ? "patients: " : "visits: ";
            QTest::newRow(list + "DeleteAll") << patients << int(DeleteAll) << false << 0;
            QTest::newRow(list + "Remove current") << patients << int(RemoveCurrent) << false << 2;
            QTest::newRow(list + "RemoveAt current") << patients << int(RemoveAtCurrent) << false << 2;
            QTest::newRow(list + "Remove another") << patients << int(RemoveOther) << true << 2;
            QTest::newRow(list + "SetCurrent null") << patients << int(SetNull) << false << 3;
        }
    }

    void currentItem()
    {
        QFETCH(bool, patients);
        QFETCH(int, operation);
        QFETCH(bool, keeps);
        QFETCH(int, count);
        const Outcome outcome = patients ? Run<CPatientList, CPatient>(Operation(operation))
                                         : Run<CPatientVisitList, CPatientVisit>(Operation(operation));
        QVERIFY(outcome.removedRightItem);
        QCOMPARE(outcome.keptCurrent, keeps);
        QCOMPARE(outcome.count, count);
    }

    // The patient list forgets its current patient on DeleteAll even when it is not one of its own;
    // the visit list clears only a current visit it deletes.
    void deleteAllWithForeignCurrent()
    {
        // Declared before the list, so it outlives it. SetCurrent accepts it without making it a
        // member.
        CPatient outside;
        CPatientList patients;
        patients.AddTail(std::make_unique<CPatient>());
        patients.SetCurrent(&outside);
        patients.DeleteAll();
        QVERIFY(patients.GetCurrent() == nullptr);

        CPatientVisit outsideVisit;
        CPatientVisitList visits;
        visits.AddTail(std::make_unique<CPatientVisit>());
        visits.SetCurrent(&outsideVisit);
        visits.DeleteAll();
        QCOMPARE(visits.GetCurrent(), &outsideVisit);
        QVERIFY(visits.IsEmpty());
    }

    void findAndGetAt()
    {
        CPatientList patients;
        CPatient* first = patients.AddTail(std::make_unique<CPatient>());
        CPatient* second = patients.Add(std::make_unique<CPatient>());
        // Add appends just as AddTail does here, so the second patient is found at the zero-based
        // index 1.
        QCOMPARE(patients.Find(second), 1);
        QCOMPARE(patients.GetAt(0), first);
        // With two patients the valid indexes are 0 and 1; one past the end and a negative index
        // both give null.
        QVERIFY(patients.GetAt(2) == nullptr);
        QVERIFY(patients.GetAt(-1) == nullptr);
        CPatient outside;
        QCOMPARE(patients.Find(&outside), -1);
        QVERIFY(patients.Remove(&outside) == nullptr);
        QCOMPARE(patients.GetCount(), 2);
    }

    void writeXml_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("expected");
        // A default patient, with attributes in alphabetical order and one tab per nesting level.
        // The visits element is written even when it has no children.
        const QByteArray patient = "\t<patient account=\"\" allergies=\"\" charging_physician=\"\" checked=\"0\" "
                                   "dob=\"1/1/50\" doctor=\"\" firstname=\"\" gender=\"1\" lastname=\"\" "
                                   "patient_id=\"-1\" pcpid=\"-1\" phone=\"\" pmsh=\"\" unique_visit_id=\"-1\">\n"
                                   "\t\t<visits>\n\t\t</visits>\n\t</patient>\n";
        QTest::newRow("empty") << 0 << QByteArray("<patients>\n</patients>\n");
        QTest::newRow("two patients") << 2 << "<patients>\n" + patient + patient + "</patients>\n";
    }

    void writeXml()
    {
        QFETCH(int, count);
        QFETCH(QByteArray, expected);
        CPatientList list;
        for (int i = 0; i < count; ++i) {
            list.AddTail(std::make_unique<CPatient>());
        }
        QBuffer buffer;
        // A QBuffer has to be open before anything can be written to it.
        buffer.open(QIODevice::WriteOnly);
        CXmlWriter writer(&buffer);
        XmlAttributeMap attributes;
        list.WriteXml(writer, attributes);
        QCOMPARE(buffer.data(), expected);
    }
};

QTEST_GUILESS_MAIN(TestPatientList)
#include "tst_patientlist.moc"
