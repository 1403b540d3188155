/*
 * Runs an import in two steps, reading the file into a code map and then storing that map, each on
 * its own worker thread inside a modal event loop. Run drives both steps and turns their results
 * into an outcome. The worker and the window share only atomics while a step runs: the worker
 * writes the count and the finished flag and reads the cancel flag, while a timer on the window's
 * thread polls them and updates the widgets. The second step starts only if the first succeeded
 * and was not cancelled.
 */
#include "ui/dialogs/ImportProgressDialog.h"

#include "datamodel/CodeMap.h"
#include "datamodel/CodeSet.h"
#include "datamodel/XmlReader.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

CImportProgressDialog::CImportProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("importProgress"));
    setWindowTitle(QStringLiteral("Import"));
    setModal(true);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("ctl2"));
    connect(m_cancelButton, &QPushButton::clicked, this, &CImportProgressDialog::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    setMinimumWidth(300);
    m_timer = new QTimer(this);
    // The progress text and the end of a step are noticed at the next tick, so at most about 50 ms
    // late while the loop is free.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &CImportProgressDialog::Refresh);
}

CImportProgressDialog::~CImportProgressDialog() = default;

void CImportProgressDialog::Cancel()
{
    // exchange returns the old value, so a second request, such as Escape after the button, does
    // nothing. The flag is not reset, so it holds for the rest of the import.
    if (m_cancel.exchange(true)) {
        return;
    }
    m_cancelButton->setEnabled(false);
    m_label->setText(QStringLiteral("Cancelling..."));
}

void CImportProgressDialog::Refresh()
{
    // The worker may not close the dialog itself, as widgets belong to the window's thread; this
    // tick does it and so ends the exec() in RunStep.
    if (m_finished.load()) {
        m_timer->stop();
        done(QDialog::Accepted);
        return;
    }
    // After a cancel the label must keep "Cancelling...", which the next tick would otherwise
    // overwrite with the count.
    if (!m_cancel.load()) {
        m_label->setText(m_text(m_done.load()));
    }
    // A range of 0 to 0 is Qt's busy bar and has no position to set.
    if (m_bar->maximum() > 0) {
        m_bar->setValue(m_done.load());
    }
}

// Blocks until the work is over, yet keeps handling window events. Since reject() only requests a
// cancel, Refresh is what ends the loop.
void CImportProgressDialog::RunStep(std::function<QString(int)> text, int total, const std::function<void()>& work)
{
    m_text = std::move(text);
    m_done = 0;
    // This must be reset before the thread starts: still true from the reading step, it would
    // close the storing step at its first tick.
    m_finished = false;
    m_bar->setRange(0, total);
    m_bar->setValue(0);
    m_label->setText(m_text(0));
    // Capturing the caller's work by reference holds because the thread is joined before this
    // method returns.
    std::thread worker([this, &work] {
        work();
        m_finished = true;
    });
    m_timer->start();
    exec();
    m_timer->stop();
    // After the join the plain variables the work filled in, such as the error text, can be read
    // without a lock.
    worker.join();
}

CImportOutcome CImportProgressDialog::Run(QWidget* parent, CCodeSet& set, int kind, const QString& path)
{
    // An outcome starts as Failed with E_FAIL, so the early failure returns only add the error
    // text.
    CImportOutcome outcome;
    const QString name = QFileInfo(path).fileName();
    // The database is opened here, on this thread, before any work moves to the worker.
    CDataManager* manager = set.GetImportManager(kind);
    if (manager == nullptr) {
        outcome.error = QStringLiteral("The database could not be opened.");
        return outcome;
    }
    set.ClearImportCaches(kind);

    CImportProgressDialog dialog(parent);
    // Called with the count so far; returning false asks the running step to stop.
    auto progress = [&dialog](int done) {
        dialog.m_done = done;
        return !dialog.m_cancel.load();
    };

    CCodeMap codes;
    int read = XmlReaderOk;
    QString error;
    dialog.RunStep(
        [&name](int done) { return QStringLiteral("Reading %1...\n%2 codes read").arg(name, QString::number(done)); },
        0, [&] { read = CCodeSet::ReadImportFile(path, codes, error, progress); });
    // Checked before the read result, so a cancel that arrives as the reading ends still stops the
    // import before anything is stored.
    if (dialog.IsCancelRequested()) {
        outcome.result = CImportOutcome::Result::Cancelled;
        outcome.hr = E_ABORT;
        return outcome;
    }
    if (read != XmlReaderOk) {
        outcome.error = error;
        return outcome;
    }

    if (codes.GetCount() == 0) {
        const int stored = set.CountStoredCodes(kind);
        // An empty code set is far more often a wrong file than a wish to lose every code.
        if (stored != 0 &&
            pellix::ShowMessage(QStringLiteral("The file holds no codes. Remove all %1 stored codes of this set?")
                                    .arg(stored < 0 ? QStringLiteral("the") : QString::number(stored)),
                                QStringLiteral("Please confirm."),
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            outcome.result = CImportOutcome::Result::Declined;
            outcome.hr = S_FALSE;
            return outcome;
        }
    }

    const int count = codes.GetCount();
    HRESULT hr = E_FAIL;
    dialog.RunStep(
        [&name, count](int done) {
            return QStringLiteral("Storing the codes of %1...\n%2 of %3 stored")
                .arg(name, QString::number(done), QString::number(count));
        },
        count, [&] { hr = CCodeSet::StoreImport(*manager, kind, codes, error, progress); });
    outcome.hr = hr;
    // Both conditions are needed: a cancel that comes too late to stop the storing leaves hr a
    // success, and the import then counts as done.
    if (hr == E_ABORT && dialog.IsCancelRequested()) {
        outcome.result = CImportOutcome::Result::Cancelled;
        return outcome;
    }
    if (FAILED(hr)) {
        outcome.error = error;
        return outcome;
    }
    outcome.result = CImportOutcome::Result::Imported;
    outcome.codes = count;
    return outcome;
}
