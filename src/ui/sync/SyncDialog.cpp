/*
 * Runs one synchronisation on a worker thread and shows its progress in the dialog. Start hands
 * the client its socket, status view and cancel event, then launches the worker. The worker's
 * status calls become closures in a queue that Post fills and RunPosted empties on the dialog's
 * thread. The worker's last closure is OnWorkerEnded, which joins the thread and picks the next
 * caption from the result. Until that join m_worker stays joinable, and this is what marks a run
 * as active.
 */
#include "ui/sync/SyncDialog.h"

#include "platform/MessageSink.h"
#include "ui/kit/DialogFactory.h"
#include "ui/kit/Resources.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// OnSyncButton compares the button's text with these, so they are states as well as labels; with
// another text a click does nothing.
const QString kStart = QStringLiteral("Start");
const QString kDetails = QStringLiteral("Details...");
const QString kCancel = QStringLiteral("Cancel");
const QString kDone = QStringLiteral("Done");

QLabel* MakeImage(QWidget* parent, int controlId, int bitmapId)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("ctl%1").arg(controlId));
    label->setPixmap(pellix::ui::LoadBitmapResource(bitmapId));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

QString CSyncDialog::SettingsRequiredText()
{
    return QStringLiteral("The settings necessary for synchronization are not set.  Please set them by selecting the "
                          "Options command from the Tools menu.");
}

CSyncDialog::CSyncDialog(QWidget* parent) : QDialog(parent)
{
    pellix::ui::InitResources();
    setObjectName(QStringLiteral("dlg%1").arg(IDD));
    setWindowTitle(QStringLiteral("Synchronization"));
    setModal(true);

    m_connectImage = MakeImage(this, 1046, 368);
    m_resultImage = MakeImage(this, 1050, 369);
    // Shares a grid cell with the upload image, so only one of the two should be visible at a
    // time.
    m_resultImage->hide();
    m_uploadImage = MakeImage(this, 1047, 366);
    m_downloadImage = MakeImage(this, 1048, 363);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ctl1052"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(12);
    m_button = new QPushButton(kStart, this);
    m_button->setObjectName(QStringLiteral("ctl1041"));
    m_button->setDefault(true);
    m_button->setMinimumWidth(100);
    connect(m_button, &QPushButton::clicked, this, &CSyncDialog::OnSyncButton);

    // The result takes the upload image's place at the end.
    auto* images = new QGridLayout;
    images->setSpacing(4);
    images->addWidget(m_connectImage, 0, 0);
    images->addWidget(m_uploadImage, 1, 0);
    images->addWidget(m_resultImage, 1, 0);
    images->addWidget(m_downloadImage, 2, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(images);
    layout->addSpacing(6);
    layout->addWidget(m_progress);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    // The socket logs nothing here, and stays a plain stream socket.
    m_socket.SetLogWindow(nullptr);
    m_socket.SetServerMode(false);
    m_socket.SetAddressPrefixMode(false);
    m_syncEvent.Reset();
}

CSyncDialog::~CSyncDialog()
{
    // Destroying a joinable std::thread ends the program, and the worker still uses the socket,
    // the event and this dialog. The event is set first so that the join does not wait for a full
    // synchronisation.
    if (m_worker.joinable()) {
        m_syncEvent.Set();
        m_worker.join();
    }
    m_socket.Stop();
}

void CSyncDialog::SetCaption(const QString& caption)
{
    m_button->setText(caption);
    Q_EMIT CaptionChanged(caption);
}

void CSyncDialog::OnSyncButton()
{
    const QString caption = m_button->text();
    if (caption == kStart) {
        Start();
    } else if (caption == kDetails) {
        pellix::ui::Dialogs().DoModalSyncMessages(this, m_client != nullptr ? m_client->GetMessages() : QStringList());
        SetCaption(kDone);
    } else if (caption == kCancel) {
        // Only a request: the caption stays "Cancel" until OnWorkerEnded runs, and further clicks
        // just set the event again.
        m_syncEvent.Set();
    } else if (caption == kDone) {
        accept();
    }
}

void CSyncDialog::Start()
{
    if (m_client == nullptr || m_worker.joinable()) {
        return;
    }
    // All of this comes before the thread exists, so the worker sees the client fully set up
    // without a lock.
    m_client->SetSocket(&m_socket);
    m_client->SetStatusView(this);
    m_client->SetSyncEvent(&m_syncEvent);
    m_client->Prepare();
    try {
        m_worker = std::thread([this] {
            CSyncClient::ThreadProc(m_client);
            // Queued after the worker's own status updates, so those are applied before the result
            // is evaluated.
            Post([this] { OnWorkerEnded(); });
        });
    } catch (const std::system_error&) {
        // No worker: the result is still the initial one.
        SetCaption(kDone);
        // Going on would show "Cancel" with no worker to cancel.
        return;
    }
    // Even a worker that has already finished cannot have its end handled before this line,
    // because OnWorkerEnded waits in this thread's queue. "Cancel" therefore never overwrites a
    // final caption.
    SetCaption(kCancel);
}

void CSyncDialog::OnWorkerEnded()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
    const HRESULT result = m_client->GetResult();
    // Tested before FAILED, which is true for E_INVALIDARG as well.
    if (result == E_INVALIDARG) {
        pellix::ShowMessage(SettingsRequiredText(), QStringLiteral("Info required"), MB_OK | MB_ICONEXCLAMATION);
        SetCaption(kDone);
    } else if (FAILED(result)) {
        SetCaption(kDetails);
    } else {
        SetCaption(kDone);
    }
}

