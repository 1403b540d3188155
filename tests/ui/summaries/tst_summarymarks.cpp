/*
 * Puts one patient with several days of charges into a new bench for each data row, opens one of
 * the summaries on that patient, and then looks at two things: the modified flags in memory and
 * the LASTMODIFIED stamps in the database. The views are opened through the frame's view switch,
 * the dialog is built directly on the same patient list. Both flags are forced to saved just
 * before opening, so a mark found afterwards comes from the summary.
 */
#include "SummaryTestSupport.h"

#include "datamodel/PatientList.h"
#include "ui/patients/PatientListView.h"
#include "ui/summaries/HtmlView.h"
#include "ui/summaries/PatientSummaryDialog.h"
#include "ui/summaries/PatientSummaryTextView.h"

#include <QtTest>

// The one rule of the three summaries: each marks the patient it shows, and the visit whose charges
// it reads, modified, as every screen marks what it shows; none of them writes anything.

class TestSummaryMarks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        StoreSummaryCodes();
        StoreSummaryPatient(*m_bench,
                            {QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0,
                             COleDateTime(1961, 3, 7, 0, 0, 0), QStringLiteral("4B")},
                            SeveralDays());
    }
    // Destroys the old bench before the next init(). Without this, the assignment there would
    // construct the new bench while the old one still existed.
    void cleanup() { m_bench.reset(); }

    void viewingMarksTheShownPatient_data()
    {
        QTest::addColumn<int>("summary"); // 1029, 1030, or 339 (the dialog)
        QTest::addColumn<bool>("visitMarked");
        QTest::newRow("HTML charge summary") << int(IDD_HTMLVIEW) << true;
        QTest::newRow("plain-text summary") << int(IDD_SUMMARYTEXT) << true;
        QTest::newRow("patient summary dialog") << 339 << false;
    }

    void viewingMarksTheShownPatient()
    {
        QFETCH(int, summary);
        QFETCH(bool, visitMarked);
        const CRawDatabase raw;
        // UNION ALL keeps equal stamps as separate rows, where a plain UNION would merge them and
        // could hide a change.
        const QStringList before = raw.Rows("SELECT LASTMODIFIED FROM Patient UNION ALL SELECT LASTMODIFIED FROM "
                                            "CHARGEHDR");

        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        auto* list = m_bench->Current<CPatientListView>();
        QVERIFY(list != nullptr);
        CPatientList* patients = list->GetPatientSet()->GetList();
        QCOMPARE(patients->GetCount(), 1);
        CPatient* patient = patients->GetAt(0);
        patients->SetCurrent(patient);
        CPatientVisit* visit = patient->GetVisits().GetCurrent();
        QVERIFY(visit != nullptr);
        // Clean, as just after a save.
        patient->SetState(StateSaved);
        visit->SetState(StateSaved);

        if (summary == 339) {
            CPatientSummaryDialog dialog;
            dialog.SetPatientList(patients);
            dialog.show();
            QVERIFY(!dialog.GetPage().isEmpty());
        } else {
            // The map is taken from the patient list's view. The patient and visit pointers are
            // read again after the switch, so their objects have to outlive that view.
            frame.SendSwitchView(summary, frame.GetCurrentView()->GetDataSetMap());
            m_bench->Deliver();
            QVERIFY(frame.GetCurrentView() != nullptr && frame.GetCurrentView()->GetTemplateId() == summary);
        }
        QVERIFY(patient->IsDirty());
        QCOMPARE(visit->IsDirty() != 0, visitMarked);
        QCOMPARE(raw.Rows("SELECT LASTMODIFIED FROM Patient UNION ALL SELECT LASTMODIFIED FROM CHARGEHDR"), before);
    }

private:
    std::unique_ptr<CViewTestBench> m_bench;
};

QTEST_MAIN(TestSummaryMarks)
#include "tst_summarymarks.moc"
