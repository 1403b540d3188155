#pragma once

#include "platform/ManualResetEvent.h"
#include "sync/SyncClient.h"
#include "sync/SyncSocket.h"

#include <QDialog>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress of one synchronisation. Its one button is its state: "Start" runs the client on a
// worker thread, "Cancel" asks the worker to stop at its next poll, "Details..." (after a failure)
// shows the messages, "Done" closes. The dialog owns the socket and the cancel event; the worker
// reaches the widgets only through calls queued to this thread.
class CSyncDialog : public QDialog, public ISyncStatusView
{
    Q_OBJECT
public:
    static constexpr int IDD = 355;
    // The string shown when the settings are missing (65017).
    static QString SettingsRequiredText();

    explicit CSyncDialog(QWidget* parent = nullptr);
    ~CSyncDialog() override;

    // Not owned; set before the dialog runs.
    void SetClient(CSyncClient* client) { m_client = client; }
    CSyncSocket& GetSocket() { return m_socket; }

    // The button, by its caption.
    void OnSyncButton();
    QPushButton* GetButton() const { return m_button; }
    bool IsRunning() const { return m_worker.joinable(); }

    // ISyncStatusView, called from the worker.
    void SetStatusBitmap(SyncImage image, int bitmapId) override;
    void ShowImage(SyncImage image, bool show) override;
    void SetProgress(int position) override;
    void ShowBox(const QString& text, const QString& caption, unsigned type) override;

    // A close while the worker runs is a cancel request.
    void reject() override;

Q_SIGNALS:
    // The button's caption changed.
    void CaptionChanged(const QString& caption);

private:
    // The worker hands work for this thread over through a queue under a lock of ours, then wakes it;
    // the lock orders the hand-over where Qt's event queue (locked out of sight of race checkers) would.
    void Post(std::function<void()> work);
    Q_INVOKABLE void RunPosted();
    void Start();
    void OnWorkerEnded();
    void SetCaption(const QString& caption);
    QLabel* Image(SyncImage image) const;

    QProgressBar* m_progress = nullptr;
    QLabel* m_resultImage = nullptr;
    QLabel* m_uploadImage = nullptr;
    QLabel* m_downloadImage = nullptr;
    QLabel* m_connectImage = nullptr;
    QPushButton* m_button = nullptr;
    CSyncClient* m_client = nullptr;
    CSyncSocket m_socket;
    CManualResetEvent m_syncEvent;
    std::thread m_worker;
    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
};
