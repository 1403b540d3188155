#pragma once

#include "ui/patients/WaveFile.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPoint>
#include <QString>

#include <cstdint>

class QLabel;
class QTimer;
class QToolButton;

// The dictation recorder: a small panel over the calling view that records one patient's note into
// its sound file and plays it back, through pellix::ui::AudioDevice(). At most one recorder exists
// in the process; it is a child of the view and is closed (its recording finished and kept) by
// Close(). Failures are shown to the user through pellix::ShowMessage; the old file is never lost.
class CVoiceRecorder : public QFrame
{
    Q_OBJECT
public:
    enum class State
    {
        Idle,
        Recording,
        Playing
    };
    static constexpr int kControlId = 101;

    ~CVoiceRecorder() override;

    // The file name for an account: "<account>.wav" when the account can stand in a file name as it
    // is; otherwise a safe text followed by "~" and 8 hex digits of a hash of the account, so that two
    // accounts never share a file. Never longer than 250 bytes of UTF-8 (room for ".part").
    static QString FileName(const QString& account);
    // The local path of the account's dictation file in "\My Documents\Pellix\".
    static QString DictationPath(const QString& account);

    // Opens the recorder for `path` over `parent` with its top-left corner at `where` (parent
    // coordinates, moved inside the parent when it would stick out); closes any open one first.
    static CVoiceRecorder* Create(QWidget* parent, const QPoint& where, const QString& path);
    // Finishes what the open recorder does (a recording is kept) and closes it; with `owner`, only a
    // recorder over that widget. Nothing happens when none is open.
    static void Close(const QWidget* owner = nullptr);
    static CVoiceRecorder* Current();
    // The dictation command: closes an open recorder; otherwise opens one for the account's file and
    // records when the file does not exist yet, plays it when it does. True when it opened one.
    static bool Toggle(QWidget* parent, const QPoint& where, const QString& account);

    // Records into the file (replacing the old one only when the recording ends cleanly).
    bool Record();
    // Plays the file.
    bool Play();
    // Ends the recording (kept) or the playing.
    void Stop();

    State GetState() const { return m_state; }
    QString GetPath() const { return m_path; }
    QString StatusText() const;

private:
    CVoiceRecorder(QWidget* parent, const QString& path);
    void OnSamples(const int16_t* samples, qsizetype count);
    void OnPlayFinished();
    void UpdateStatus();
    void UpdateButtons();
    QToolButton* AddButton(const QString& name, const QString& text, const QString& tip);

    QString m_path;
    State m_state = State::Idle;
    CWaveFile m_wave;
    int m_rate = 0;
    qint64 m_lengthMs = -1; // of the file, once known
    QElapsedTimer m_playClock;
    QTimer* m_playTimer = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_record = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_ok = nullptr;
};
