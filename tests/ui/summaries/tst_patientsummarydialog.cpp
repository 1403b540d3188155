#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/reports/ViewerScrollStyle.h"
#include "ui/summaries/HtmlParseSupport.h"
#include "ui/summaries/PatientSummaryDialog.h"
#include <QScrollBar>
#include <QTextBrowser>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

namespace {

// The eight-digit number after the label in the CF_HTML header; -1 when it is not eight digits.
qsizetype Offset(const QByteArray& data, const char* label)
{
    const qsizetype at = data.indexOf(label);
    if (at < 0) {
        return -1;
    }
    const QByteArray digits = data.mid(at + qstrlen(label), 8);
    bool ok = false;
    const qsizetype value = digits.toLongLong(&ok);
    return ok && data.at(at + qstrlen(label) + 8) == '\r' ? value : -1;
}

} // namespace

class TestPatientSummaryDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scoped = std::make_unique<CScopedMessageSink>(&m_sink); }
    void cleanup() { m_scoped.reset(); }

    // The header page of hostile names parses back to the typed names with nothing added to the
    // markup, the doubled '>' of the name line kept as text.
    void page_data() { AddHostileNameRows(); }
    void page()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        CPatientList list;
        auto patient = std::make_unique<CPatient>();
        patient->SetFirstName(first);
        patient->SetLastName(last);
        patient->SetGender(0);
        patient->SetCreated(COleDateTime(2026, 11, 30, 8, 0, 0));
        list.SetCurrent(list.Add(std::move(patient)));

        CPatientSummaryDialog dialog;
        dialog.SetPatientList(&list);
        dialog.show();
        const ParsedHtml page = ParseHtml(dialog.GetPage().toUtf8());
        QCOMPARE(page.elements, (QStringList{"HTML", "HEAD", "TITLE", "BODY", "P", "B", "BR", "BR", "BR", "BR"}));
        QCOMPARE(page.Text(u"B"_qs), QStringLiteral("Charge Summary: ") + ShownText(first) + u' ' + ShownText(last));
        QCOMPARE(page.Text(u"P"_qs), page.Text(u"B"_qs) + QStringLiteral(">Date Created: 11/30/2026"
                                                                         "Medical ID: Unknown"
                                                                         "Gender: Female"));
        // The page viewers' scroll bars, whose handle reads as the handle.
        QCOMPARE(dialog.findChild<QTextBrowser*>()->verticalScrollBar()->style(),
                 static_cast<QStyle*>(CViewerScrollStyle::Instance()));
        if (QTest::currentDataTag() == QByteArray("markup")) {
            SaveScreenshot(&dialog, QStringLiteral("dlg339-patientsummary"));
        }

        // Copy puts the shown page on the clipboard in the three forms.
        dialog.OnCopy();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        const QByteArray cf = data->data(QString::fromLatin1(CPatientSummaryDialog::kHtmlFormatMime));
        QVERIFY(cf.contains(dialog.GetPage().mid(52, 40).toUtf8()));
        QCOMPARE(ParseHtml(data->html().toUtf8()).Text(u"B"_qs), page.Text(u"B"_qs));
        QVERIFY(data->text().startsWith(u"Charge Summary: "_qs));
    }

    // The offsets, read back: each is eight digits and points where it says, for fragments of every
    // kind, multi-byte UTF-8 and texts that look like the header's own included.
    void cfHtml_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::newRow("empty") << QString();
        QTest::newRow("fixed sample") << QStringLiteral("<h1>test</h1>");
        QTest::newRow("multi-byte") << QStringLiteral("<b>Zoë 東京 😀</b>");
        QTest::newRow("header look-alikes") << QStringLiteral("<html>StartHTML:99999999<!--EndFragment-->");
        QTest::newRow("long") << QString(20000, u'x');
    }
    void cfHtml()
    {
        QFETCH(QString, fragment);
        const QByteArray utf8 = fragment.toUtf8();
        const QByteArray data = CPatientSummaryDialog::BuildCfHtml(utf8);
        QVERIFY(data.endsWith('\0'));
        const QByteArray text = data.chopped(1);
        QVERIFY(text.startsWith("Version:0.9\r\nStartHTML:"));
        const qsizetype startHtml = Offset(text, "StartHTML:");
        const qsizetype endHtml = Offset(text, "EndHTML:");
        const qsizetype startFragment = Offset(text, "StartFragment:");
        const qsizetype endFragment = Offset(text, "EndFragment:");
        QCOMPARE(startHtml, 97);
        QCOMPARE(text.mid(startHtml, 6), QByteArray("<html>"));
        QCOMPARE(endHtml, text.size());
        QCOMPARE(text.mid(startFragment - 21, 21), QByteArray("<!--StartFragment -->"));
        QCOMPARE(text.mid(endFragment, 18), QByteArray("<!--EndFragment-->"));
        QCOMPARE(endFragment - startFragment, utf8.size() + 4);
        QCOMPARE(text.mid(startFragment + 2, utf8.size()), utf8);
        QVERIFY(text.endsWith("<!--EndFragment-->\r\n</body>\r\n</html>"));
    }

private:
    CRecordingMessageSink m_sink;
    std::unique_ptr<CScopedMessageSink> m_scoped;
};

QTEST_MAIN(TestPatientSummaryDialog)
#include "tst_patientsummarydialog.moc"
