#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>

// The sound card as dictation needs it: 16-bit mono samples in and out at one sample rate. The
// recorder talks only to this interface, so tests install a scripted device. A device that cannot
// start says so by returning false; callbacks come on the user-interface thread.
class IAudioDevice
{
public:
    using SamplesCallback = std::function<void(const int16_t* samples, qsizetype count)>;
    using FinishedCallback = std::function<void()>;

    virtual ~IAudioDevice() = default;

    virtual bool CanRecord() const = 0;
    virtual bool CanPlay() const = 0;
    // The rate recordings are made at: 11025 Hz when the input offers it, else the nearest it offers.
    virtual int SampleRate() const = 0;

    // Delivers what the microphone hears until StopRecording().
    virtual bool StartRecording(int sampleRate, SamplesCallback onSamples) = 0;
    virtual void StopRecording() = 0;
    // Plays mono samples recorded at `sampleRate`; `onFinished` runs when the last one has been
    // played, not after StopPlaying().
    virtual bool StartPlaying(const QList<int16_t>& samples, int sampleRate, FinishedCallback onFinished) = 0;
    virtual void StopPlaying() = 0;
};

class QAudioSink;
class QAudioSource;
class QBuffer;
class QIODevice;

// The default input and output of Qt Multimedia (QAudioSource to record, QAudioSink to play).
class CQtAudioDevice : public IAudioDevice
{
public:
    CQtAudioDevice();
    ~CQtAudioDevice() override;

    bool CanRecord() const override;
    bool CanPlay() const override;
    int SampleRate() const override;
    bool StartRecording(int sampleRate, SamplesCallback onSamples) override;
    void StopRecording() override;
    bool StartPlaying(const QList<int16_t>& samples, int sampleRate, FinishedCallback onFinished) override;
    void StopPlaying() override;

private:
    void ReadInput();

    QAudioSource* m_source = nullptr;
    QIODevice* m_input = nullptr;
    QByteArray m_pending; // an odd byte left from the last read
    SamplesCallback m_onSamples;
    QAudioSink* m_sink = nullptr;
    QBuffer* m_output = nullptr;
    FinishedCallback m_onFinished;
};

namespace pellix::ui {

// Not owned; null restores the Qt Multimedia device (made on first use).
void SetAudioDevice(IAudioDevice* device);
IAudioDevice& AudioDevice();

} // namespace pellix::ui
