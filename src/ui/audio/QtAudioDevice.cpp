/*
 * Plays and records 16-bit PCM through the default Qt Multimedia devices, with at most one
 * recording and one playback at a time. Input bytes collect in m_pending and leave as whole
 * samples through the caller's callback. Output is put into a QBuffer, converted first if the
 * device refuses the given format, and its end is reported once through the finished callback.
 * Each start first stops what was running in its direction, and each stop clears the members
 * before the Qt object is stopped and deleted later, so both stops can be called from inside a
 * callback.
 */
#include "ui/audio/QtAudioDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kPreferredRate = 11025;

QAudioFormat MonoFormat(int rate, int channels = 1)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Linear resampling and channel duplication, for an output that cannot play the file's own format.
QByteArray Convert(const QList<int16_t>& samples, int fromRate, int toRate, int channels)
{
    // Four samples from 11025 to 22050 Hz give eight frames. Frame 1 lies at 0.5, halfway between
    // samples 0 and 1; frame 7 lies at 3.5, where the capped index makes both neighbours sample 3,
    // so the last value is held. An empty list gives no frames.
    const qint64 frames = fromRate == toRate ? samples.size() : qint64(samples.size()) * toRate / fromRate;
    QByteArray out(frames * channels * 2, Qt::Uninitialized);
    auto* o = reinterpret_cast<int16_t*>(out.data());
    for (qint64 i = 0; i < frames; ++i) {
        const double at = double(i) * fromRate / toRate;
        const qsizetype j = qsizetype(at);
        const double a = samples.value(j), b = samples.value(std::min<qsizetype>(j + 1, samples.size() - 1));
        const auto value = int16_t(std::clamp(a + (b - a) * (at - double(j)), -32768.0, 32767.0));
        for (int c = 0; c < channels; ++c) {
            *o++ = value;
        }
    }
    return out;
}

} // namespace

CQtAudioDevice::CQtAudioDevice() = default;

CQtAudioDevice::~CQtAudioDevice()
{
    // Stopping delivers the samples still buffered, so the recording callback can run here and
    // what it captured must still exist.
    StopRecording();
    StopPlaying();
}

bool CQtAudioDevice::CanRecord() const
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

bool CQtAudioDevice::CanPlay() const
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

int CQtAudioDevice::SampleRate() const
{
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull() || input.isFormatSupported(MonoFormat(kPreferredRate))) {
        return kPreferredRate;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A device starting at 44100 Hz gives 44100.
    return std::clamp(kPreferredRate, input.minimumSampleRate(),
                      std::max(input.minimumSampleRate(), input.maximumSampleRate()));
}

bool CQtAudioDevice::StartRecording(int sampleRate, SamplesCallback onSamples)
{
    StopRecording();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    const QAudioFormat format = MonoFormat(sampleRate);
    if (input.isNull() || !input.isFormatSupported(format)) {
        return false;
    }
    m_source = new QAudioSource(input, format);
    m_onSamples = std::move(onSamples);
    m_pending.clear();
    m_input = m_source->start();
    if (m_input == nullptr || m_source->error() != QAudio::NoError) {
        StopRecording();
        return false;
    }
    QObject::connect(m_input, &QIODevice::readyRead, m_source, [this] { ReadInput(); });
    return true;
}

void CQtAudioDevice::ReadInput()
{
    if (m_input == nullptr) {
        return;
    }
    // A read can end in the middle of a sample. With 5 bytes pending, two samples go out and one
    // byte waits to be joined by the next read.
    m_pending += m_input->readAll();
    const qsizetype count = m_pending.size() / 2;
    if (count == 0) {
        return;
    }
    QList<int16_t> samples(count);
    memcpy(samples.data(), m_pending.constData(), size_t(count) * 2);
    m_pending.remove(0, count * 2);
    // The callback may stop the recording; keep it alive while it runs.
    const SamplesCallback callback = m_onSamples;
    if (callback) {
        callback(samples.constData(), count);
    }
}

void CQtAudioDevice::StopRecording()
{
    if (m_source == nullptr) {
        return;
    }
    // What is still buffered belongs to the recording.
    ReadInput();
    // The callback run by ReadInput may itself have called StopRecording, which leaves nothing to
    // stop here.
    if (m_source == nullptr) {
        return;
    }
    QAudioSource* source = m_source;
    m_source = nullptr;
    m_input = nullptr;
    m_onSamples = nullptr;
    source->disconnect();
    source->stop();
    // Later: this may run inside the source's own signal.
    source->deleteLater();
}

bool CQtAudioDevice::StartPlaying(const QList<int16_t>& samples, int sampleRate, FinishedCallback onFinished)
{
    StopPlaying();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || sampleRate <= 0) {
        return false;
    }
    QAudioFormat format = MonoFormat(sampleRate);
    QByteArray pcm;
    if (output.isFormatSupported(format)) {
        // This constructor copies the bytes, so the caller's list need not outlive the call.
        pcm = QByteArray(reinterpret_cast<const char*>(samples.constData()), samples.size() * 2);
    } else {
        const QAudioFormat preferred = output.preferredFormat();
        format = MonoFormat(preferred.sampleRate(), std::max(1, preferred.channelCount()));
        if (!output.isFormatSupported(format)) {
            return false;
        }
        pcm = Convert(samples, sampleRate, format.sampleRate(), format.channelCount());
    }
    m_sink = new QAudioSink(output, format);
    // The buffer is a child of the sink and is deleted with it, which is why StopPlaying only
    // drops its pointer.
    m_output = new QBuffer(m_sink);
    m_output->setData(pcm);
    m_output->open(QIODevice::ReadOnly);
    m_onFinished = std::move(onFinished);
    QObject::connect(m_sink, &QAudioSink::stateChanged, m_sink, [this](QAudio::State state) {
        if (state == QAudio::IdleState || (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)) {
            // StopPlaying clears m_onFinished, so the callback is copied first. It runs last, when
            // the device is free for a new StartPlaying.
            const FinishedCallback finished = m_onFinished;
            StopPlaying();
            if (finished) {
                finished();
            }
        }
    });
    m_sink->start(m_output);
    if (m_sink->error() != QAudio::NoError) {
        StopPlaying();
        return false;
    }
    return true;
}

void CQtAudioDevice::StopPlaying()
{
    if (m_sink == nullptr) {
        return;
    }
    QAudioSink* sink = m_sink;
    m_sink = nullptr;
    m_output = nullptr;
    m_onFinished = nullptr;
    // Disconnecting before stop() keeps the state change from reaching the handler, so an explicit
    // stop does not report a finish.
    sink->disconnect();
    sink->stop();
    sink->deleteLater();
}

// The module's one entry: a new device, owned by the caller.
extern "C" Q_DECL_EXPORT IAudioDevice* pellix_create_audio_device()
{
    return new CQtAudioDevice;
}
