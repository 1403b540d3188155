/*
 * Runs the report commands of the patient list and the charges view and checks the XML file they
 * write, the page made from it and the file's removal. A command writes a report file and hands it
 * to a recording runner in place of the real dialog; the runner keeps the XML, the paths and the
 * HTML, because the file is gone when the command returns. The tests parse the kept XML with
 * libxml2 and search the folder for leftovers. Further tests cover a missing sheet, a missing
 * folder, a full disk and a process ended by a signal. Patients and the reports folder are set up
 * afresh before each test.
 */
#include "datamodel/CodeSet.h"
#include "support/ScopedFileSizeLimit.h"
#include "ui/ViewTestSupport.h"
#include "ui/charges/CodesView.h"
#include "ui/controls/IconButton.h"
#include "ui/patients/PatientListView.h"
#include "ui/reports/ReportFile.h"
#include "ui/reports/ReportTestSupport.h"

#include <QContextMenuEvent>
#include <QRegularExpression>
#include <QtTest>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using Message = CRecordingMessageSink::Message;

namespace {

// What libxml2 reads from a report file: the sheet instruction and the patients' last names.
struct ParsedReport
{
    // Stays false when the text is not well-formed XML; the other fields are then empty.
    bool ok = false;
    QString root;
    // The content of the processing instruction, without its target name; if there were several at
    // the top level, the last would stay.
    QString stylesheet;
    QStringList lastNames;
    // The total over all patients and visits of the report.
    int charges = 0;
};

QString Attribute(xmlNodePtr node, const char* name)
{
    // xmlGetProp returns a copy that the caller must free, so the text is converted before
    // xmlFree. A missing attribute gives null, which turns into a null QString.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

ParsedReport Parse(const QByteArray& xml)
{
    ParsedReport report;
    // The text comes from memory; report.xml is only the name libxml2 uses for it in its messages.
    // XML_PARSE_NONET keeps the parser off the network.
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "report.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr) {
        return report;
    }
    report.ok = true;
    // The sheet instruction stands beside the root element and not inside it, so it is looked for
    // among the document's own children.
    for (xmlNodePtr node = doc->children; node != nullptr; node = node->next) {
        if (node->type == XML_PI_NODE) {
            report.stylesheet = QString::fromUtf8(reinterpret_cast<const char*>(node->content));
        }
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    report.root = QString::fromUtf8(reinterpret_cast<const char*>(root->name));
    for (xmlNodePtr patient = root->children; patient != nullptr; patient = patient->next) {
        // Line breaks and indentation between elements are text nodes and would otherwise be
        // listed as patients without a name.
        if (patient->type != XML_ELEMENT_NODE) {
            continue;
        }
        report.lastNames << Attribute(patient, "lastname");
        // Goes down by depth and does not look at element names: the elements four levels below a
        // patient count as charges. Text nodes on the way have no children, so only the innermost
        // level needs a type check. A patient with two visits holding one and two charges adds 3.
        for (xmlNodePtr visits = patient->children; visits != nullptr; visits = visits->next) {
            for (xmlNodePtr visit = visits->children; visit != nullptr; visit = visit->next) {
                for (xmlNodePtr charges = visit->children; charges != nullptr; charges = charges->next) {
                    for (xmlNodePtr charge = charges->children; charge != nullptr; charge = charge->next) {
                        report.charges += charge->type == XML_ELEMENT_NODE ? 1 : 0;
                    }
                }
            }
        }
    }
    xmlFreeDoc(doc);
    return report;
}

QString Sheet(const char* name)
{
    // Joined without a separator, so the folder constant has to end in one.
    return QString::fromLatin1(kReportsFolder) + QString::fromLatin1(name);
}

// Report files left in the reports folder.
QStringList LeftOver()
{
    // A folder that does not exist gives an empty list as well. The prefix must match the one the
    // report files are named with, or the checks for leftovers would pass without looking at
    // anything; listSummary checks that prefix.
    return QDir(pellix::DevicePath(QString::fromLatin1(kReportsFolder)))
        .entryList({QStringLiteral("pxrpt*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Every row of a data-driven test gets its own bench and runner through init, so run counts and
// messages can be compared exactly.
class TestReportFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        m_runner = std::make_unique<CRecordingReportRunner>();
        // Needed before each test because failures() deletes a sheet and then the whole folder.
        QVERIFY(InstallReportsFolder());
        // Three patients, so that a report on one or two of them can be told from a report on the
        // whole list.
        m_bench->StorePatients({{QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 1,
                                 COleDateTime(1961, 3, 7, 0, 0, 0), QString()},
                                {QStringLiteral("Henry"), QStringLiteral("Baker"), QStringLiteral("100232"), 1,
                                 COleDateTime(1961, 3, 7, 0, 0, 0), QString()},
                                {QStringLiteral("Maria"), QStringLiteral("Castillo"), QStringLiteral("100233"), 1,
                                 COleDateTime(1961, 3, 7, 0, 0, 0), QString()}});
    }
    void cleanup()
    {
        m_runner.reset();
        m_bench.reset();
    }

    // The summary of the list from its tap-and-hold menu: the first selected row's patient, in a file
    // that names the summary sheet by its full path, shown with the logo and gone afterwards whether
    // the dialog was closed with OK or cancelled.
    void listSummary_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("closed") << int(IDOK);
        QTest::newRow("cancelled") << int(IDCANCEL);
    }
    void listSummary()
    {
        QFETCH(int, answer);
        // Set before the command runs, since the runner answers while the report is being shown.
        m_runner->m_answer = answer;
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        CGridListCtrl* grid = view->GetGrid();
        const int baker = RowOf(grid, QStringLiteral("Baker, Henry"));
        const int castillo = RowOf(grid, QStringLiteral("Castillo, Maria"));
        grid->SetItemSelected(baker, true);
        grid->SetItemSelected(castillo, true);
        // The expected patient is worked out from the row numbers, so the test does not depend on
        // the sort order: with Baker in row 1 and Castillo in row 2 it is Baker. Both rows are
        // selected, which shows that the second one is left out.
        const QString first = baker < castillo ? QStringLiteral("Baker") : QStringLiteral("Castillo");
        // The menu's answer must be in place before the event is sent, because the menu is opened
        // and answered while the event is handled.
        m_bench->m_menus.m_answer = ID_SUMMARY_VIEW_HTML;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(100, 120));
        QApplication::sendEvent(grid->viewport(), &event);
        // Delivers what the menu choice queued for the view, so the report has run before the
        // checks.
        QCoreApplication::sendPostedEvents(view);

        QCOMPARE(m_runner->m_runs, 1);
        // What the runner saw while the report was up; the check of the same path further down
        // shows the file gone afterwards.
        QVERIFY(m_runner->m_xmlExisted);
        const ParsedReport report = Parse(m_runner->m_xml);
        QVERIFY(report.ok);
        QCOMPARE(report.root, QStringLiteral("patients"));
        QCOMPARE(report.lastNames, QStringList{first});
        // Compared whole, so quoting, attribute order and the backslashes of the device path all
        // matter.
        QCOMPARE(report.stylesheet,
                 QStringLiteral("type=\"text/xsl\" href=\"\\Program Files\\Pellix\\Reports\\patientsummary.xsl\""));
        QCOMPARE(m_runner->m_xslPath, Sheet(CReportFile::kSummarySheet));
        QVERIFY(m_runner->m_xmlPath.startsWith(QString::fromLatin1(kReportsFolder) + QStringLiteral("pxrpt")));
        QVERIFY(m_runner->m_hasLogo);
        QVERIFY(m_runner->m_html.contains(first + QStringLiteral(",")));
        // Looks for the very file that was shown; the next check also catches any other file with
        // the report prefix.
        QVERIFY(!QFile::exists(pellix::DevicePath(m_runner->m_xmlPath)));
        QVERIFY(LeftOver().isEmpty());
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
    }

    // The charge history of the list: every ticked patient in list order; none ticked is a message and
    // no dialog. The file is gone either way.
    void listChargeHistory_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("none") << QStringList{};
        // In the row with two names, Castillo is ticked before Adams, so a report in the order of
        // ticking could be told from one in list order.
        QTest::newRow("one") << QStringList{QStringLiteral("Castillo, Maria")};
        QTest::newRow("two") << QStringList{QStringLiteral("Castillo, Maria"), QStringLiteral("Adams, Grace")};
    }
    void listChargeHistory()
    {
        QFETCH(QStringList, ticked);
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        CGridListCtrl* grid = view->GetGrid();
        for (const QString& name : ticked) {
            const int row = RowOf(grid, name);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CheckBoxRect(row).center());
        }
        // The expected names are read from the view's own set, in its order, taking the patients
        // whose volatile value is 0. Comparing the count with the number of clicks shows that each
        // click landed and that no unticked patient has that value.
        QStringList expected;
        for (const auto& patient : *view->GetPatientSet()->GetList()) {
            if (patient->GetVolatile() == 0) {
                expected << patient->GetLastName();
            }
        }
        QCOMPARE(expected.size(), ticked.size());
        view->ExecuteCommand(ID_HISTORY_VIEW_HTML);

        if (ticked.isEmpty()) {
            QCOMPARE(m_runner->m_runs, 0);
            QCOMPARE(m_bench->m_sink.Messages(),
                     (QList<Message>{{QStringLiteral("You must use the checkbox to specify which patient(s) to run "
                                                     "the report on."),
                                      QStringLiteral("Info required"), 0x30}}));
        } else {
            QCOMPARE(m_runner->m_runs, 1);
            const ParsedReport report = Parse(m_runner->m_xml);
            QCOMPARE(report.lastNames, expected);
            // The closing quote is part of the search, so the address must end with this sheet
            // name.
            QVERIFY(report.stylesheet.contains(QStringLiteral("\\Reports\\chargesummary.xsl\"")));
            for (const QString& name : expected) {
                QVERIFY(m_runner->m_html.contains(name));
            }
            QVERIFY(m_bench->m_sink.Messages().isEmpty());
        }
        QVERIFY(LeftOver().isEmpty());
    }

