/*
 * Shows the current patient's charge summary as an HTML page put together in code, and can save
 * that page to a file. OnInitialUpdate rebuilds the page through BuildPage and keeps the text in
 * m_page, which goes to the browser. OnSaveAs encodes m_page and not the browser's contents, so
 * the saved file holds the markup exactly as it was built.
 */
#include "ui/summaries/HtmlView.h"

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/Code.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "platform/MessageSink.h"
#include "ui/kit/Commands.h"
#include "ui/kit/WaitCursor.h"
#include "ui/reports/ViewerScrollStyle.h"
#include "ui/summaries/SaveFileDialog.h"
#include "ui/summaries/SummaryText.h"

#include <QTextBrowser>
#include <QVBoxLayout>

using namespace pellix::summary;

CHtmlView::CHtmlView(QWidget* parent) : CSummaryFormView(IDD_HTMLVIEW, ID_BACK, parent)
{
    setObjectName(QStringLiteral("htmlView"));
    setWindowTitle(QStringLiteral("Pellix Report"));
    m_html = new QTextBrowser(this);
    m_html->setObjectName(QStringLiteral("ctl%1").arg(IDC_HTML));
    // The page is shown, never followed: a link in the data opens nothing.
    m_html->setOpenLinks(false);
    m_html->setOpenExternalLinks(false);
    // A bar that is always present keeps the text width the same for short and long pages.
    m_html->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CViewerScrollStyle::Apply(m_html);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_html);
}

void CHtmlView::OnInitialUpdate()
{
    CWaitCursor wait;
    CSummaryFormView::OnInitialUpdate();
    // Cleared first, so that without a patient or a code set both the view and a later save get an
    // empty page and not the previous patient's.
    m_page.clear();
    m_html->setFocus();
    m_html->clear();
    if (CPatient* patient = CurrentPatient(); patient != nullptr && CodeSet() != nullptr) {
        MarkShownModified();
        m_page = BuildPage(*patient, CurrentVisit(), *CodeSet());
    }
    m_html->setHtml(m_page);
}

// The visit may be null: the DOA is then blank, the count is 0 and the table has its heading row
// alone. Texts from the data are escaped because the page is joined as plain markup; a name with
// "<" in it would otherwise start a tag.
QString CHtmlView::BuildPage(const CPatient& patient, CPatientVisit* visit, CCodeSet& codes)
{
    QString page = QStringLiteral("<HTML><TITLE>Patient Charge Summary</TITLE><BODY>");
    // Both names go into one arg call, which fills the places in a single pass. With chained
    // calls, a first name containing "%2" would be taken for a place to fill.
    page += QStringLiteral("<B>Charge Summary: %1 %2</B><BR>")
                .arg(HtmlEscaped(patient.GetFirstName()), HtmlEscaped(patient.GetLastName()));
    page += QStringLiteral("Date Created: %1<BR>").arg(DateText(patient.GetCreated()));
    page += QStringLiteral("Medical ID: Unknown<BR>");
    // Zero is shown as female and any other value as male.
    page += patient.GetGender() != 0 ? QStringLiteral("Gender: Male<BR>") : QStringLiteral("Gender: Female<BR>");
    page += QStringLiteral("DOA: %1<BR>").arg(visit != nullptr ? DateText(visit->GetDoa()) : QString());
    page += QStringLiteral("DOB: %1<BR>").arg(DateText(patient.GetDob()));
    page += QStringLiteral("Number of charges: %1").arg(visit != nullptr ? visit->GetCharges().GetCount() : 0);
    page += QStringLiteral("<TABLE WIDTH=\"100%\" BORDER=\"1\" CELLPADDING=\"1\" CELLSPACING=\"1\">");
    page += QStringLiteral("<TR><TD>CPT</TD><TD>MOD</TD><TD>ICD</TD><TD>Date</TD></TR>");
    if (visit != nullptr) {
        // Must come before the loop, which reads the texts of the charges' code objects.
        ResolveVisitCodes(codes, *visit);
        for (const auto& charge : visit->GetCharges()) {
            // A nested table keeps all the diagnoses of one charge inside a single cell of its
            // row.
            QString diagnoses = QStringLiteral("<TABLE WIDTH=\"100%\" BORDER=\"0\">");
            for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
                const CCharge::CodePtr icd = charge->GetIcdCode(slot);
                if (!icd) {
                    // An empty slot is skipped and does not end the loop, so a code in a later
                    // slot is still shown.
                    continue;
                }
                // A code the database does not hold is attached without texts.
                if (icd->GetString1().isEmpty() && icd->GetString2().isEmpty()) {
                    // Appears while the page is being built, once for each such code; the charge
                    // keeps its row and its other diagnoses.
                    pellix::ShowMessage(QStringLiteral("ICD Code not found"), QStringLiteral("Pellix"), MB_OK);
                    continue;
                }
                diagnoses += QStringLiteral("<TR><TD>%1</TD></TR>").arg(HtmlEscaped(CodeText(icd.get())));
            }
            diagnoses += QStringLiteral("</TABLE>");
            // The diagnoses go in unescaped because they are markup by now; their texts were
            // escaped one by one above.
            page += QStringLiteral("<TR><TD>%1</TD><TD>%2</TD><TD>%3</TD><TD>%4</TD></TR>")
                        .arg(HtmlEscaped(CodeText(charge->GetCptCode().get())), HtmlEscaped(ModifierText(*charge)),
                             diagnoses, DateText(charge->GetProcDate()));
        }
    }
    page += QStringLiteral("</TABLE></BODY></HTML>");
    return page;
}

void CHtmlView::SetupCommandBar(CCommandBar& bar)
{
    // "Export" is greyed on this screen: Save as... is there for a caller that asks for it.
    SetupSummaryBar(bar, IDR_TOOLBAR, true, false);
}

void CHtmlView::OnSaveAs()
{
    SaveFileRequest request;
    request.title = QStringLiteral("Save File As");
    request.filter = QStringLiteral("HTML Files(*.html)");
    request.defaultSuffix = QStringLiteral("html");
    request.folder = QStringLiteral("\\My Documents\\Pellix");
    // Two bytes per character, little-endian, no byte-order mark and no terminator.
    QByteArray bytes;
    // Each QChar gives exactly two bytes, so this is the final size.
    bytes.reserve(m_page.size() * 2);
    for (const QChar c : std::as_const(m_page)) {
        // The low byte goes first: U+20AC becomes AC 20. A character beyond U+FFFF is held as two
        // QChars and so takes four bytes.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    pellix::ui::SaveBytesAs(this, request, bytes);
}
