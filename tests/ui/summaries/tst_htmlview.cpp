#include "support/ScopedFileSizeLimit.h"
#include "ui/controls/CommandBar.h"
#include "ui/patients/PatientListView.h"
#include "ui/reports/ViewerScrollStyle.h"
#include "ui/summaries/HTMLReport.h"
#include "ui/summaries/HtmlParseSupport.h"
#include "ui/summaries/HtmlView.h"
#include "ui/summaries/SummaryTestSupport.h"

#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

#include <optional>

using Message = CRecordingMessageSink::Message;

class TestHtmlView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        StoreSummaryCodes();
    }
    void cleanup() { m_bench.reset(); }

    // Hostile names and code texts stay text: the page has the same elements as for a plain name,
    // and the parsed texts are what was typed.
    void escaping_data() { AddHostileNameRows(); }
    void escaping()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        CRawDatabase raw;
        QVERIFY(raw.Exec("INSERT INTO CODE VALUES (14, -1, -1, 2, '<TD>x&y</TD>', 'evil', 1, "
                         "'2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')"));
        CTestPatientSpec patient{first, last, QStringLiteral("1"), 1, COleDateTime(1961, 3, 7, 0, 0, 0), QString()};
        StoreSummaryPatient(*m_bench, patient, {{3, 14, -3, {50, 51}}, {4, 11, -1, {}}});
        CHtmlView* view = Open();
        QVERIFY(view != nullptr);
        const ParsedHtml page = ParseHtml(view->GetPage().toUtf8());
        // The headings, the first charge with its two diagnoses, the second charge.
        QCOMPARE(page.elements.count(u"TD"_qs), 4 + 6 + 4);
        QCOMPARE(page.elements.count(u"TABLE"_qs), 3);
        QCOMPARE(page.elements.count(u"B"_qs), 1);
        QVERIFY(!page.elements.contains(u"SCRIPT"_qs));
        QCOMPARE(page.Text(u"TITLE"_qs), QStringLiteral("Patient Charge Summary"));
        QCOMPARE(page.Text(u"B"_qs), QStringLiteral("Charge Summary: ") + ShownText(first) + u' ' + ShownText(last));
        // Row 2 of the outer table: the hostile code, its modifier, both diagnoses, the day.
        QCOMPARE(page.Text(u"TD"_qs, 4), QStringLiteral("<TD>x&y</TD>"));
        QCOMPARE(page.Text(u"TD"_qs, 5), QStringLiteral("25"));
        QCOMPARE(page.Text(u"TD"_qs, 7), QStringLiteral("Y01.1"));
        QCOMPARE(page.Text(u"TD"_qs, 8), QStringLiteral("Y01.2"));
        QCOMPARE(page.Text(u"TD"_qs, 9), QStringLiteral("12/3/2026"));
        QCOMPARE(page.Text(u"TD"_qs, 11), QStringLiteral("None"));
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
        if (QTest::currentDataTag() == QByteArray("markup")) {
            SaveFrameScreenshot(m_bench->m_frame.get(), QStringLiteral("view1029-htmlsummary"));
        }
    }

    // The page's fixed lines: a visit without charges has only the heading row; gender 0 is female.
    void emptyVisit()
    {
        StoreSummaryPatient(*m_bench, {u"Ann"_qs, u"Bell"_qs, u"2"_qs, 0, COleDateTime(1970, 1, 2, 0, 0, 0), {}}, {});
        CHtmlView* view = Open();
        QVERIFY(view != nullptr);
        QCOMPARE(view->GetPage(),
                 QStringLiteral("<HTML><TITLE>Patient Charge Summary</TITLE><BODY><B>Charge Summary: Ann Bell</B><BR>"
                                "Date Created: 11/30/2026<BR>Medical ID: Unknown<BR>Gender: Female<BR>"
                                "DOA: 12/1/2026<BR>DOB: 1/2/1970<BR>Number of charges: 0"
                                "<TABLE WIDTH=\"100%\" BORDER=\"1\" CELLPADDING=\"1\" CELLSPACING=\"1\">"
                                "<TR><TD>CPT</TD><TD>MOD</TD><TD>ICD</TD><TD>Date</TD></TR></TABLE></BODY></HTML>"));
        QVERIFY(view->GetExportMenu() && !view->GetExportMenu()->isEnabled());
        QVERIFY(m_bench->m_frame->GetCommandBar()->FindToolbarAction(CHtmlView::ID_BACK));
        // The page viewers' scroll bars, whose handle reads as the handle.
        QCOMPARE(view->findChild<QTextBrowser*>()->verticalScrollBar()->style(),
                 static_cast<QStyle*>(CViewerScrollStyle::Instance()));
    }

    // A diagnosis the database does not hold is reported once and adds no row.
    void unknownDiagnosis()
    {
        StoreSummaryPatient(*m_bench, {u"Ann"_qs, u"Bell"_qs, u"2"_qs, 1, COleDateTime(1970, 1, 2, 0, 0, 0), {}},
                            {{3, 10, -1, {50, 99}}});
        CHtmlView* view = Open();
        QVERIFY(view != nullptr);
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{{QStringLiteral("ICD Code not found"), QStringLiteral("Pellix"), MB_OK}}));
        QVERIFY(view->GetPage().contains(u"<TABLE WIDTH=\"100%\" BORDER=\"0\"><TR><TD>Y01.1</TD></TR></TABLE>"_qs));
    }

    // Save as...: two bytes per character, UTF-16LE without a byte-order mark, read back whole; a
    // folder that does not exist and a disk that fills up are reported with the reason, write
    // nothing and leave an older file whole.
    void save_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("sizeLimit");   // 0: no limit
        QTest::addColumn<QString>("message"); // empty: written
        QTest::newRow("saved") << QStringLiteral("page.html") << 0 << QString();
        QTest::newRow("replaces an older file") << QStringLiteral("old.html") << 0 << QString();
        QTest::newRow("no such folder") << QStringLiteral("missing/page.html") << 0
                                        << QStringLiteral(
                                               "Unable to open destination file.\nThe folder does not exist.");
        QTest::newRow("disk full, older file kept")
            << QStringLiteral("old.html") << 300
            << QStringLiteral("Unable to write to destination file.\nThe disk is full.");
    }
    void save()
    {
        QFETCH(QString, target);
        QFETCH(int, sizeLimit);
        QFETCH(QString, message);
        StoreSummaryPatient(*m_bench, {u"Zoë"_qs, u"東京"_qs, u"3"_qs, 1, COleDateTime(1970, 1, 2, 0, 0, 0), {}},
                            SeveralDays());
        CScriptedSaveFileDialog dialog;
        dialog.m_path = m_bench->m_device.Root() + u'/' + target;
        const QByteArray old(7000, 'o');
        {
            QFile file(m_bench->m_device.Root() + QStringLiteral("/old.html"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        CHtmlView* view = Open();
        QVERIFY(view != nullptr);
        {
            std::optional<ScopedFileSizeLimit> limit;
            if (sizeLimit > 0) {
                limit.emplace(sizeLimit);
                QVERIFY(limit->IsOk());
            }
            QVERIFY(view->ExecuteCommand(CSummaryFormView::ID_FILE_SAVE_AS));
        }
        QCOMPARE(dialog.m_request.defaultSuffix, QStringLiteral("html"));
        QCOMPARE(dialog.m_request.filter, QStringLiteral("HTML Files(*.html)"));
        if (message.isEmpty()) {
            const QByteArray bytes = ReadFileBytes(dialog.m_path);
            QCOMPARE(bytes.size(), view->GetPage().size() * 2);
            QVERIFY(bytes.startsWith(QByteArray("<\0H\0", 4)));
            QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2),
                     view->GetPage());
            QVERIFY(m_bench->m_sink.Messages().isEmpty());
        } else {
            if (target == QStringLiteral("old.html")) {
                QCOMPARE(ReadFileBytes(dialog.m_path), old);
            } else {
                QVERIFY(!QFile::exists(dialog.m_path));
            }
            QCOMPARE(m_bench->m_sink.Messages(),
                     (QList<Message>{{message, QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION}}));
        }
        QCOMPARE(QDir(m_bench->m_device.Root()).entryList({QStringLiteral("*.new-*")}, QDir::Files), QStringList());
    }

    // The report view the program carries unused: one "Go back" button that does nothing.
    void unwiredReport()
    {
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        CHTMLReport report;
        report.OnInitialUpdate();
        report.SetupCommandBar(*frame.GetCommandBar());
        QAction* back = frame.GetCommandBar()->FindToolbarAction(CHTMLReport::ID_GO_BACK);
        QVERIFY(back != nullptr);
        QVERIFY(frame.GetCommandBar()->Menus().isEmpty());
        QVERIFY(!report.ExecuteCommand(CHTMLReport::ID_GO_BACK));
        report.resize(240, 300);
        SaveScreenshot(&report, QStringLiteral("view1029-htmlreport"));
        QVERIFY(report.PeekDataSetMap() && report.PeekDataSetMap()->GetCount() == 2);
    }

private:
    // The list with the first patient selected, then the view the frame maps to 1029.
    CHtmlView* Open()
    {
        CMainFrame& frame = m_bench->Show(IDD_PATIENTLIST);
        auto* list = m_bench->Current<CPatientListView>();
        list->GetGrid()->SetItemSelected(list->GetGrid()->GetItemCount() - 1, true);
        list->ExecuteCommand(ID_HISTORY_VIEW_TEXT);
        m_bench->Deliver();
        frame.SendSwitchView(IDD_HTMLVIEW, frame.GetCurrentView()->GetDataSetMap());
        m_bench->Deliver();
        return m_bench->Current<CHtmlView>();
    }

    std::unique_ptr<CViewTestBench> m_bench;
};

QTEST_MAIN(TestHtmlView)
#include "tst_htmlview.moc"
