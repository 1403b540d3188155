/*
 * Writes mono 16-bit recordings and reads 16-bit PCM WAVE files back. Writing runs from Begin
 * through any number of Append calls to Finish or Abort, and a non-null m_file is what marks a
 * recording as open in between. The header goes out first with an empty data size, so Finish must
 * seek back and patch both size fields before it renames the part file. Reading keeps no state:
 * Read loads the whole file and Parse walks its chunks until it meets the samples.
 */
#include "ui/patients/WaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// 12 bytes of RIFF/WAVE, 24 of the format chunk and 8 of the data chunk's header; the samples
// start right after them.
constexpr qint64 kHeaderBytes = 44;
// The RIFF size field is 32 bits and counts 36 bytes of header besides the data.
constexpr qint64 kMaxDataBytes = 0xFFFFFFFFLL - 36;

void PutU16(char* out, uint16_t value)
{
    qToLittleEndian(value, out);
}
void PutU32(char* out, uint32_t value)
{
    qToLittleEndian(value, out);
}
uint16_t GetU16(const char* in)
{
    return qFromLittleEndian<uint16_t>(in);
}
uint32_t GetU32(const char* in)
{
    return qFromLittleEndian<uint32_t>(in);
}

// The offsets are fixed because the format chunk has its smallest size, 16 bytes. Finish relies on
// them when it rewrites the fields at 4 and 40.
QByteArray Header(int sampleRate, uint32_t dataBytes)
{
    QByteArray header(kHeaderBytes, '\0');
    char* h = header.data();
    memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1); // PCM
    PutU16(h + 22, 1); // mono
    PutU32(h + 24, uint32_t(sampleRate));
    // Bytes per second: 8000 samples a second give 16000.
    PutU32(h + 28, uint32_t(sampleRate) * 2);
    PutU16(h + 32, 2);
    PutU16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
    return header;
}

// A write may take fewer bytes than it was offered, so the rest is offered again. A result of zero
// counts as a failure, otherwise the loop could spin forever.
bool WriteAll(QFile& file, const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

CWaveFile::CWaveFile() = default;

CWaveFile::~CWaveFile()
{
    Abort();
}

// Returns false so that callers can fail in one statement. The error text is fetched before Abort
// destroys the file it came from.
bool CWaveFile::Fail(const QString& error)
{
    m_error = error;
    Abort();
    return false;
}

bool CWaveFile::Begin(const QString& path, int sampleRate)
{
    // An unfinished recording is dropped while m_path still names its part file.
    Abort();
    m_error.clear();
    if (sampleRate <= 0) {
        m_error = QStringLiteral("Invalid sample rate");
        return false;
    }
    m_path = path;
    m_dataBytes = 0;
    // Unbuffered, so that every write reaches the file at once and its failure is seen where it happens.
    m_file = std::make_unique<QFile>(PartPath(path));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        // The text is copied out first, because reset() destroys the object that holds it.
        const QString error = m_file->errorString();
        m_file.reset();
        m_error = error;
        return false;
    }
    // A patient's dictation is for its owner's ears only; a recording made again keeps the
    // permissions its user gave the file.
    const QFileDevice::Permissions permissions =
        QFileInfo::exists(path) ? QFile::permissions(path) : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Set while the file is still empty, before any sound is in it.
    if (!m_file->setPermissions(permissions)) {
        return Fail(m_file->errorString());
    }
    const QByteArray header = Header(sampleRate, 0);
    if (!WriteAll(*m_file, header.constData(), header.size())) {
        return Fail(m_file->errorString());
    }
    return true;
}

bool CWaveFile::Append(const int16_t* samples, qsizetype count)
{
    if (!m_file) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    // Checked before writing, so that both 32-bit size fields can hold their values in Finish: at
    // most 4294967259 bytes of samples. Going over drops the whole recording.
    if (m_dataBytes + qint64(count) * 2 > kMaxDataBytes) {
        return Fail(QStringLiteral("The recording is too long for a sound file"));
    }
    QByteArray bytes(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        qToLittleEndian(samples[i], bytes.data() + i * 2);
    }
    if (!WriteAll(*m_file, bytes.constData(), bytes.size())) {
        return Fail(m_file->errorString());
    }
    // Counted only once the whole block is written, so the patched sizes match what the file
    // holds.
    m_dataBytes += bytes.size();
    return true;
}

