/*
 * Tests the plain-text charge summary from the patient list to the saved file. A test stores one
 * patient with a visit, opens the list, picks "as text" from the context menu and then checks the
 * text, the toolbar or the result of Save as. The bench is built anew for each data row and holds
 * the frame, the scripted menu answers, the recorded messages and the device folder that files are
 * saved to. The patient has to be stored before the list is opened, since the list row is what
 * leads to the summary.
 */
#include "platform/CodePage.h"
#include "support/FileMode.h"
#include "support/ScopedFileSizeLimit.h"
#include "ui/controls/CommandBar.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/patients/PatientListView.h"
#include "ui/summaries/PatientSummaryTextView.h"
#include "ui/summaries/SummaryTestSupport.h"

#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest>

#include <optional>

using Message = CRecordingMessageSink::Message;

namespace {

// The patient most tests share; it is const, so a test that needs another name or gender changes a
// copy. The birth date is the 3/7/1961 of the expected text.
const CTestPatientSpec kGrace{QStringLiteral("Grace"),           QStringLiteral("Adams"), QStringLiteral("100231"), 0,
                              COleDateTime(1961, 3, 7, 0, 0, 0), QStringLiteral("4B")};

} // namespace

class TestPatientSummaryTextView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<CViewTestBench>();
        StoreSummaryCodes();
    }
    void cleanup() { m_bench.reset(); }

    // "as text" in the patient list's report menu opens the summary of the selected patient's visit;
    // the text is the fixture byte for byte, and the toolbar button leads back to the list.
    void openedFromPatientList()
    {
        StoreSummaryPatient(*m_bench, kGrace, SeveralDays());
        CPatientSummaryTextView* view = OpenFromList(0);
        QVERIFY(view != nullptr);
        // Compared as code page bytes, so a changed line end or tab fails as well as a changed
        // word.
        QCOMPARE(pellix::ToCodePage(view->GetSummaryText()),
                 ReadFileBytes(QStringLiteral(PELLIX_FIXTURES_DIR "/summaries/charge_summary.txt")));
        auto* edit = view->findChild<QPlainTextEdit*>(QStringLiteral("ctl1032"));
        QVERIFY(edit && edit->isReadOnly());
        // QPlainTextEdit hands its text back with single newlines, so the CR LF pairs are folded
        // before comparing.
        QCOMPARE(edit->toPlainText(), QString(view->GetSummaryText()).replace(QStringLiteral("\r\n"), u"\n"_qs));
        CCommandBar* bar = m_bench->m_frame->GetCommandBar();
        QVERIFY(bar->FindToolbarAction(CPatientSummaryTextView::ID_BACK));
        QVERIFY(view->GetExportMenu() && view->GetExportMenu()->isEnabled());
        SaveFrameScreenshot(m_bench->m_frame.get(), QStringLiteral("patient_summary_text"));

        bar->FindToolbarAction(CPatientSummaryTextView::ID_BACK)->trigger();
        m_bench->Deliver();
        QVERIFY(m_bench->Current<CPatientListView>() != nullptr);
        QVERIFY(m_bench->m_sink.Messages().isEmpty());
    }

    // Other visits: the text of every case, up to its last line.
    void text_data()
    {
        QTest::addColumn<QList<SummaryChargeSpec>>("charges");
        QTest::addColumn<int>("male");
        QTest::addColumn<QString>("tail");
        // This tail starts further up than the others, at the gender line, to pin the fixed lines
        // and to show that nothing follows the heading row.
        QTest::newRow("no charges ends with the heading")
            << QList<SummaryChargeSpec>{} << 1
            << QStringLiteral("Gender: Male\r\nDOA: 12/1/2026\r\nDOB: 3/7/1961\r\nNumber of charges: 0\r\n"
                              "CPT\tMOD\tICD\tDate\r\n");
        // Code 11 is X1002, and diagnoses 50 and 51 are Y01.1 and Y01.2. The charge row leaves its
        // ICD column empty and each diagnosis gets a row of its own; after the table come the
        // procedure's description, a blank line and the descriptions of the diagnoses.
        QTest::newRow("no modifier, two diagnoses")
            << QList<SummaryChargeSpec>{{9, 11, -1, {50, 51}}} << 0
            << QStringLiteral("CPT\tMOD\tICD\tDate\r\nX1002\tNone\t\t12/9/2026\r\n\t\tY01.1\r\n\t\tY01.2\r\n"
                              "X1002(None)-Drainage of skin abscess \r\n\r\nY01.1-Open wound of the hand\r\n"
                              "Y01.2-Skin abscess\r\n");
        // No code has the id -77, so the modifier must read like the -1 of a charge without one.
        // With no diagnoses the text ends at the blank line.
        QTest::newRow("unknown modifier reads None")
            << QList<SummaryChargeSpec>{{9, 10, -77, {}}} << 0
            << QStringLiteral("X1001\tNone\t\t12/9/2026\r\nX1001(None)-Repair of small skin wound \r\n\r\n");
    }
    void text()
    {
        QFETCH(QList<SummaryChargeSpec>, charges);
        QFETCH(int, male);
        QFETCH(QString, tail);
        CTestPatientSpec patient = kGrace;
        patient.male = male;
        StoreSummaryPatient(*m_bench, patient, charges);
        CPatientSummaryTextView* view = OpenFromList(0);
        QVERIFY(view != nullptr);
        // Only the end is compared, so a row need not repeat the lines above its own case; a
        // failure prints the whole text.
        QVERIFY2(view->GetSummaryText().endsWith(tail), qPrintable(view->GetSummaryText()));
    }

    // Save as...: the text in the wire code page ('?' for what it cannot hold), no terminator, read
    // back whole; Cancel writes nothing and says nothing; a folder that does not exist is reported.
    void save_data()
    {
        QTest::addColumn<QString>("target"); // relative to the device root; empty cancels
        QTest::addColumn<bool>("written");
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<int>("sizeLimit"); // a disk that fills up after this many bytes of a file; 0 none
        QTest::newRow("saved") << QStringLiteral("summary.txt") << true << QList<Message>{} << 0;
        QTest::newRow("replaces an older file") << QStringLiteral("old.txt") << true << QList<Message>{} << 0;
        QTest::newRow("cancelled") << QString() << false << QList<Message>{} << 0;
        QTest::newRow("no such folder") << QStringLiteral("missing/summary.txt") << false
                                        << QList<Message>{{QStringLiteral("Unable to open destination file.\n"
                                                                          "The folder does not exist."),
                                                           QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION}}
                                        << 0;
        // The text is far below a write buffer: the short write must not hide in a late flush.
        QTest::newRow("disk full, older file kept")
            << QStringLiteral("old.txt") << false
            << QList<Message>{{QStringLiteral("Unable to write to destination file.\nThe disk is full."),
                               QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION}}
            << 200;
        // Unlike the row above there is no older file to keep, so the failed save must leave no
        // file at all under the chosen name.
        QTest::newRow("disk full, new file")
            << QStringLiteral("summary.txt") << false
            << QList<Message>{{QStringLiteral("Unable to write to destination file.\nThe disk is full."),
                               QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION}}
            << 200;
    }
    void save()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        QFETCH(QList<Message>, messages);
        QFETCH(int, sizeLimit);
        CTestPatientSpec patient = kGrace;
        // One letter on each side of the code page: it holds ë but not Ł.
        patient.first = QStringLiteral("Zoë Łucja");
        StoreSummaryPatient(*m_bench, patient, SeveralDays());
        CScriptedSaveFileDialog dialog;
        // An empty target must stay an empty path, which the scripted dialog takes as Cancel;
        // joined to the root it would name the folder.
        const QString path = target.isEmpty() ? QString() : m_bench->m_device.Root() + u'/' + target;
        dialog.m_path = path;
        QFile old(m_bench->m_device.Root() + QStringLiteral("/old.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the summary, so bytes of the old file left behind after a replacement would
        // show in the comparison.
        old.write(QByteArray(5000, 'x'));
        old.close();
        // This is mode 0640, chosen to differ from the 0600 of a new file, so that the check below
        // can tell kept permissions from fresh ones.
        QVERIFY(QFile::setPermissions(old.fileName(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

        CPatientSummaryTextView* view = OpenFromList(0);
        QVERIFY(view != nullptr);
        {
            // The limit covers the save command alone: the patient and the old file are stored
            // before it, and it ends with this block, before the files are read back. Rows with 0
            // never create one.
            std::optional<ScopedFileSizeLimit> limit;
            if (sizeLimit > 0) {
                limit.emplace(sizeLimit);
                QVERIFY(limit->IsOk());
            }
            QVERIFY(view->ExecuteCommand(CSummaryFormView::ID_FILE_SAVE_AS));
        }
        QCOMPARE(dialog.m_asked, 1);
        QCOMPARE(dialog.m_request.title, QStringLiteral("Save File As"));
        QCOMPARE(dialog.m_request.defaultSuffix, QStringLiteral("txt"));
        QCOMPARE(dialog.m_request.filter, QStringLiteral("Text Files(*.txt)"));
        // Last name, underscore, first name; the Ł survives here because only the file's content
        // goes through the code page.
        QCOMPARE(dialog.m_request.fileName, QStringLiteral("Adams_Zoë Łucja"));
        QCOMPARE(m_bench->m_sink.Messages(), messages);
        if (written) {
            const QByteArray bytes = ReadFileBytes(path);
            QCOMPARE(bytes, pellix::ToCodePage(view->GetSummaryText()));
            // One byte for each character, so neither a terminator nor a multi-byte encoding can
            // have slipped in.
            QCOMPARE(bytes.size(), view->GetSummaryText().size());
            // The ë is the single byte EB and the Ł has become '?'. The space ends the hex escape,
            // which would otherwise swallow following hex digits.
            QVERIFY(bytes.contains("Charge Summary: Zo\xEB ?ucja Adams\r\n"));
            // Patient data: a new file is for its owner only; a replaced one keeps its permissions.
            if (target == QStringLiteral("summary.txt")) {
                QCOMPARE(FileMode(path), 0600);
            } else {
                QCOMPARE(FileMode(path), 0640);
            }
        } else if (target == QStringLiteral("old.txt")) {
            QCOMPARE(ReadFileBytes(path), QByteArray(5000, 'x'));
        } else if (!path.isEmpty()) {
            // Covers the missing folder and the full disk with a new file; a cancelled save has no
            // path to look at.
            QVERIFY(!QFile::exists(path));
        }
        // Nothing is left beside the file.
        QCOMPARE(QDir(m_bench->m_device.Root()).entryList({QStringLiteral("*.new-*")}, QDir::Files), QStringList());
    }

    // A name cannot lead the offered file name into another folder.
    void suggestedFileName()
    {
        CPatient patient;
        patient.SetFirstName(QStringLiteral("a/b"));
        patient.SetLastName(QStringLiteral("..\\x"));
        // Both kinds of slash become underscores: "..\x" gives ".._x" and "a/b" gives "a_b". The
        // dots may stay, since without a separator they are only part of a name.
        QCOMPARE(CPatientSummaryTextView::SuggestedFileName(patient), QStringLiteral(".._x_a_b"));
    }

private:
    // The patient list, the row selected, "as text" chosen from its report menu.
    CPatientSummaryTextView* OpenFromList(int row)
    {
        m_bench->Show(IDD_PATIENTLIST);
        auto* list = m_bench->Current<CPatientListView>();
        if (list == nullptr) {
            return nullptr;
        }
        list->GetGrid()->SetItemSelected(row, true);
        // Set before the event is sent, because the menu is asked for its answer while the event
        // is being handled.
        m_bench->m_menus.m_answer = ID_HISTORY_VIEW_TEXT;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(100, 120));
        QApplication::sendEvent(list->GetGrid()->viewport(), &event);
        // Events posted to the list are delivered first, then the bench's own, so that the new
        // view is current when it is fetched below.
        QCoreApplication::sendPostedEvents(list);
        m_bench->Deliver();
        return m_bench->Current<CPatientSummaryTextView>();
    }

    std::unique_ptr<CViewTestBench> m_bench;
};

QTEST_MAIN(TestPatientSummaryTextView)
#include "tst_patientsummarytextview.moc"
