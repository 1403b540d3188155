#pragma once

#include "ui/patients/AudioDevice.h"

#include <QByteArray>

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
