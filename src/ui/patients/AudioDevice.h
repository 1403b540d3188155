#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

namespace pellix::ui {

// Not owned; null restores the Qt Multimedia device, which the audio module (libpellix_audio.so)
// makes on first use. Without the module the device can neither record nor play.
void SetAudioDevice(IAudioDevice* device);
IAudioDevice& AudioDevice();
// Loads the module from this file instead (empty: beside the program, then where the build put it).
// Takes effect while no module has been loaded.
void SetAudioModulePathForTests(const QString& path);

} // namespace pellix::ui
