/*
 * Builds a short HTML page about the current patient, shows it in a read-only browser and copies
 * it to the clipboard. The first show runs OnInitDialog, which keeps both the whole page and the
 * fragment inside its body. Copying starts from that fragment, because each HTML clipboard form
 * wraps it in a frame of its own. The list has to be set before the first show, or the page stays
 * blank.
 */
#include "ui/summaries/PatientSummaryDialog.h"

#include "datamodel/Patient.h"
#include "datamodel/PatientList.h"
#include "platform/MessageSink.h"
#include "ui/reports/ViewerScrollStyle.h"
#include "ui/summaries/SummaryText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

using namespace pellix::summary;

namespace {

// Each offset has a fixed field of eight zeros, so filling one in moves no byte and the offsets
// already measured stay right.
constexpr char kCfHeader[] = "Version:0.9\r\nStartHTML:00000000\r\nEndHTML:00000000\r\nStartFragment:00000000\r\n"
                             "EndFragment:00000000\r\n<html><body>\r\n<!--StartFragment -->\r\n";
constexpr char kCfTail[] = "<!--EndFragment-->\r\n</body>\r\n</html>";
const QString kPageHead = QStringLiteral("<HTML><TITLE>Patient Charge Summary</TITLE><BODY><P>");
const QString kPageTail = QStringLiteral("</BODY></HTML>");

// Writes the offset as eight decimal digits after its label.
void FillOffset(QByteArray& text, const char* label, qsizetype offset)
{
    // The first match is the one in the header, even if the fragment holds the same label further
    // on. An offset of 97 is written as 00000097.
    const qsizetype at = text.indexOf(label) + qstrlen(label);
    text.replace(at, 8, QByteArray::number(offset).rightJustified(8, '0'));
}

QString PageBody(const CPatient& patient)
{
    // Both names go into one arg() call: a "%2" inside the first name stays text and is not
    // replaced by the last name.
    QString body = QStringLiteral("<B>Charge Summary: %1 %2</B>><BR>")
                       .arg(HtmlEscaped(patient.GetFirstName()), HtmlEscaped(patient.GetLastName()));
    body += QStringLiteral("Date Created: %1<BR>").arg(DateText(patient.GetCreated()));
    body += QStringLiteral("Medical ID: Unknown<BR>");
    body += patient.GetGender() != 0 ? QStringLiteral("Gender: Male<BR>") : QStringLiteral("Gender: Female<BR>");
    return body;
}

} // namespace

// Qt on Windows maps a MIME type of this form to the native clipboard format named in its value.
const char* const CPatientSummaryDialog::kHtmlFormatMime = "application/x-qt-windows-mime;value=\"HTML Format\"";

CPatientSummaryDialog::CPatientSummaryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("patientSummaryDialog"));
    setWindowTitle(QStringLiteral("Patient Summary"));
    m_html = new QTextBrowser(this);
    m_html->setObjectName(QStringLiteral("ctl%1").arg(IDC_HTML));
    // A click on a link must not replace the summary with another page.
    m_html->setOpenLinks(false);
    m_html->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CViewerScrollStyle::Apply(m_html);
    // This policy turns the browser's own context menu into a signal, answered below with a
    // message.
    m_html->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_html, &QWidget::customContextMenuRequested, this,
            [] { pellix::ShowMessage(QStringLiteral("Tap n hold"), QStringLiteral("Pellix"), MB_OK); });
    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    copy->setData(ID_EDIT_COPY);
    connect(copy, &QAction::triggered, this, &CPatientSummaryDialog::OnCopy);
    // No menu or toolbar holds the action, so the dialog itself must carry it for the shortcut to
    // exist.
    addAction(copy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_html);
    // 148 x 159 dialog units.
    resize(296, 318);
}

void CPatientSummaryDialog::showEvent(QShowEvent* event)
{
    // A dialog can be shown again after it was hidden; the flag keeps the page from the first
    // time.
    if (!m_initialised) {
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CPatientSummaryDialog::OnInitDialog()
{
    m_initialised = true;
    m_html->setFocus();
    // Emptied before the patient is looked up, so that without a list or a current patient no
    // earlier page or fragment remains.
    m_html->clear();
    m_page.clear();
    m_fragment.clear();
    CPatient* patient = m_list != nullptr ? m_list->GetCurrent() : nullptr;
    if (patient == nullptr) {
        return;
    }
    // Like every screen, the summary marks the patient it shows modified; it stores nothing.
    patient->SetState(StateModified);
    m_fragment = PageBody(*patient);
    m_page = kPageHead + m_fragment + kPageTail;
    m_html->setHtml(m_page);
}

// Gives the same page as OnInitDialog without a dialog, and leaves the patient's state alone.
QString CPatientSummaryDialog::BuildPage(const CPatient& patient)
{
    return kPageHead + PageBody(patient) + kPageTail;
}

QByteArray CPatientSummaryDialog::BuildCfHtml(const QByteArray& fragment)
{
    QByteArray text(kCfHeader);
    // Two bytes back from the header's end, at the line break after the start marker. The header
    // is 134 bytes long, so this is 132; a fragment of 10 bytes then ends at 134 + 10 + 2 = 146.
    const qsizetype startFragment = text.size() - 2;
    text += fragment;
    text += "\r\n";
    const qsizetype endFragment = text.size();
    text += kCfTail;
    FillOffset(text, "StartHTML:", text.indexOf("<html>"));
    // Measured before the NUL is added, so the NUL lies outside the HTML: 146 plus the 36 bytes of
    // the tail gives 182.
    FillOffset(text, "EndHTML:", text.size());
    FillOffset(text, "StartFragment:", startFragment);
    FillOffset(text, "EndFragment:", endFragment);
    text += '\0';
    return text;
}

void CPatientSummaryDialog::CopyHtmlToClipboard(const QString& fragment)
{
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr) {
        return;
    }
    // The offsets count bytes, not characters, so the conversion comes first: an "é" is one
    // character but two bytes.
    const QByteArray utf8 = fragment.toUtf8();
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kHtmlFormatMime), BuildCfHtml(utf8));
    data->setHtml(QStringLiteral("<html><body>") + fragment + QStringLiteral("</body></html>"));
    // Parsing the HTML drops the tags, turns breaks into new lines and resolves the escaped
    // characters.
    data->setText(QTextDocumentFragment::fromHtml(fragment).toPlainText());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    clipboard->setMimeData(data);
}

void CPatientSummaryDialog::OnCopy()
{
    // The page shown, not a fixed sample: what the user sees is what is copied.
    CopyHtmlToClipboard(m_fragment);
}
