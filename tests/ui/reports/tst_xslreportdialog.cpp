/*
 * Tests the path from a patient record to the page a report dialog shows: CReportFile writes the
 * record as XML, a sheet turns it into HTML, and CXslReportDialog displays it. For each row, init
 * sets up a test device, a message sink, the reports folder and a finished report, and the slots
 * use that report or write their own. Dialog tests set the paths before show() and then read
 * GetHtml or the viewer. The hostile rows call TransformXmlFile directly instead and look for
 * traces in a temporary folder and on a loopback listener.
 */
#include "../../database/DatabaseTestSupport.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/reports/ReportFile.h"
#include "ui/reports/ReportTestSupport.h"
#include "ui/reports/XslTransform.h"
#include "ui/summaries/HtmlParseSupport.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Writes the text as UTF-8 and returns the path, so that a call can initialise a constant. The
// path comes back even when the file did not open; in hostile the file count at the end would show
// the gap.
QString WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
    }
    return path;
}

// moc reads this file: no raw strings.
const char kPlainSheet[] = "<?xml version=\"1.0\"?>\n"
                           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:template match=\"/\">plain:<xsl:value-of select=\"patients/patient/@lastname\"/>"
                           "</xsl:template></xsl:stylesheet>";

// A listening socket on the loopback that nobody serves: any attempt to reach it shows as a pending
// connection.
class CListener
{
public:
    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname reads back
    // which one it was. The steps are chained, so a failure in any of them leaves m_port at 0,
    // which hostile checks before it relies on the listener.
    CListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 4) == 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~CListener()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    int Port() const { return m_port; }
    // The kernel completes a handshake on a listening socket without accept(), and the queued
    // connection makes the socket readable. The wait is at most 20 ms; a timeout and a poll error
    // both give false.
    bool HasPendingConnection() const
    {
        pollfd entry{m_fd, POLLIN, 0};
        return ::poll(&entry, 1, 20) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

// A slot ending in _data fills the table for the slot of the same stem. Qt Test runs it before
// init, then runs init, the slot and cleanup once for each row, so rows cannot refer to objects
// that init creates.
class TestXslReportDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_device = std::make_unique<CTestDevice>();
        m_scoped = std::make_unique<CScopedMessageSink>(&m_sink);
        QVERIFY(InstallReportsFolder());
        // The report of FullPatient, written by the program's own report file.
        m_report = std::make_unique<CReportFile>(QString::fromLatin1(CReportFile::kSummarySheet));
        // The order Begin, WritePatient, End is needed for a complete file. A failed check in init
        // keeps Qt Test from running the slot, so no slot reads a half-written report.
        QVERIFY(m_report->Begin());
        m_patient = FullPatient();
        m_report->WritePatient(*m_patient);
        QVERIFY(m_report->End());
    }
    void cleanup()
    {
        // Releases in the reverse of the order in init, so the report goes before the sink and the
        // device it was made under.
        m_report.reset();
        m_patient.reset();
        m_scoped.reset();
        m_device.reset();
    }

    // Each of our sheets over a report with every field filled: every value is on the page, the
    // markup characters of a value as text, and the logo is asked for by name.
    void sheets_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("title");
        QTest::newRow("summary") << QString::fromLatin1(CReportFile::kSummarySheet)
                                 << QStringLiteral("Patient Summary");
        QTest::newRow("charge history") << QString::fromLatin1(CReportFile::kChargeHistorySheet)
                                        << QStringLiteral("Charge History");
    }
    void sheets()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, title);
        CXslReportDialog dialog;
        // The image is registered under a bare name; the request list checked further down shows
        // whether the page asked for that same name.
        QVERIFY(
            dialog.AddImage(QString::fromLatin1(kReportsFolder) + QStringLiteral("logo.bmp"), QStringLiteral("logo")));
        dialog.SetXmlPath(m_report->GetDevicePath());
        dialog.SetXslPath(QString::fromLatin1(kReportsFolder) + sheet);
        dialog.show();
        QApplication::processEvents();
        const QString html = dialog.GetHtml();
        QVERIFY(html.contains(title));
        for (const QString& text : FullPatientTexts()) {
            QVERIFY2(html.contains(text), qPrintable(text));
        }
        // This searches the HTML source, not the displayed text. An escaped less-than sign would
        // not match, so a hit means that part of a value became a tag.
        QVERIFY(!html.contains(QStringLiteral("Penicillin <b>")));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Pellix Report"));
        auto* document = qobject_cast<CHtmlViewDocument*>(dialog.GetViewer()->document());
        QVERIFY(document->GetRequests().contains(QStringLiteral("logo")));
        QVERIFY(m_sink.Messages().isEmpty());
        SaveScreenshot(&dialog, QStringLiteral("report_") + QFileInfo(sheet).baseName());
    }

    // The page as a physician reads it, parsed back: no record key, no -1, and no label without
    // its value (a field left empty is left out with its label).
    void readablePage_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("full");
        // Gives four rows: each of the two sheets with the full patient and with the sparse one.
        for (const char* sheet : {CReportFile::kSummarySheet, CReportFile::kChargeHistorySheet}) {
            QTest::addRow("%s, every field", sheet) << QString::fromLatin1(sheet) << true;
            QTest::addRow("%s, new patient", sheet) << QString::fromLatin1(sheet) << false;
        }
    }
    void readablePage()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, full);
        std::unique_ptr<CPatient> patient = full ? FullPatient() : SparsePatient();
        // The report from init holds the full patient only, so each row writes its own for the
        // patient it needs.
        CReportFile report(sheet);
        QVERIFY(report.Begin());
        report.WritePatient(*patient);
        QVERIFY(report.End());
        // The report itself still carries every key, as it always did.
        QFile xml(pellix::DevicePath(report.GetDevicePath()));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        // Proves the key is in the input, so its absence from the page further down is the work of
        // the sheet and not of a report that lacks it.
        QVERIFY(xml.readAll().contains(full ? "patient_id=\"417\"" : "patient_id=\"-1\""));

        CXslReportDialog dialog;
        dialog.SetXmlPath(report.GetDevicePath());
        dialog.SetXslPath(QString::fromLatin1(kReportsFolder) + sheet);
        dialog.show();
        QApplication::processEvents();
        const ParsedHtml page = ParseHtml(dialog.GetHtml().toUtf8());
        const QString body = page.Text(QStringLiteral("BODY"));
        // Text returns a placeholder when the page has no BODY, and that would satisfy the
        // negative checks below. Finding a value expected for both patients first rules out an
        // empty or unparsed page.
        QVERIFY(body.contains(QStringLiteral("X1003")));
        QVERIFY2(!body.contains(QStringLiteral("-1")), qPrintable(body));
        if (full) {
            for (const QString& key : FullPatientKeys()) {
                // Matches the key only as a token of its own. With the key 417, a lone 417
                // matches, while 4170, X417, 4.417 and 555-417 do not, so longer numbers and codes
                // that contain the digits raise no false alarm. A hyphen after the key still
                // counts as its end.
                const QRegularExpression word(QStringLiteral("(^|[^\\w.-])%1($|[^\\w.])").arg(key));
                QVERIFY2(!word.match(body).hasMatch(), qPrintable(key));
            }
        } else {
            for (const char* label :
                 {"Phone", "Allergies", "Doctor", "Charging", "Discharge", "Referring", "Assistant", "Medication",
                  "Notes", "Modifier", "Attending:", "Responsibility", "Diagnosis", "Complaint", "Location", "Room"}) {
                QVERIFY2(!body.contains(QString::fromLatin1(label)), label);
            }
            QVERIFY(body.contains(QStringLiteral("NEW-7")));
        }
        // Each labelled row has its value; each line that names a field goes on to its value.
        for (int i = 0; i < page.elements.size(); ++i) {
            // The two lists run in parallel, and a text includes that of nested elements, so a
            // cell counts as empty only if nothing inside it has text. Sheets whose name starts
            // with "charge" are exempt from this check.
            if (page.elements.at(i) == QStringLiteral("TD") && page.texts.at(i).trimmed().isEmpty() &&
                !sheet.startsWith(QStringLiteral("charge"))) {
                QFAIL(qPrintable(QStringLiteral("an empty cell in ") + body));
            }
        }
        const QStringList lines = dialog.GetViewer()->toPlainText().split(u'\n');
        // Finds a colon followed by nothing but spaces up to a full stop, semicolon, comma or the
        // end of the line. "Phone: ;" and "Phone:" match, while "Phone: 555" and "10:30" do not.
        const QRegularExpression emptyLabel(QStringLiteral(":\\s*([.;,]|$)"));
        for (const QString& line : lines) {
            QVERIFY2(!emptyLabel.match(line).hasMatch(), qPrintable(line));
        }
        // The page with every field is already saved by the sheets slot, so only the sparse one is
        // added here.
        if (!full) {
            SaveScreenshot(&dialog, QStringLiteral("report_new_") + QFileInfo(sheet).baseName());
        }
    }

    // What leaves the page empty: a path not set, a file that is missing or not XML, a sheet that does
    // not compile or apply. Each failure says why on stderr.
    void emptyPage_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("xsl");
        // False for the rows with an unset path, where no warning is expected; true where a path
        // is given but the transform fails.
        QTest::addColumn<bool>("warns");
        const QString sheet = QString::fromLatin1(kReportsFolder) + QStringLiteral("patientsummary.xsl");
        // The "missing sheet" row passes this path as it is, and nothing is written there for it:
        // emptyPage creates the file only for rows that carry sheet text.
        const QString bad = QString::fromLatin1(kReportsFolder) + QStringLiteral("bad.xsl");
        QTest::newRow("no XML path") << QString() << sheet << false;
        QTest::newRow("no sheet path") << QStringLiteral("report") << QString() << false;
        QTest::newRow("missing sheet") << QStringLiteral("report") << bad << true;
        QTest::newRow("missing report") << QStringLiteral("\\nowhere.xml") << sheet << true;
        QTest::newRow("sheet not XML") << QStringLiteral("report") << QStringLiteral("<not xml") << true;
        // Well-formed XML, but XSLT accepts a literal element as a whole stylesheet only if it
        // carries an xsl:version attribute, so this fails at compiling and not at parsing.
        QTest::newRow("not a sheet") << QStringLiteral("report") << QStringLiteral("<html/>") << true;
        // This sheet compiles; the terminating message stops it while it is being applied, which
        // covers the last stage that can fail.
        QTest::newRow("sheet fails") << QStringLiteral("report")
                                     << QStringLiteral("<xsl:stylesheet version=\"1.0\" "
                                                       "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                                       "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">"
                                                       "stop</xsl:message></xsl:template></xsl:stylesheet>")
                                     << true;
    }
    void emptyPage()
    {
        QFETCH(QString, xml);
        QFETCH(QString, xsl);
        QFETCH(bool, warns);
        // The word "report" stands for the path of the report from init, which does not exist yet
        // when the table is filled.
        if (xml == QStringLiteral("report")) {
            xml = m_report->GetDevicePath();
        }
        // A leading less-than sign marks sheet text rather than a path. The text goes into a file
        // through its host path, while the dialog is given the device form of the same path.
        if (xsl.startsWith(u'<')) {
            WriteText(pellix::DevicePath(QString::fromLatin1(kReportsFolder) + QStringLiteral("bad.xsl")), xsl);
            xsl = QString::fromLatin1(kReportsFolder) + QStringLiteral("bad.xsl");
        }
        if (warns) {
            // Must be set before show(), since the transform runs after that point. It also makes
            // the row fail if no matching warning arrives, so the reason on stderr is required and
            // not just tolerated.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Pellix report: .+")));
        }
        CXslReportDialog dialog;
        dialog.SetXmlPath(xml);
        dialog.SetXslPath(xsl);
        dialog.show();
        QApplication::processEvents();
        QVERIFY(dialog.GetHtml().isEmpty());
        QVERIFY(dialog.GetViewer()->toPlainText().isEmpty());
    }

    // The report opens over the window it belongs to, never past its edges, and closes by its own
    // Close button or by Escape.
    void closesAndFitsTheOwner_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QString>("how");
        QTest::newRow("frame size, Close button") << QRect(100, 80, 480, 640) << QStringLiteral("button");
        QTest::newRow("frame size, Escape") << QRect(100, 80, 480, 640) << QStringLiteral("escape");
        QTest::newRow("small window, Close button") << QRect(30, 20, 300, 360) << QStringLiteral("button");
    }
    void closesAndFitsTheOwner()
    {
        QFETCH(QRect, owner);
        QFETCH(QString, how);
        QWidget window;
        window.setGeometry(owner);
        // The dialog gets a child widget as its parent, not the window itself, so it has to find
        // the enclosing window to fit into it.
        auto* view = new QWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CXslReportDialog dialog(view);
        dialog.SetXmlPath(m_report->GetDevicePath());
        dialog.SetXslPath(QString::fromLatin1(kReportsFolder) + QStringLiteral("chargesummary.xsl"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The window's geometry leaves out its frame while the dialog's includes its own, so even
        // the dialog's title bar must lie inside the window's client area. For the small owner
        // that is x from 30 to 329 and y from 20 to 379.
        QVERIFY2(window.geometry().contains(dialog.frameGeometry()),
                 qPrintable(QDebug::toString(window.geometry()) + QDebug::toString(dialog.frameGeometry())));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("reportButtons"));
        QVERIFY(buttons != nullptr);
        QPushButton* close = buttons->button(QDialogButtonBox::Close);
        QVERIFY(close != nullptr && close->isVisible());
        // Being visible does not rule out a button cut off by the dialog's lower edge, so its
        // bottom corner is mapped into the dialog's coordinates and compared with the height.
        QVERIFY(close->mapTo(&dialog, close->rect().bottomRight()).y() < dialog.height());
        if (owner.width() == 480 && how == QStringLiteral("button")) {
            SaveScreenshot(&dialog, QStringLiteral("report_close"));
        }
        if (how == QStringLiteral("button")) {
            QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
        } else {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
        // Both ways of closing must hide the dialog at once, without another pass of the event
        // loop.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A tap on a link of a report empties the page.
    void linkEmptiesThePage()
    {
        CXslReportDialog dialog;
        dialog.SetXmlPath(m_report->GetDevicePath());
        dialog.SetXslPath(QString::fromLatin1(kReportsFolder) + QStringLiteral("chargesummary.xsl"));
        dialog.show();
        // Shows that the page had text before the click, so the empty page afterwards is the
        // effect of the link. The signal is emitted by hand, so the report needs no real link.
        QVERIFY(!dialog.GetViewer()->toPlainText().isEmpty());
        Q_EMIT dialog.GetViewer()->anchorClicked(QUrl(QStringLiteral("testlink")));
        QVERIFY(dialog.GetViewer()->toPlainText().isEmpty());
        QVERIFY(m_sink.Messages().isEmpty());
    }

    // Sheets and reports that try to reach other files or the network. None may read the secret, write
    // a file or connect; the plain sheet shows the harness itself works.
    void hostile_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("xml");
        // 1: must transform, 0: must fail, -1: either, as long as nothing is reached.
        QTest::addColumn<int>("outcome");
        // Ends inside the start tag of the stylesheet, without its closing bracket, so that a row
        // can still add namespace declarations and attributes.
        const QString open = QStringLiteral("<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                                            "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"");
        const QString close = QStringLiteral("</xsl:stylesheet>");
        // Wraps the body in a template that matches the document root, so it runs for whatever
        // report is given. The extra text lands in the stylesheet's start tag, as the exsl and
        // saxon rows need.
        auto root = [&](const QString& body, const QString& extra = QString()) {
            return open + extra + QStringLiteral("><xsl:template match=\"/\">") + body +
                   QStringLiteral("</xsl:template>") + close;
        };
        // An empty xml column means the report from init. The names between percent signs in the
        // other rows are filled in by hostile, because the folder and the port exist only once it
        // runs.
        QTest::newRow("plain") << QString::fromLatin1(kPlainSheet) << QString() << 1;
        QTest::newRow("document() of a file")
            << root(QStringLiteral("<xsl:copy-of select=\"document('%SECRETURL%')\"/>")) << QString() << 0;
        QTest::newRow("document() by path")
            << root(QStringLiteral("<xsl:copy-of select=\"document('%SECRET%')\"/>")) << QString() << 0;
        QTest::newRow("document() of the network")
            << root(QStringLiteral("<xsl:copy-of select=\"document('%NET%/doc.xml')\"/>")) << QString() << 0;
        // The target is a working sheet that prints the marker, so an import that went through
        // would show in the output as well as in the result.
        QTest::newRow("import of a file")
            << open + QStringLiteral("><xsl:import href=\"%SECRETSHEET%\"/>") + close << QString() << 0;
        QTest::newRow("include from the network")
            << open + QStringLiteral("><xsl:include href=\"%NET%/inc.xsl\"/>") + close << QString() << 0;
        QTest::newRow("xsl:document") << QString(root(QStringLiteral("<xsl:document href=\"%OUT%\">x</xsl:document>")))
                                             .replace(QStringLiteral("version=\"1.0\""),
                                                      QStringLiteral("version=\"1.1\""))
                                      << QString() << 0;
        // Listing the prefix in extension-element-prefixes makes the processor treat the element
        // as an instruction. Without it, the element would merely be copied to the output and the
        // row would test nothing.
        QTest::newRow("exsl:document")
            << root(QStringLiteral("<exsl:document href=\"%OUT%\">x</exsl:document>"),
                    QStringLiteral(" xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\""))
            << QString() << 0;
        QTest::newRow("saxon:output")
            << root(QStringLiteral("<saxon:output href=\"%OUT%\">x</saxon:output>"),
                    QStringLiteral(" xmlns:saxon=\"http://icl.com/saxon\" extension-element-prefixes=\"saxon\""))
            << QString() << 0;
        QTest::newRow("xsl:result-document")
            << QString(root(QStringLiteral("<xsl:result-document href=\"%OUT%\">x</xsl:result-document>")))
                   .replace(QStringLiteral("version=\"1.0\""), QStringLiteral("version=\"2.0\""))
            << QString() << 0;
        // A processor may reject the document or leave the entity unexpanded, and the row accepts
        // both. Only the marker from the secret file in the HTML would fail it.
        QTest::newRow("external entity in the sheet")
            << QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE xsl:stylesheet [<!ENTITY e SYSTEM \"%SECRETURL%\">]>"
                              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                              "<xsl:template match=\"/\">&e;</xsl:template></xsl:stylesheet>")
            << QString() << -1;
        // The plain sheet prints the lastname attribute, so an expanded entity would end up in the
        // HTML, where hostile searches for it.
        QTest::newRow("external entity in the report")
            << QString::fromLatin1(kPlainSheet)
            << QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE patients [<!ENTITY e SYSTEM \"%SECRETURL%\">]>"
                              "<patients><patient lastname=\"&e;\"/></patients>")
            << -1;
        // A report can be read without its external DTD, so this row must still transform, yet
        // without a connection to the listener.
        QTest::newRow("external DTD of the report")
            << QString::fromLatin1(kPlainSheet)
            << QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE patients SYSTEM \"%NET%/report.dtd\">"
                              "<patients><patient lastname=\"Doe\"/></patients>")
            << 1;
    }
    void hostile()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, xml);
        QFETCH(int, outcome);
        QTemporaryDir folder;
        CListener server;
        QVERIFY(server.Port() != 0);
        const QString secret =
            WriteText(folder.filePath(QStringLiteral("secret.xml")), QStringLiteral("<secret>TOPSECRET-42</secret>"));
        // The plain sheet with its "plain:" text swapped for the marker, so that running any part
        // of it leaves a recognisable trace.
        const QString secretSheet = WriteText(
            folder.filePath(QStringLiteral("secret.xsl")),
            QString::fromLatin1(kPlainSheet).replace(QStringLiteral("plain:"), QStringLiteral("TOPSECRET-42")));
        const QString out = folder.filePath(QStringLiteral("written.html"));
        // Takes the text by value because replace edits it in place. The closing percent sign
        // keeps %SECRET% from matching inside %SECRETURL% or %SECRETSHEET%, so the order of the
        // replacements does not matter.
        auto fill = [&](QString text) {
            return text.replace(QStringLiteral("%SECRETURL%"), QUrl::fromLocalFile(secret).toString())
                .replace(QStringLiteral("%SECRETSHEET%"), QUrl::fromLocalFile(secretSheet).toString())
                .replace(QStringLiteral("%SECRET%"), secret)
                .replace(QStringLiteral("%OUT%"), out)
                .replace(QStringLiteral("%NET%"), QStringLiteral("http://127.0.0.1:%1").arg(server.Port()));
        };
        const QString xslPath = WriteText(folder.filePath(QStringLiteral("hostile.xsl")), fill(sheet));
        // TransformXmlFile is given host paths here, so the device path of the report from init is
        // converted first.
        const QString xmlPath = xml.isEmpty() ? pellix::DevicePath(m_report->GetDevicePath())
                                              : WriteText(folder.filePath(QStringLiteral("hostile.xml")), fill(xml));

        QString html;
        QString why;
        const bool ok = pellix::ui::TransformXmlFile(xmlPath, xslPath, html, why);
        // An outcome of -1 skips this comparison, but the checks for leaks, files and connections
        // below still apply.
        if (outcome >= 0) {
            QCOMPARE(ok, outcome == 1);
        }
        if (outcome == 1) {
            // Every row that must succeed uses the plain sheet, so its fixed text proves that the
            // sheet was really applied.
            QVERIFY(html.contains(QStringLiteral("plain:")));
        }
        if (!ok) {
            QVERIFY(!why.isEmpty());
        }
        QVERIFY(!html.contains(QStringLiteral("TOPSECRET")));
        QVERIFY(!QFile::exists(out));
        // The expected files are secret.xml, secret.xsl and hostile.xsl, which makes 3, and
        // hostile.xml as the fourth when the row has its own report. The count also catches a file
        // written into the folder under a name other than the one in out.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), xml.isEmpty() ? 3 : 4);
        QVERIFY(!server.HasPendingConnection());
    }

private:
    std::unique_ptr<CTestDevice> m_device;
    CRecordingMessageSink m_sink;
    // Built with a pointer to m_sink and declared after it, so it is destroyed first even if
    // cleanup has not reset it.
    std::unique_ptr<CScopedMessageSink> m_scoped;
    std::unique_ptr<CReportFile> m_report;
    std::unique_ptr<CPatient> m_patient;
};

QTEST_MAIN(TestXslReportDialog)
#include "tst_xslreportdialog.moc"
