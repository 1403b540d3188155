/*
 * Records and plays one dictation file per account in a small panel laid over a view. Toggle
 * either closes the open panel or derives the path from the account, opens a panel and starts it:
 * playing if the file exists, recording if not. Samples from the audio device reach the wave file
 * through OnSamples, and Stop finishes that file. m_state guards the device callbacks, so a late
 * one is ignored once it is Idle. g_recorder holds the single open panel, and Create closes the
 * previous one before it makes another.
 */
#include "ui/patients/VoiceRecorder.h"

#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "ui/patients/AudioDevice.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

const QString kFolder = QStringLiteral("\\My Documents\\Pellix");
const QString kCaption = QStringLiteral("Dictation");
// A name may take 255 bytes; ".part" must still fit behind it while the recording is written.
constexpr qsizetype kMaxNameBytes = 255 - 5;
// With the limit of 250 bytes, a plain account may take 246 bytes of UTF-8 before ".wav". A
// changed one is cut to 237, which leaves room for the mark and the hash as well.
constexpr qsizetype kSuffixBytes = 4; // ".wav"
constexpr qsizetype kHashBytes = 9;   // "~" and 8 hex digits

// A guarded pointer: it turns null by itself when the panel is deleted together with its parent
// view, without a call of Close().
QPointer<CVoiceRecorder> g_recorder;