void CSyncDialog::reject()
{
    // The dialog stays open after the request; it can be closed once OnWorkerEnded has joined the
    // worker.
    if (m_worker.joinable()) {
        m_syncEvent.Set();
        return;
    }
    QDialog::reject();
}

QLabel* CSyncDialog::Image(SyncImage image) const
{
    switch (image) {
    case SyncImage::Connect:
        return m_connectImage;
    case SyncImage::Upload:
        return m_uploadImage;
    case SyncImage::Download:
        return m_downloadImage;
    case SyncImage::Result:
        return m_resultImage;
    }
    return nullptr;
}

void CSyncDialog::SetStatusBitmap(SyncImage image, int bitmapId)
{
    // The pixmap is loaded inside the closure because QPixmap belongs to the GUI thread.
    Post([this, image, bitmapId] { Image(image)->setPixmap(pellix::ui::LoadBitmapResource(bitmapId)); });
}

void CSyncDialog::ShowImage(SyncImage image, bool show)
{
    Post([this, image, show] { Image(image)->setVisible(show); });
}

void CSyncDialog::SetProgress(int position)
{
    Post([this, position] { m_progress->setValue(position); });
}

void CSyncDialog::ShowBox(const QString& text, const QString& caption, unsigned type)
{
    // The worker does not wait for the box to be answered.
    Post([text, caption, type] { pellix::ShowMessage(text, caption, type); });
}

void CSyncDialog::Post(std::function<void()> work)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_postedMutex);
        // Only a push into an empty queue wakes the dialog's thread, as RunPosted goes on until
        // the queue is empty: three pushes before it runs cause one wake.
        wake = m_posted.empty();
        m_posted.push_back(std::move(work));
    }
    if (wake) {
        QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
    }
}

void CSyncDialog::RunPosted()
{
    // One at a time and in order: a message box opened by one runs a loop of its own, in which
    // later work must not overtake what is still queued.
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(m_postedMutex);
            if (m_posted.empty()) {
                return;
            }
            work = std::move(m_posted.front());
            m_posted.pop_front();
        }
        // Runs with the mutex released, so the worker can go on posting and a RunPosted nested in
        // a message box's loop does not deadlock.
        work();
    }
}