    // With no row selected the summary shows nothing at all.
    void noSelection()
    {
        // Differs from the charge history with nothing ticked, which does show a message.
        m_bench->Show(IDD_PATIENTLIST);
        m_bench->Current<CPatientListView>()->ExecuteCommand(ID_SUMMARY_VIEW_HTML);
        QCOMPARE(m_runner->m_runs, 0);
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
    }

    // Without a reports folder no file can be made: the message, and nothing shown. A missing sheet
    // gives an empty page, and the file still goes.
    void failures()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        view->GetGrid()->SetItemSelected(0, true);
        QFile::remove(pellix::DevicePath(Sheet(CReportFile::kSummarySheet)));
        // Must be announced before the command. Qt Test also fails the test if the warning does
        // not come, so this line checks that the missing sheet is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Pellix report: .*patientsummary")));
        view->ExecuteCommand(ID_SUMMARY_VIEW_HTML);
        // The run still takes place, only with an empty page.
        QCOMPARE(m_runner->m_runs, 1);
        QVERIFY(m_runner->m_html.isEmpty());
        QVERIFY(LeftOver().isEmpty());

        QVERIFY(QDir(pellix::DevicePath(QString::fromLatin1(kReportsFolder))).removeRecursively());
        view->ExecuteCommand(ID_SUMMARY_VIEW_HTML);
        // Still 1 from the first half: the second command showed nothing. The single message below
        // likewise shows that the missing sheet alone put none in the sink.
        QCOMPARE(m_runner->m_runs, 1);
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{
                     {QStringLiteral("Unable to create unique filename for report."), QStringLiteral("Error"), 0x30}}));
    }

    // A disk that fills up while the file is written: the reason under the message, no dialog and no
    // file left behind.
    void diskFull()
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* view = m_bench->Current<CPatientListView>();
        view->GetGrid()->SetItemSelected(0, true);
        {
            // The report must be longer than these 200 bytes for the write to fail. The limit ends
            // with the block, so the checks and the test log after it write without it.
            const ScopedFileSizeLimit limit(200);
            QVERIFY(limit.IsOk());
            view->ExecuteCommand(ID_SUMMARY_VIEW_HTML);
        }
        QCOMPARE(m_runner->m_runs, 0);
        QCOMPARE(m_bench->m_sink.Messages(),
                 (QList<Message>{{QStringLiteral("Unable to write the report file.\nThe disk is full."),
                                  QStringLiteral("Error"), 0x30}}));
        QVERIFY(LeftOver().isEmpty());
    }

    // A program ended by SIGTERM while a report is shown takes the report file with it. The child
    // process holds a report open as the dialog would, and is then sent the signal.
    void removedOnSigterm()
    {
        // The pipe carries one byte from child to parent once the report file exists. Without it
        // the signal could arrive before the file was made or the handler installed, and the test
        // would prove nothing.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            // As in the program: the test framework's own handler is not there.
            std::signal(SIGTERM, SIG_DFL);
            // Comes after the reset to the default action; in the other order the reset would
            // throw this handler away.
            pellix::ui::RemoveReportFilesOnSignals();
            CReportFile file(QString::fromLatin1(CReportFile::kSummarySheet));
            const bool begun = file.Begin() && file.End();
            const char state = begun && QFile::exists(file.GetLocalPath()) ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &state, 1);
            // The child must not leave this branch, or it would run the rest of the tests a second
            // time. It also keeps the file object in scope, so its destructor never runs and only
            // the signal can bring about the removal.
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        // A failing check must not leave the child waiting for ever.
        struct Reaper
        {
            // Above 0 while the child still has to be ended and collected. A failing check returns
            // from the test at once, and the destructor then kills and waits for the child;
            // SIGKILL cannot be caught or ignored.
            pid_t pid;
            ~Reaper()
            {
                if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
        } reaper{child};
        char state = 0;
        // Waits for the child's byte. The parent has closed its own write end, so if the child
        // dies early the read returns 0 and the check fails instead of hanging.
        QCOMPARE(::read(ready[0], &state, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(state, 'y');
        // The parent sees the file too, so the empty list at the end is a real change.
        QCOMPARE(LeftOver().size(), 1);
        QCOMPARE(::kill(child, SIGTERM), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The child has been collected and its number may be given to another process, so the
        // reaper must not signal it any more.
        reaper.pid = 0;
        // The child has to die of the signal itself. A handler that removed the file and then
        // called exit would fail here, even with the same number as its exit code.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGTERM);
        QVERIFY(LeftOver().isEmpty());
    }

    // The charges view reports its own patient with the visit's charges, under either sheet, from its
    // tap-and-hold menu; a screenshot of each.
    void chargesView_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("summary") << ID_SUMMARY_VIEW_HTML << QString::fromLatin1(CReportFile::kSummarySheet);
        QTest::newRow("charge history") << ID_HISTORY_VIEW_HTML
                                        << QString::fromLatin1(CReportFile::kChargeHistorySheet);
    }
    void chargesView()
    {
        QFETCH(int, command);
        QFETCH(QString, sheet);
        // Stored before the list is opened, so that the views load the patient with the charge.
        StoreCharge();
        m_bench->Show(IDD_PATIENTLIST);
        CGridListCtrl* grid = m_bench->Current<CPatientListView>()->GetGrid();
        grid->SetItemSelected(RowOf(grid, QStringLiteral("Adams, Grace")), true);
        // The charges view is reached as a user would reach it, with the patient selected and the
        // button pressed. Deliver has to run before the new view is asked for.
        QTest::mouseClick(m_bench->Current<CPatientListView>()->GetButton(CPatientListView::IDC_CHARGES),
                          Qt::LeftButton);
        m_bench->Deliver();
        auto* view = m_bench->Current<CCodesView>();
        QVERIFY(view != nullptr);
        // Has to be set before the command, because the report is opened and closed within it. The
        // picture is named after the sheet: patientsummary.xsl gives
        // report_view134_patientsummary.
        m_runner->m_onShown = [&](CXslReportDialog& dialog) {
            SaveScreenshot(&dialog, QStringLiteral("report_view134_") + QFileInfo(sheet).baseName());
        };
        m_bench->m_menus.m_answer = command;
        view->GetGrid()->SetItemSelected(0, true);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(100, 120));
        QApplication::sendEvent(view->GetGrid()->viewport(), &event);
        QCoreApplication::sendPostedEvents(view);

        QCOMPARE(m_runner->m_runs, 1);
        const ParsedReport report = Parse(m_runner->m_xml);
        QCOMPARE(report.lastNames, QStringList{QStringLiteral("Adams")});
        QCOMPARE(report.charges, 1);
        QCOMPARE(m_runner->m_xslPath, QString::fromLatin1(kReportsFolder) + sheet);
        // Code and description come from the row that StoreCharge puts in the CODE table, so the
        // page shows that the charge was matched with its procedure.
        QVERIFY(m_runner->m_html.contains(QStringLiteral("X1001")));
        QVERIFY(m_runner->m_html.contains(QStringLiteral("Repair of small skin wound")));
        QVERIFY(LeftOver().isEmpty());
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
    }

private:
    // One charge of procedure X1001 on Grace Adams's visit.
    void StoreCharge()
    {
        CRawDatabase raw;
        // The first value, 10, is the id that AddTestCharge is given below; the two must stay the
        // same.
        QVERIFY(raw.Exec("INSERT INTO CODE VALUES (10, -1, -1, 2, 'X1001', 'Repair of small skin wound', 1, "
                         "'2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')"));
        CPatientSet set;
        set.ReloadAll();
        for (const auto& patient : *set.GetList()) {
            if (patient->GetLastName() != QStringLiteral("Adams")) {
                continue;
            }
            // SaveCurrent works on the list's current patient, so Adams is made current first.
            set.GetList()->SetCurrent(patient.get());
            CPatientVisit* visit = patient->GetVisits().GetCurrent();
            AddTestCharge(*visit, 10, -1, {}, COleDateTime(2026, 12, 20, 9, 0, 0));
            // Patient and visit are both marked as modified before the save, since the new charge
            // hangs below the two of them. A result of 0 from SaveCurrent counts as failure.
            patient->SetState(StateModified);
            visit->SetState(StateModified);
            QVERIFY(set.SaveCurrent() != 0);
        }
    }

    std::unique_ptr<CViewTestBench> m_bench;
    // Created after the bench and released before it, in cleanup as well as by the order of
    // declaration.
    std::unique_ptr<CRecordingReportRunner> m_runner;
};

QTEST_MAIN(TestReportFile)
#include "tst_reportfile.moc"