void Warn(const QString& text)
{
    pellix::ShowMessage(text, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Whole seconds, rounded down, with minutes that are not wrapped into hours: 65400 ms gives "1:05"
// and 3725000 ms gives "62:05".
QString Clock(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Takes one UTF-16 unit at a time; FileName deals with surrogates before it asks here.
bool Unsafe(char32_t c)
{
    // Control characters (C0, DEL, C1) and what a file name on the device or here cannot hold.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || QStringView(u"/\\:*?\"<>|").contains(QChar(c));
}

} // namespace

// Turns an account into one file name. An account that needs no change keeps its plain name, so
// "12_7" gives "12_7.wav"; "12/7" becomes "12_7", then '~', 8 hash digits and ".wav", and the two
// stay apart.
QString CVoiceRecorder::FileName(const QString& account)
{
    // '~' is what marks a changed name: an account that holds one is changed too, so a name made safe
    // can never be the plain name of another account.
    bool changed = account.isEmpty() || account.contains(u'~');
    QString safe;
    for (qsizetype i = 0; i < account.size(); ++i) {
        const QChar c = account.at(i);
        // A valid surrogate pair is copied whole and the index moves past both halves. A lone half
        // cannot be written as UTF-8 and becomes '_' below.
        if (c.isHighSurrogate() && i + 1 < account.size() && account.at(i + 1).isLowSurrogate()) {
            safe += c;
            safe += account.at(++i);
        } else if (c.isSurrogate() || Unsafe(c.unicode())) {
            safe += u'_';
            changed = true;
        } else {
            safe += c;
        }
    }
    // Done after the character loop, on the finished text: "a..b" becomes "a__b", while a single
    // dot stays.
    if (safe.contains(QStringLiteral(".."))) {
        safe.replace(QStringLiteral(".."), QStringLiteral("__"));
        changed = true;
    }
    // Only an empty account gets here with nothing. It is already marked as changed, so its name
    // also carries a hash.
    if (safe.isEmpty()) {
        safe = QStringLiteral("_");
    }
    if (safe.toUtf8().size() + kSuffixBytes > kMaxNameBytes) {
        changed = true;
    }
    if (!changed) {
        return safe + QStringLiteral(".wav");
    }
    // Cut at a character boundary so that the name stays valid UTF-8.
    while (safe.toUtf8().size() + kHashBytes + kSuffixBytes > kMaxNameBytes) {
        // Removes both halves of a surrogate pair together. Lone halves were replaced above, so a
        // low surrogate at the end has its high one before it.
        safe.chop(safe.size() >= 2 && safe.back().isLowSurrogate() ? 2 : 1);
    }
    // The hash covers the original account, not the replaced or cut text, so accounts that look
    // the same after those steps still get different digits. The bytes are put in a fixed order,
    // low byte first, so that the name does not depend on the machine.
    QByteArray utf16;
    for (QChar c : account) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    // Four bytes of the digest give the 8 hex digits that kHashBytes counts.
    const QByteArray hash = QCryptographicHash::hash(utf16, QCryptographicHash::Sha256).left(4).toHex();
    return safe + u'~' + QString::fromLatin1(hash) + QStringLiteral(".wav");
}

// FileName replaces slashes and backslashes, so the account adds a single name below the folder
// and no further folder level.
QString CVoiceRecorder::DictationPath(const QString& account)
{
    return pellix::DevicePath(kFolder + u'\\' + FileName(account));
}

CVoiceRecorder::CVoiceRecorder(QWidget* parent, const QString& path) : QFrame(parent), m_path(path)
{
    setObjectName(QStringLiteral("ctl%1").arg(kControlId));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(2);
    m_record = AddButton(QStringLiteral("record"), QStringLiteral("\u25CF"), QStringLiteral("Record"));
    m_play = AddButton(QStringLiteral("play"), QStringLiteral("\u25B6"), QStringLiteral("Play"));
    m_stop = AddButton(QStringLiteral("stop"), QStringLiteral("\u25A0"), QStringLiteral("Stop"));
    m_ok = AddButton(QStringLiteral("ok"), QStringLiteral("OK"), QStringLiteral("Finish and close"));
    m_record->setStyleSheet(QStringLiteral("QToolButton { color: #c00000; }"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    // The width is reserved for a long text, so the panel, sized once in Create, need not grow as
    // the clock runs.
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance(QStringLiteral("Playing 00:00 / 00:00")) + 6);
    layout->addWidget(m_record);
    layout->addWidget(m_play);
    layout->addWidget(m_stop);
    layout->addWidget(m_ok);
    layout->addWidget(m_status, 1);
    m_playTimer = new QTimer(this);
    // The timer only refreshes the playing clock. While recording, each block of samples updates
    // the status instead.
    m_playTimer->setInterval(250);
    connect(m_playTimer, &QTimer::timeout, this, &CVoiceRecorder::UpdateStatus);
    connect(m_record, &QToolButton::clicked, this, [this] { Record(); });
    connect(m_play, &QToolButton::clicked, this, [this] { Play(); });
    connect(m_stop, &QToolButton::clicked, this, [this] { Stop(); });
    connect(m_ok, &QToolButton::clicked, this, [] { Close(); });
    UpdateStatus();
    UpdateButtons();
}

// The buttons and the label are child widgets, deleted later by the base class, so Stop() can
// still update them here.
CVoiceRecorder::~CVoiceRecorder()
{
    // Deleted with its view without a Close(): the recording is still kept.
    Stop();
}

QToolButton* CVoiceRecorder::AddButton(const QString& name, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    // The recorder never takes the focus from the view it sits on.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(28, 24);
    return button;
}

// Takes the wanted position in the parent's coordinates and moves it so that the panel fits
// inside. adjustSize() comes first because the limits use the panel's real size.
CVoiceRecorder* CVoiceRecorder::Create(QWidget* parent, const QPoint& where, const QString& path)
{
    Close();
    auto* recorder = new CVoiceRecorder(parent, path);
    recorder->adjustSize();
    QPoint at = where;
    if (parent != nullptr) {
        // For a parent 240 wide and a panel 200 wide, x stays within 0 to 40. The inner max keeps
        // the upper limit from falling below 0 when the panel is wider, which std::clamp does not
        // allow.
        at.setX(std::clamp(at.x(), 0, std::max(0, parent->width() - recorder->width())));
        at.setY(std::clamp(at.y(), 0, std::max(0, parent->height() - recorder->height())));
    }
    recorder->move(at);
    recorder->show();
    recorder->raise();
    g_recorder = recorder;
    return recorder;
}

// Without an owner any open recorder is closed; with one, only a recorder whose parent is that
// widget.
void CVoiceRecorder::Close(const QWidget* owner)
{
    CVoiceRecorder* recorder = g_recorder.data();
    if (recorder == nullptr || (owner != nullptr && recorder->parentWidget() != owner)) {
        return;
    }
    // Cleared before Stop(), which may show a message: a Close() that arrives meanwhile finds no
    // recorder and returns.
    g_recorder.clear();
    recorder->Stop();
    recorder->hide();
    // Later: Close() may run from one of the recorder's own buttons.
    recorder->deleteLater();
}

CVoiceRecorder* CVoiceRecorder::Current()
{
    return g_recorder.data();
}

// Returns true when a panel was opened, even if Play() or Record() then failed and gave its own
// message; false means closed or not opened.
bool CVoiceRecorder::Toggle(QWidget* parent, const QPoint& where, const QString& account)
{
    if (g_recorder != nullptr) {
        Close();
        return false;
    }
    const QString path = DictationPath(account);
    const bool exists = QFileInfo(path).isFile();
    IAudioDevice& device = pellix::ui::AudioDevice();
    // Only the ability needed now is asked for: playing when a dictation exists, recording when
    // none does.
    if (exists ? !device.CanPlay() : !device.CanRecord()) {
        Warn(QStringLiteral("No sound device was found, so dictation cannot record or play."));
        return false;
    }
    // Recording into a missing folder would fail: make it.
    if (!exists && !pellix::EnsureDeviceFolder(kFolder)) {
        Warn(QStringLiteral("The dictation folder could not be created."));
        return false;
    }
    CVoiceRecorder* recorder = Create(parent, where, path);
    if (exists) {
        recorder->Play();
    } else {
        recorder->Record();
    }
    return true;
}

// Stop() first finishes a recording that is still running or ends playback. The wave file is
// opened before the device starts, so the first samples already have a place to go.
bool CVoiceRecorder::Record()
{
    Stop();
    IAudioDevice& device = pellix::ui::AudioDevice();
    m_rate = device.SampleRate();
    if (!m_wave.Begin(m_path, m_rate)) {
        Warn(QStringLiteral("The dictation could not be recorded: %1").arg(m_wave.ErrorString()));
        return false;
    }
    // Set before StartRecording, because OnSamples drops what arrives in any other state and the
    // device may deliver during the call.
    m_state = State::Recording;
    m_lengthMs = 0;
    UpdateButtons();
    UpdateStatus();
    QPointer<CVoiceRecorder> self(this);
    if (!device.StartRecording(m_rate, [self](const int16_t* samples, qsizetype count) {
            if (self != nullptr) {
                self->OnSamples(samples, count);
            }
        })) {
        // The panel may have been destroyed while the device call ran, so the guard is read before
        // any member is touched.
        if (self == nullptr) {
            return false;
        }
        m_wave.Abort();
        m_state = State::Idle;
        UpdateButtons();
        UpdateStatus();
        Warn(QStringLiteral("The sound device could not start recording."));
        return false;
    }
    // Not simply true: a failed write in OnSamples may already have put the state back to Idle.
    return m_state == State::Recording;
}

void CVoiceRecorder::OnSamples(const int16_t* samples, qsizetype count)
{
    if (m_state != State::Recording) {
        return;
    }
    if (!m_wave.Append(samples, count)) {
        // The part file is gone already; the old recording stays where it was.
        m_state = State::Idle;
        pellix::ui::AudioDevice().StopRecording();
        m_lengthMs = -1;
        UpdateButtons();
        UpdateStatus();
        Warn(QStringLiteral("The dictation could not be saved (%1). The previous recording is kept.")
                 .arg(m_wave.ErrorString()));
        return;
    }
    // The length comes from the samples stored, not from a clock: 12000 samples at a rate of 8000
    // give 1500 ms.
    m_lengthMs = m_wave.SampleCount() * 1000 / m_rate;
    UpdateStatus();
}

bool CVoiceRecorder::Play()
{
    Stop();
    CWaveFile::Contents contents;
    if (!CWaveFile::Read(m_path, contents) || contents.channels != 1) {
        Warn(QStringLiteral("The dictation file could not be read."));
        return false;
    }
    // Widened before the multiplication, so that a long recording does not overflow where sizes
    // have 32 bits.
    m_lengthMs = qint64(contents.samples.size()) * 1000 / contents.sampleRate;
    // Playing before the device starts: a device may finish at once (nothing to play).
    m_state = State::Playing;
    m_playClock.start();
    QPointer<CVoiceRecorder> self(this);
    const bool started = pellix::ui::AudioDevice().StartPlaying(contents.samples, contents.sampleRate, [self] {
        if (self != nullptr) {
            self->OnPlayFinished();
        }
    });
    if (self == nullptr) {
        return started;
    }
    if (!started) {
        m_state = State::Idle;
        UpdateButtons();
        UpdateStatus();
        Warn(QStringLiteral("The sound device could not play the dictation."));
        return false;
    }
    // If the device finished during the call, OnPlayFinished has already set Idle, and starting
    // the timer now would leave it running with nothing to play.
    if (m_state == State::Playing) {
        m_playTimer->start();
    }
    UpdateButtons();
    UpdateStatus();
    return true;
}

// Playback that was stopped by hand has already left the Playing state, so a finish reported after
// that changes nothing.
void CVoiceRecorder::OnPlayFinished()
{
    if (m_state != State::Playing) {
        return;
    }
    m_state = State::Idle;
    m_playTimer->stop();
    UpdateButtons();
    UpdateStatus();
}

// May be called in any state; when Idle it does nothing. The state is set to Idle before the
// device is stopped, so callbacks that arrive during the stop are ignored.
void CVoiceRecorder::Stop()
{
    const State state = m_state;
    m_state = State::Idle;
    if (state == State::Recording) {
        pellix::ui::AudioDevice().StopRecording();
        if (m_wave.IsOpen() && !m_wave.Finish()) {
            // -1 stands for no known length, and UpdateStatus then shows "Stopped" without a time.
            m_lengthMs = -1;
            Warn(QStringLiteral("The dictation could not be saved (%1). The previous recording is kept.")
                     .arg(m_wave.ErrorString()));
        }
    } else if (state == State::Playing) {
        pellix::ui::AudioDevice().StopPlaying();
        m_playTimer->stop();
    }
    if (state != State::Idle && m_status != nullptr) {
        UpdateButtons();
        UpdateStatus();
    }
}

QString CVoiceRecorder::StatusText() const
{
    return m_status->text();
}

void CVoiceRecorder::UpdateStatus()
{
    switch (m_state) {
    case State::Recording:
        m_status->setText(QStringLiteral("Recording %1").arg(Clock(m_lengthMs)));
        break;
    case State::Playing:
        // The elapsed time is capped at the length, so a device that finishes a little late does
        // not show more than the total.
        m_status->setText(QStringLiteral("Playing %1 / %2")
                              .arg(Clock(std::min(m_playClock.elapsed(), m_lengthMs)), Clock(m_lengthMs)));
        break;
    case State::Idle:
        m_status->setText(m_lengthMs >= 0 ? QStringLiteral("Stopped %1").arg(Clock(m_lengthMs))
                                          : QStringLiteral("Stopped"));
        break;
    }
}

// Record stays enabled during playback, since Record() stops that first. The file is looked up at
// each call, so Play becomes available once a first recording has been finished.
void CVoiceRecorder::UpdateButtons()
{
    m_record->setEnabled(m_state != State::Recording);
    m_play->setEnabled(m_state == State::Idle && QFileInfo(m_path).isFile());
    m_stop->setEnabled(m_state != State::Idle);
}
