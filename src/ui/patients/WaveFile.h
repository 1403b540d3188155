#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class QFile;

// The dictation sound file: RIFF/WAVE, 16-bit PCM mono. A recording goes into "<path>.part" and
// replaces the file at <path> only when Finish() has patched the header sizes and every write has
// succeeded, so an interrupted or failed recording never leaves a cut-off file under the final name.
// Failures are reported by the return values, with ErrorString() saying what went wrong.
class CWaveFile
{
public:
    // What Read() found in a file; samples are interleaved when there are several channels.
    struct Contents
    {
        int sampleRate = 0;
        int channels = 0;
        int bitsPerSample = 0;
        QList<int16_t> samples;
    };

    CWaveFile();
    // Aborts an unfinished recording.
    ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // Where a recording for `path` is written until it is committed.
    static QString PartPath(const QString& path) { return path + QStringLiteral(".part"); }

    // Starts writing a mono 16-bit file for `path` at `sampleRate` (into PartPath(path)).
    bool Begin(const QString& path, int sampleRate);
    // Appends samples; false (and the recording is beyond repair) when a write fails.
    bool Append(const int16_t* samples, qsizetype count);
    // Patches the sizes, syncs, and renames the part file over `path`; on failure the part file is
    // removed and the old file at `path` stays as it was.
    bool Finish();
    // Drops the recording: the part file is removed, the old file stays.
    void Abort();

    bool IsOpen() const { return m_file != nullptr; }
    qint64 SampleCount() const { return m_dataBytes / 2; }
    QString ErrorString() const { return m_error; }

    // Reads a RIFF/WAVE file of 16-bit PCM; false for anything else (other encodings, cut-off or
    // inconsistent chunks).
    static bool Read(const QString& path, Contents& contents);
    // The same for the bytes of a file.
    static bool Parse(const QByteArray& data, Contents& contents);

private:
    bool Fail(const QString& error);

    std::unique_ptr<QFile> m_file;
    QString m_path;
    qint64 m_dataBytes = 0;
    QString m_error;
};