bool CWaveFile::Finish()
{
    if (!m_file) {
        return false;
    }
    char size[4];
    // For 8000 samples m_dataBytes is 16000, so 16036 goes here and 16000 at offset 40.
    PutU32(size, uint32_t(36 + m_dataBytes));
    if (!m_file->seek(4) || !WriteAll(*m_file, size, 4)) {
        return Fail(m_file->errorString());
    }
    PutU32(size, uint32_t(m_dataBytes));
    if (!m_file->seek(40) || !WriteAll(*m_file, size, 4) || !m_file->flush()) {
        return Fail(m_file->errorString());
    }
    // On the disk before the rename, so that a crash cannot leave the final name on an empty file.
    if (::fsync(m_file->handle()) != 0) {
        return Fail(QStringLiteral("Could not write the file to the disk"));
    }
    // Closing can fail too, so the error is checked before the old file is replaced.
    m_file->close();
    if (m_file->error() != QFileDevice::NoError) {
        return Fail(m_file->errorString());
    }
    // rename() replaces the old file in one step: it is either the old recording or the new one.
    if (std::rename(QFile::encodeName(PartPath(m_path)).constData(), QFile::encodeName(m_path).constData()) != 0) {
        return Fail(QStringLiteral("Could not replace the old recording"));
    }
    // From here Abort, also when called by the destructor, finds nothing to remove. m_dataBytes
    // stays, so SampleCount() still answers.
    m_file.reset();
    return true;
}

void CWaveFile::Abort()
{
    if (!m_file) {
        return;
    }
    m_file->close();
    QFile::remove(PartPath(m_path));
    m_file.reset();
}

bool CWaveFile::Read(const QString& path, Contents& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return Parse(file.readAll(), contents);
}

bool CWaveFile::Parse(const QByteArray& data, Contents& contents)
{
    const char* d = data.constData();
    const qint64 total = data.size();
    if (total < 12 || memcmp(d, "RIFF", 4) != 0 || memcmp(d + 8, "WAVE", 4) != 0) {
        return false;
    }
    // Chunks beyond what the RIFF size claims are not part of the file.
    const qint64 end = std::min<qint64>(total, 8 + qint64(GetU32(d + 4)));
    bool haveFormat = false;
    int channels = 0, rate = 0, bits = 0;
    qint64 pos = 12;
    while (pos + 8 <= end) {
        const qint64 chunkSize = GetU32(d + pos + 4);
        const qint64 body = pos + 8;
        // Both terms are 64-bit, so a huge chunk size cannot wrap round and pass.
        if (body + chunkSize > end) {
            return false;
        }
        if (memcmp(d + pos, "fmt ", 4) == 0) {
            // A longer format chunk is accepted and its extra bytes are skipped.
            if (chunkSize < 16 || GetU16(d + body) != 1) {
                return false;
            }
            channels = GetU16(d + body + 2);
            // A rate above the int range turns negative and is refused below.
            rate = int(GetU32(d + body + 4));
            const int blockAlign = GetU16(d + body + 12);
            bits = GetU16(d + body + 14);
            if (bits != 16 || channels <= 0 || rate <= 0 || blockAlign != channels * 2) {
                return false;
            }
            haveFormat = true;
        } else if (memcmp(d + pos, "data", 4) == 0) {
            // The samples can't be interpreted before the format is known, and they must be whole
            // frames: stereo takes 4 bytes a frame, so 10 bytes are refused.
            if (!haveFormat || chunkSize % (qint64(channels) * 2) != 0) {
                return false;
            }
            // The caller's contents are touched only here, after the checks, so a failed parse
            // leaves them as they were.
            contents.sampleRate = rate;
            contents.channels = channels;
            contents.bitsPerSample = bits;
            contents.samples.resize(chunkSize / 2);
            for (qint64 i = 0; i < chunkSize / 2; ++i) {
                contents.samples[i] = qFromLittleEndian<int16_t>(d + body + i * 2);
            }
            return true;
        }
        // Chunks are padded to an even size.
        pos = body + chunkSize + (chunkSize & 1);
    }
    return false;
}
