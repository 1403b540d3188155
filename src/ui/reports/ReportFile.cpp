/*
 * Builds a patient report as XML in memory, writes it to a uniquely named temporary file in the
 * reports folder and shows it through an XSL sheet in the report dialog. RunReport drives the
 * order: Begin opens the file and writes the opening lines, the caller's function adds patients,
 * End writes the bytes, and the dialog then reads the file by its path. The CReportFile stays on
 * RunReport's stack while the dialog runs, because its destructor deletes the file. A fixed table
 * of open paths, shared by the process, lets a signal handler remove the files when the process is
 * being ended.
 */
#include "ui/reports/ReportFile.h"

#include "datamodel/ChargeList.h"
#include "datamodel/CodeSet.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlText.h"
#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "platform/SafeFile.h"
#include "ui/kit/AppPaths.h"
#include "ui/kit/WaitCursor.h"
#include "ui/reports/XslReportDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const CXmlAtom atomPatients("patients");

// The report files this process has open, for a signal handler to remove: they hold full patient
// names and would otherwise outlive a SIGTERM. A slot is free (0), being filled (1) or live (2); the
// handler reads only live slots, with nothing but async-signal-safe calls.
struct LiveReport
{
    // Set to 2 after the path is complete, so a signal that arrives during the copy finds 1 and
    // skips the half-written path.
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};
// A report opened while all eight slots are taken still works, but the signal handler does not
// know of it.
constexpr int kLiveReports = 8;
LiveReport g_liveReports[kLiveReports];
// An atomic that used a lock could hang the handler, if the signal interrupted the thread holding
// that lock.
static_assert(std::atomic<int>::is_always_lock_free);

// Returns the slot, or -1 when the path is too long or no slot is free. Begin carries on with -1,
// and UnregisterLiveReport ignores it.
int RegisterLiveReport(const QString& localPath)
{
    // Encoded here because the handler may not allocate memory or convert strings.
    const QByteArray path = QFile::encodeName(localPath);
    // A length equal to PATH_MAX is refused too, since the terminating zero needs one byte of the
    // array.
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kLiveReports; ++i) {
        // Reset on each turn: a failed exchange overwrites it with the state it found.
        int expected = 0;
        if (g_liveReports[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_liveReports[i].path, path.constData(), size_t(path.size()) + 1);
            g_liveReports[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void UnregisterLiveReport(int slot)
{
    if (slot >= 0) {
        g_liveReports[slot].state.store(0);
    }
}

extern "C" void RemoveLiveReportsAndEnd(int signal)
{
    for (LiveReport& report : g_liveReports) {
        if (report.state.load() == 2) {
            ::unlink(report.path);
        }
    }
    // With the default action restored, raising the signal again ends the process by that signal,
    // so the parent sees the true cause and not a normal exit. The signal is blocked while its
    // handler runs, so it takes effect on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

CReportFile::CReportFile(const QString& sheetName) : m_sheetName(sheetName) {}

CReportFile::~CReportFile()
{
    // The writer was built on the buffer's pointer, so it goes before the buffer.
    m_writer.reset();
    m_buffer.reset();
    UnregisterLiveReport(m_liveSlot);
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
    // The temporary file knows its local path, while the dialog expects a device path, so the bare
    // file name is joined to the device folder: a local ".../pxrptAb12Cd.tmp" becomes
    // ReportsPath() + "pxrptAb12Cd.tmp".
    return m_file ? pellix::ui::ReportsPath() + QFileInfo(m_file->fileName()).fileName() : QString();
}

bool CReportFile::Begin()
{
    const QString folder = pellix::DevicePath(pellix::ui::ReportsPath());
    // The XXXXXX is replaced by unique characters. The prefix and suffix must keep matching the
    // pattern in RemoveLeftoverReportFiles.
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/pxrptXXXXXX.tmp"));
    if (!file->open()) {
        return false;
    }
    // Kept once it is open: after a failed Begin there is no writer, so WritePatient does nothing
    // and End returns false.
    m_file = std::move(file);
    m_liveSlot = RegisterLiveReport(m_file->fileName());
    // The report is built in memory and written in one piece by End(), whose every write is checked.
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->open(QIODevice::WriteOnly);
    m_writer = std::make_unique<CXmlWriter>(m_buffer.get());
    m_writer->WriteDeclaration();
    // The path is escaped: an installation folder with a quote or an ampersand would otherwise make
    // the file unreadable.
    m_writer->WriteRaw(QByteArray("<?xml-stylesheet type=\"text/xsl\" href=\"") + XmlEscapeToUtf8(GetSheetPath()) +
                       "\"?>\n");
    // The root stays open for the patients; End closes it.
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
    // Counts the patients handed over. A writer error does not show here but in End, through IsOk.
    ++m_count;
}

bool CReportFile::End()
{
    if (!m_writer) {
        return false;
    }
    m_writer->EndElement(atomPatients);
    m_error.clear();
    bool ok = m_writer->IsOk();
    // Written through the descriptor, so errno still holds the cause when it is read on the next
    // line. When the writer itself had failed, nothing is written and the error text stays empty.
    if (ok && !pellix::WriteAllBytes(m_file->handle(), m_buffer->data())) {
        m_error = pellix::FileErrorReason(errno);
        ok = false;
    }
    // Closing keeps the file on disk under its name, so the dialog can open it by path.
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
        QString text = QStringLiteral("Unable to write the report file.");
        if (!file.GetError().isEmpty()) {
            text += QLatin1Char('\n') + file.GetError();
        }
        pellix::ShowMessage(text, QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Tested after End, so a write failure is reported first. Without needsTicked an empty report
    // is shown.
    if (needsTicked && file.GetCount() == 0) {
        pellix::ShowMessage(
            QStringLiteral("You must use the checkbox to specify which patient(s) to run the report on."),
            QStringLiteral("Info required"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CXslReportDialog dialog(parent);
    // The image and both paths must be set before Run, because the dialog transforms the report
    // when it is first shown.
    dialog.AddImage(file.GetLogoPath(), QStringLiteral("logo"));
    dialog.SetXmlPath(file.GetDevicePath());
    dialog.SetXslPath(file.GetSheetPath());
    ReportDialogRunner().Run(dialog);
}

void RemoveLeftoverReportFiles()
{
    QDir folder(pellix::DevicePath(pellix::ui::ReportsPath()));
    // The pattern matches a report that is still open as well, so this belongs before the first
    // Begin.
    for (const QString& name : folder.entryList({QStringLiteral("pxrpt*.tmp")}, QDir::Files | QDir::Hidden)) {
        folder.remove(name);
    }
}

void RemoveReportFilesOnSignals()
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // With a null new action, sigaction just reads the present one.
        struct sigaction current = {};
        // A signal someone else handles (or ignores) is left to them.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction handler = {};
        handler.sa_handler = RemoveLiveReportsAndEnd;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESETHAND;
        sigaction(signal, &handler, nullptr);
    }
}

} // namespace pellix::ui
