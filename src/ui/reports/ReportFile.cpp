#include "ui/reports/ReportFile.h"

#include "datamodel/ChargeList.h"
#include "datamodel/CodeSet.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlText.h"
#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "ui/kit/AppPaths.h"
#include "ui/kit/WaitCursor.h"
#include "ui/reports/XslReportDialog.h"

#include <QFileInfo>

namespace {

const CXmlAtom atomPatients("patients");

} // namespace

CReportFile::CReportFile(const QString& sheetName) : m_sheetName(sheetName) {}

CReportFile::~CReportFile()
{
    m_writer.reset();
    // A QTemporaryFile removes its file when it goes.
    m_file.reset();
}

QString CReportFile::GetSheetPath() const
{
    return pellix::ui::ReportsPath() + m_sheetName;
}

QString CReportFile::GetLogoPath() const
{
    return pellix::ui::ReportsPath() + QLatin1String(kLogoFile);
}

QString CReportFile::GetLocalPath() const
{
    return m_file ? m_file->fileName() : QString();
}

QString CReportFile::GetDevicePath() const
{
    return m_file ? pellix::ui::ReportsPath() + QFileInfo(m_file->fileName()).fileName() : QString();
}

bool CReportFile::Begin()
{
    const QString folder = pellix::DevicePath(pellix::ui::ReportsPath());
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/pxrptXXXXXX.tmp"));
    if (!file->open()) {
        return false;
    }
    m_file = std::move(file);
    m_writer = std::make_unique<CXmlWriter>(m_file.get());
    m_writer->WriteDeclaration();
    // The path is escaped: an installation folder with a quote or an ampersand would otherwise make
    // the file unreadable.
    m_writer->WriteRaw(QByteArray("<?xml-stylesheet type=\"text/xsl\" href=\"") + XmlEscapeToUtf8(GetSheetPath()) +
                       "\"?>\n");
    m_writer->StartElement(atomPatients, XmlAttributeMap());
    return true;
}

void CReportFile::WritePatient(CPatient& patient)
{
    if (!m_writer) {
        return;
    }
    XmlAttributeMap attributes;
    WriteChildXml(*m_writer, patient, attributes);
    ++m_count;
}

bool CReportFile::End()
{
    if (!m_writer) {
        return false;
    }
    m_writer->EndElement(atomPatients);
    const bool ok = m_writer->IsOk() && m_file->flush();
    m_file->close();
    return ok;
}

void CReportFile::PrepareForReport(CCodeSet& codes, CPatient& patient)
{
    patient.SetState(StateModified);
    CWaitCursor wait;
    if (CPatientVisit* visit = patient.GetVisits().GetCurrent()) {
        visit->SetState(StateModified);
        codes.ResolveChargeCodes(visit->GetCharges());
    }
}

namespace pellix::ui {

void RunReport(QWidget* parent, const QString& sheetName, const std::function<void(CReportFile&)>& write,
               bool needsTicked)
{
    CReportFile file(sheetName);
    if (!file.Begin()) {
        pellix::ShowMessage(QStringLiteral("Unable to create unique filename for report."), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    write(file);
    if (!file.End()) {
        pellix::ShowMessage(QStringLiteral("Unable to write the report file."), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (needsTicked && file.GetCount() == 0) {
        pellix::ShowMessage(
            QStringLiteral("You must use the checkbox to specify which patient(s) to run the report on."),
            QStringLiteral("Info required"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CXslReportDialog dialog(parent);
    dialog.AddImage(file.GetLogoPath(), QStringLiteral("logo"));
    dialog.SetXmlPath(file.GetDevicePath());
    dialog.SetXslPath(file.GetSheetPath());
    ReportDialogRunner().Run(dialog);
}

} // namespace pellix::ui
