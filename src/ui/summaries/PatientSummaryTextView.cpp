/*
 * Composes the charge summary of a visit as tab-separated text, shows it in a read-only edit and
 * saves it on request. OnInitialUpdate takes the patient, visit and code set from the base class
 * and keeps the result in m_summaryText. Saving converts that string, not the edit's content, so
 * the file keeps its "\r\n" line ends. Building the text also changes the visit, whose codes are
 * attached before its charges are read.
 */
#include "ui/summaries/PatientSummaryTextView.h"

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/Code.h"
#include "datamodel/CodeSet.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "ui/controls/CommandBar.h"
#include "ui/kit/Commands.h"
#include "ui/kit/WaitCursor.h"
#include "ui/summaries/SaveFileDialog.h"
#include "ui/summaries/SummaryText.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace pellix::summary;

CPatientSummaryTextView::CPatientSummaryTextView(QWidget* parent) : CSummaryFormView(IDD_SUMMARYTEXT, ID_BACK, parent)
{
    setObjectName(QStringLiteral("summaryTextView"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("ctl%1").arg(IDC_SUMMARY_TEXT));
    m_edit->setReadOnly(true);
    // A wrapped row would break the columns that the tabs form.
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Wide enough for a code or a date, so the columns line up.
    m_edit->setTabStopDistance(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
}

void CPatientSummaryTextView::OnInitialUpdate()
{
    CWaitCursor wait;
    CSummaryFormView::OnInitialUpdate();
    // Without a patient or a code set the text stays empty, and so does the edit.
    m_summaryText.clear();
    if (CPatient* patient = CurrentPatient(); patient != nullptr && CodeSet() != nullptr) {
        MarkShownModified();
        m_summaryText = BuildSummaryText(*patient, CurrentVisit(), *CodeSet());
    }
    // The edit shows line ends as they are; its own text keeps only "\n".
    m_edit->setPlainText(m_summaryText);
}

QString CPatientSummaryTextView::BuildSummaryText(const CPatient& patient, CPatientVisit* visit, CCodeSet& codes)
{
    // A null visit is allowed: the text then has an empty DOA, a count of 0 and the column
    // heading, and ends there.
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("Patient Charge Summary") + crlf;
    // One arg() call for both names keeps a "%2" in the first name from being replaced.
    text += QStringLiteral("Charge Summary: %1 %2").arg(patient.GetFirstName(), patient.GetLastName()) + crlf;
    text += QStringLiteral("Date Created: ") + DateText(patient.GetCreated()) + crlf;
    text += QStringLiteral("Medical ID: Unknown") + crlf;
    text += (patient.GetGender() != 0 ? QStringLiteral("Gender: Male") : QStringLiteral("Gender: Female")) + crlf;
    text += QStringLiteral("DOA: ") + (visit != nullptr ? DateText(visit->GetDoa()) : QString()) + crlf;
    text += QStringLiteral("DOB: ") + DateText(patient.GetDob()) + crlf;
    const int count = visit != nullptr ? visit->GetCharges().GetCount() : 0;
    text += QStringLiteral("Number of charges: %1").arg(count) + crlf;
    text += QStringLiteral("CPT\tMOD\tICD\tDate") + crlf;
    if (visit == nullptr) {
        return text;
    }
    // Must come before the loops: both read the codes through the charges, and a charge without
    // its codes attached would lack them in the text.
    ResolveVisitCodes(codes, *visit);
    const CChargeList& charges = visit->GetCharges();
    for (const auto& charge : charges) {
        // The two tabs after the modifier leave the ICD column empty on the charge's own row. The
        // diagnoses follow on rows of their own, indented by two tabs into that column, so a
        // charge with two diagnoses takes three rows.
        text += CodeText(charge->GetCptCode().get()) + u'\t' + ModifierText(*charge) + QStringLiteral("\t\t") +
                DateText(charge->GetProcDate()) + crlf;
        for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
            // Empty slots are skipped, not taken as the end: a code in a later slot is still
            // listed.
            if (const CCharge::CodePtr icd = charge->GetIcdCode(slot)) {
                text += QStringLiteral("\t\t") + CodeText(icd.get()) + crlf;
            }
        }
    }
    // A second pass in the same order puts the descriptions below the whole table. Each charge
    // gives its procedure as code(modifier)-description, a blank line, then the modifier's
    // description if it has one and its diagnoses.
    for (const auto& charge : charges) {
        const CCode* procedure = charge->GetCptCode().get();
        text += CodeText(procedure) + u'(' + ModifierText(*charge) + QStringLiteral(")-") + CodeDescription(procedure) +
                QStringLiteral(" \r\n\r\n");
        if (const CCharge::CodePtr& modifier = charge->GetModCode()) {
            text += CodeDescription(modifier.get()) + crlf;
        }
        for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
            if (const CCharge::CodePtr icd = charge->GetIcdCode(slot)) {
                // Trimming drops spaces at either end of the joined text, such as padding after a
                // description.
                text += (CodeText(icd.get()) + u'-' + CodeDescription(icd.get())).trimmed() + crlf;
            }
        }
    }
    return text;
}

QString CPatientSummaryTextView::SuggestedFileName(const CPatient& patient)
{
    QString name = patient.GetLastName() + u'_' + patient.GetFirstName();
    // The name is data, not a path: it must not lead the dialog into another folder.
    for (QChar& c : name) {
        // Control characters go too, not just separators. "Smith/Jones" and "Ann" become
        // "Smith_Jones_Ann".
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20) {
            c = u'_';
        }
    }
    // Cut from the right, so an overlong name loses the end of the first name before it touches
    // the last name.
    return name.left(259);
}

void CPatientSummaryTextView::SetupCommandBar(CCommandBar& bar)
{
    SetupSummaryBar(bar, IDR_TOOLBAR, true, true);
}

void CPatientSummaryTextView::OnSaveAs()
{
    SaveFileRequest request;
    request.title = QStringLiteral("Save File As");
    request.filter = QStringLiteral("Text Files(*.txt)");
    request.defaultSuffix = QStringLiteral("txt");
    request.folder = QStringLiteral("\\My Documents\\Pellix");
    // Without a patient the name stays empty, and the dialog opens with none suggested.
    if (CPatient* patient = CurrentPatient()) {
        request.fileName = SuggestedFileName(*patient);
    }
    // A text file ends with its text: no terminating NUL is written.
    pellix::ui::SaveBytesAs(this, request, pellix::ToCodePage(m_summaryText, pellix::settings::WireCodePage()));
}
