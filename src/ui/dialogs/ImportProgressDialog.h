#pragma once

#include "platform/HResult.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>

class CCodeSet;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// What one code import came to, for the message the user sees afterwards.
struct CImportOutcome
{
    enum class Result
    {
        Imported,  // the table now holds the file's codes
        Failed,    // nothing changed; `error` says why
        Cancelled, // the user stopped it; nothing changed
        Declined,  // the file held no codes and the user kept the stored ones
    };
    Result result = Result::Failed;
    HRESULT hr = E_FAIL;
    int codes = 0;
    QString error;
};

// Runs a code import while the user watches: the file is read and the table replaced on a worker
// thread, the dialog showing how far it got, with Cancel. The window stays live meanwhile. Nothing is
// stored unless the whole file was read and every code went in; an empty file is stored only after
// the user agreed to lose the stored codes.
class CImportProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CImportProgressDialog(QWidget* parent = nullptr);
    ~CImportProgressDialog() override;

    // The whole import of `path` into the table of `kind`.
    static CImportOutcome Run(QWidget* parent, CCodeSet& set, int kind, const QString& path);

    // Asks the worker to stop at its next step; the dialog stays until it has.
    void Cancel();
    bool IsCancelRequested() const { return m_cancel.load(); }
    // Codes read or stored so far in the running step.
    int GetDone() const { return m_done.load(); }
    QLabel* GetLabel() const { return m_label; }
    QPushButton* GetCancelButton() const { return m_cancelButton; }

    void reject() override { Cancel(); }

private:
    // Runs `work` on a worker thread while the dialog's own loop keeps the window live; `total` 0
    // shows a busy bar.
    void RunStep(std::function<QString(int done)> text, int total, const std::function<void()>& work);
    void Refresh();

    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_timer = nullptr;
    std::function<QString(int)> m_text;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_done{0};
};
