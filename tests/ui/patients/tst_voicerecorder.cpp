/*
 * Tests dictation from the account number to the sound file: naming the file, recording, playing,
 * refusing bad files and surviving broken recordings. A scripted device stands between the
 * recorder and the sound hardware; the tests push samples into it and read back what it was told
 * to play. Recorded samples go through the recorder into a part file that takes the final name
 * only when the recording ends properly, and the result is read both by the program's own reader
 * and by Python. The device, the message sink and the parent window are set up for each test and
 * have to outlive the recorder that uses them.
 */
#include "support/FileBytes.h"
#include "support/FileMode.h"
#include "support/ScopedFileSizeLimit.h"
#include "ui/ViewTestSupport.h"
#include "ui/controls/IconButton.h"
#include "ui/patients/AudioDevice.h"
#include "ui/patients/PatientListView.h"
#include "ui/patients/VoiceRecorder.h"
#include "ui/patients/WaveFile.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// Records what the test hands it and plays by remembering what it was given.
class CScriptedAudioDevice : public IAudioDevice
{
public:
    // The two abilities are plain flags, so that a test can take one away before it opens the
    // recorder.
    bool CanRecord() const override { return m_canRecord; }
    bool CanPlay() const override { return m_canPlay; }
    int SampleRate() const override { return m_rate; }
    // Keeps the callback and notes the rate. A callback being held is what Recording() reports as
    // a recording under way.
    bool StartRecording(int sampleRate, SamplesCallback onSamples) override
    {
        m_recordRate = sampleRate;
        m_onSamples = std::move(onSamples);
        return true;
    }
    // Dropping the callback ends the recording, and also a Hear call that is still handing out
    // chunks.
    void StopRecording() override { m_onSamples = nullptr; }
    // Keeps the samples for comparison and plays nothing. Playing lasts until the recorder stops
    // it or a test calls EndPlaying.
    bool StartPlaying(const QList<int16_t>& samples, int sampleRate, FinishedCallback onFinished) override
    {
        m_played = samples;
        m_playRate = sampleRate;
        m_onFinished = std::move(onFinished);
        return true;
    }
    void StopPlaying() override { m_onFinished = nullptr; }

    bool Recording() const { return m_onSamples != nullptr; }
    bool Playing() const { return m_onFinished != nullptr; }
    // The microphone hears `samples`, delivered in chunks while the recording lasts.
    void Hear(const QList<int16_t>& samples, qsizetype chunk = 500)
    {
        // The callback is tested before each chunk, because the recorder may stop while taking
        // one, as it does when the disk is full.
        for (qsizetype at = 0; at < samples.size() && m_onSamples; at += chunk) {
            // A copy is called, since the recorder may stop the recording from inside the callback
            // and so clear the member while it is still running.
            const SamplesCallback callback = m_onSamples;
            // The last chunk may be shorter: 3004 samples in chunks of 333 give nine full ones and
            // one of 7.
            callback(samples.constData() + at, std::min(chunk, samples.size() - at));
        }
    }
    // Acts as the device reaching the end of the sound; does nothing when no playing is under way.
    void EndPlaying()
    {
        const FinishedCallback finished = m_onFinished;
        // Cleared before the call, so that the device already counts as stopped inside the
        // callback, and a new playing started there would not be wiped out afterwards.
        m_onFinished = nullptr;
        if (finished) {
            finished();
        }
    }

    bool m_canRecord = true;
    bool m_canPlay = true;
    // The rate the device offers; record changes it to see that the recorder follows.
    int m_rate = 11025;
    int m_recordRate = 0;
    // Stays filled after the playing has ended, so that tests can compare it at any time.
    QList<int16_t> m_played;
    int m_playRate = 0;

private:
    // Null whenever nothing is being recorded, as m_onFinished is whenever nothing is being
    // played.
    SamplesCallback m_onSamples;
    FinishedCallback m_onFinished;
};

// A sweep over the whole 16-bit range, both extremes included.
QList<int16_t> Sweep(int count)
{
    QList<int16_t> samples;
    for (int i = 0; i < count; ++i) {
        // Steps of 977 that wrap around at 65536: i = 0 gives -32768, i = 1 gives -31791, and i =
        // 68 has wrapped to 900 and gives -31868.
        samples << int16_t((i * 977) % 65536 - 32768);
    }
    // Four fixed samples follow, so Sweep(3000) holds 3004. File sizes and frame counts in the
    // tests include them.
    samples << int16_t(-32768) << int16_t(32767) << int16_t(0) << int16_t(-1);
    return samples;
}

// Python's own wave module, the independent reader and writer of the files.
const char kWaveScript[] = R"(import struct, sys, wave
mode, path = sys.argv[1], sys.argv[2]
if mode == 'read':
    w = wave.open(path, 'rb')
    n = w.getnframes()
    frames = w.readframes(n)
    print(w.getframerate(), w.getnchannels(), w.getsampwidth(), n, w.getcomptype())
    print(' '.join(str(s) for s in struct.unpack('<%dh' % (len(frames) // 2), frames)))
else:
    samples = [int(s) for s in sys.stdin.read().split()]
    w = wave.open(path, 'wb')
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(int(sys.argv[3]))
    w.writeframes(struct.pack('<%dh' % len(samples), *samples))
    w.close()
)";

// Writes the numbers separated by blanks, the form in which the wave script both prints and reads
// them.
QString Samples(const QList<int16_t>& samples)
{
    QStringList texts;
    for (int16_t s : samples) {
        texts << QString::number(s);
    }
    return texts.join(u' ');
}

// A 16-bit PCM header with the given fields, for the reader's refusals.
QByteArray Wave(int format, int channels, int bits, int rate, const QByteArray& data, int dataSize = -1)
{
    // A header of 44 bytes, zeroed first and then filled field by field, little-endian as RIFF
    // requires.
    QByteArray h(44, '\0');
    memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out the first eight bytes of the file: with 4 data bytes the file has
    // 48, and the field says 40.
    qToLittleEndian<uint32_t>(uint32_t(36 + data.size()), h.data() + 4);
    // Covers two fields that follow each other, the form type and the id of the format chunk with
    // its trailing blank.
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    // The length of the plain PCM format chunk, which runs from offset 20 to 35.
    qToLittleEndian<uint32_t>(16, h.data() + 16);
    qToLittleEndian<uint16_t>(uint16_t(format), h.data() + 20);
    qToLittleEndian<uint16_t>(uint16_t(channels), h.data() + 22);
    qToLittleEndian<uint32_t>(uint32_t(rate), h.data() + 24);
    // Bytes per second: 8000 Hz, one channel and 16 bits give 16000.
    qToLittleEndian<uint32_t>(uint32_t(rate * channels * bits / 8), h.data() + 28);
    // Bytes per frame, 2 for one channel of 16 bits.
    qToLittleEndian<uint16_t>(uint16_t(channels * bits / 8), h.data() + 32);
    qToLittleEndian<uint16_t>(uint16_t(bits), h.data() + 34);
    memcpy(h.data() + 36, "data", 4);
    // A negative dataSize means the true size. Any other value is written as it is, so that a
    // header can promise more than follows.
    qToLittleEndian<uint32_t>(uint32_t(dataSize < 0 ? data.size() : dataSize), h.data() + 40);
    return h + data;
}

// Two patients, so that more than one row can be selected. Their account numbers decide the names
// of the dictation files.
const QList<CTestPatientSpec> kPatients = {
    {QStringLiteral("Grace"), QStringLiteral("Adams"), QStringLiteral("100231"), 0, {1961, 3, 7, 0, 0, 0}, "4B"},
    {QStringLiteral("Henry"), QStringLiteral("Baker"), QStringLiteral("100232"), 1, {1948, 11, 21, 0, 0, 0}, "12"}};

} // namespace

// Most tests call the recorder or the wave file directly under a plain parent window; the last two
// go through the patient list with a bench of their own.
class TestVoiceRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_audio = std::make_unique<CScriptedAudioDevice>();
        // Only a pointer is handed over. The test keeps the device and has to take the pointer
        // back before freeing it.
        pellix::ui::SetAudioDevice(m_audio.get());
        m_device = std::make_unique<CTestDevice>();
        m_scopedSink = std::make_unique<CScopedMessageSink>(&m_sink);
        // The sink is a plain member that lives through all tests, so the messages of the previous
        // one have to be removed.
        m_sink.Clear();
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(480, 640);
        // A child widget counts as visible only while its parent is shown, and toggleSequence
        // checks that the recorder is visible.
        m_parent->show();
    }
    // Takes down in the order of use: the recorder first, while its parent, the sink and the
    // device still exist.
    void cleanup()
    {
        CVoiceRecorder::Close();
        m_parent.reset();
        // Objects given to deleteLater are normally freed by the event loop; here they are freed
        // by hand before the things they may use go away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_scopedSink.reset();
        m_device.reset();
        // Unset before the device is freed, so that no pointer to a dead object stays behind.
        pellix::ui::SetAudioDevice(nullptr);
        m_audio.reset();
    }

    // Accounts become names a file system takes; an account that needs nothing keeps its exact name,
    // any other gets "~" and a hash.
    void fileNames_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("safe"); // the text before "~hash" (or before ".wav" when unchanged)
        QTest::addColumn<bool>("changed");
        QTest::newRow("plain") << QStringLiteral("A123") << QStringLiteral("A123") << false;
        // A dot inside the name is kept, while the leading dots of the parent folder case are
        // replaced.
        QTest::newRow("spaces, comma, dot") << QStringLiteral("Smith, J. 4") << QStringLiteral("Smith, J. 4") << false;
        QTest::newRow("non-ASCII") << QStringLiteral("Müller-日本") << QStringLiteral("Müller-日本") << false;
        QTest::newRow("parent folder") << QStringLiteral("../x") << QStringLiteral("___x") << true;
        QTest::newRow("only dots") << QStringLiteral("..") << QStringLiteral("__") << true;
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a_b") << true;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b") << true;
        // Only the colon is replaced; the letters of the account stay.
        QTest::newRow("device name") << QStringLiteral("con:") << QStringLiteral("con_") << true;
        QTest::newRow("reserved characters")
            << QStringLiteral("a*b?c\"d<e>f|g") << QStringLiteral("a_b_c_d_e_f_g") << true;
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows, and the c would become part of it.
        QTest::newRow("control characters") << QStringLiteral("a\tb\x01"
                                                              "c\x7f") +
                                                   QChar(0x85)
                                            << QStringLiteral("a_b_c__") << true;
        // Half of a surrogate pair has no UTF-8 form, so it cannot be part of a file name as it
        // stands.
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) << QStringLiteral("a_") << true;
        QTest::newRow("empty") << QString() << QStringLiteral("_") << true;
        // Nothing is replaced, but the hash is added all the same, so that an account with a tilde
        // cannot look like a name that was made up for another one.
        QTest::newRow("tilde") << QStringLiteral("a~1") << QStringLiteral("a~1") << true;
        // The limit is 250 bytes. The tilde, eight hash digits and ".wav" take 13, which leaves
        // 237 for the text; with two-byte characters that is 118 of them, or 236 bytes.
        QTest::newRow("300 characters") << QString(300, u'A') << QString(237, u'A') << true;
        // Two bytes each: cut at a character, never inside one.
        QTest::newRow("300 two-byte characters") << QString(300, QChar(0xE9)) << QString(118, QChar(0xE9)) << true;
        // An unchanged name only adds ".wav": 246 and 4 make exactly 250.
        QTest::newRow("246 bytes fit") << QString(246, u'B') << QString(246, u'B') << false;
        // 247 and 4 would make 251, so the name is cut to 237 and gets a hash.
        QTest::newRow("247 bytes do not") << QString(247, u'B') << QString(237, u'B') << true;
    }
    // Checks the form of the name, its length, that a real file system accepts it and that the
    // full path stays in the dictation folder.
    void fileNames()
    {
        QFETCH(QString, account);
        QFETCH(QString, safe);
        QFETCH(bool, changed);
        const QString name = CVoiceRecorder::FileName(account);
        if (changed) {
            // The first group is greedy and runs to the last tilde, so the account's own tilde in
            // "a~1" stays in the captured text.
            const QRegularExpression form(QStringLiteral("^(.*)~[0-9a-f]{8}\\.wav$"),
                                          QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch match = form.match(name);
            QVERIFY2(match.hasMatch(), qPrintable(name));
            QCOMPARE(match.captured(1), safe);
        } else {
            QCOMPARE(name, safe + QStringLiteral(".wav"));
        }
        // With ".part" added, 250 bytes become 255, the longest file name that common Linux file
        // systems take.
        QVERIFY(name.toUtf8().size() <= 250);
        // A name that is not valid text would come back from UTF-8 changed.
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
        // The file system takes it, ".part" included, right in the folder.
        QTemporaryDir dir;
        QFile file(dir.path() + u'/' + name + QStringLiteral(".part"));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        // Exactly one entry with exactly this name: a separator left in the name would have put
        // the file somewhere else.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name + QStringLiteral(".part")});
        // The path stays in the dictation folder.
        const QString path = CVoiceRecorder::DictationPath(account);
        QCOMPARE(QFileInfo(path).fileName(), name);
        QCOMPARE(QFileInfo(path).dir().dirName(), QStringLiteral("Pellix"));
    }

    // Accounts that differ only where a name must change never share a file.
    void distinctNames()
    {
        // Five of these turn into the text "a_b" and differ only by their hash. The two long ones
        // lose their last character when cut, so their hash has to come from the whole account.
        const QStringList accounts = {QStringLiteral("a/b"),  QStringLiteral("a\\b"),    QStringLiteral("a:b"),
                                      QStringLiteral("a_b"),  QStringLiteral("a*b"),     QStringLiteral("a\tb"),
                                      QStringLiteral("a_b~"), QString(300, u'x') + u'1', QString(300, u'x') + u'2'};
        // A set keeps equal names once, so equal sizes mean that no two accounts share a name.
        QSet<QString> names;
        for (const QString& account : accounts) {
            names.insert(CVoiceRecorder::FileName(account));
        }
        QCOMPARE(names.size(), accounts.size());
        QCOMPARE(CVoiceRecorder::FileName(QStringLiteral("a_b")), QStringLiteral("a_b.wav"));
    }

    // A recording reads back, header and samples, through Python's wave module and our own reader; until
    // it ends it lives only in the ".part" file.
    void record_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("11025 Hz") << 11025;
        QTest::newRow("the device offers only 16000 Hz") << 16000;
    }
    void record()
    {
        QFETCH(int, rate);
        // Set before the recorder opens, because the recorder asks the device for its rate when it
        // starts.
        m_audio->m_rate = rate;
        const QString path = CVoiceRecorder::DictationPath(QStringLiteral("A123"));
        // No file exists for this account yet, so the command starts a recording instead of
        // playing.
        QVERIFY(CVoiceRecorder::Toggle(m_parent.get(), QPoint(10, 10), QStringLiteral("A123")));
        CVoiceRecorder* recorder = CVoiceRecorder::Current();
        QVERIFY(recorder != nullptr);
        QCOMPARE(recorder->GetState(), CVoiceRecorder::State::Recording);
        QCOMPARE(m_audio->m_recordRate, rate);
        const QList<int16_t> samples = Sweep(3000);
        // 333 does not divide the 3004 samples, so the last chunk is a short one.
        m_audio->Hear(samples, 333);
        QVERIFY(QFileInfo::exists(CWaveFile::PartPath(path)));
        QVERIFY(!QFileInfo::exists(path));
        recorder->Stop();
        QVERIFY(!m_audio->Recording());
        QVERIFY(!QFileInfo::exists(CWaveFile::PartPath(path)));
        // The header and two bytes per sample: 44 + 6008 = 6052.
        QCOMPARE(ReadAll(path).size(), 44 + samples.size() * 2);
        // A patient's dictation is for its owner only.
        QCOMPARE(FileMode(path), 0600);

        CWaveFile::Contents contents;
        QVERIFY(CWaveFile::Read(path, contents));
        QCOMPARE(contents.sampleRate, rate);
        QCOMPARE(contents.channels, 1);
        QCOMPARE(contents.bitsPerSample, 16);
        QCOMPARE(contents.samples, samples);

        QByteArray output;
        // False means that the test has been skipped or failed already, so there is nothing left
        // to compare. The program's own reader was checked before this point.
        if (!Python({QStringLiteral("read"), path}, {}, output)) {
            return;
        }
        const QList<QByteArray> lines = output.split('\n');
        // For 11025 Hz the script prints "11025 1 2 3004 NONE": rate, channels, bytes per sample,
        // frames, and Python's word for uncompressed.
        QCOMPARE(QString::fromUtf8(lines.value(0)), QStringLiteral("%1 1 2 %2 NONE").arg(rate).arg(samples.size()));
        QCOMPARE(QString::fromUtf8(lines.value(1)), Samples(samples));
    }

    // A file written by another program plays: the device gets its samples at its rate.
    void playExisting()
    {
        const QString path = CVoiceRecorder::DictationPath(QStringLiteral("B7"));
        // The folder has to exist, since Python writes the file straight into it.
        QVERIFY(pellix::EnsureDeviceFolder(QStringLiteral("\\My Documents\\Pellix")));
        const QList<int16_t> samples = Sweep(1500);
        QByteArray output;
        // 8000 Hz is not the device's own rate of 11025, so the later check shows that the rate
        // comes from the file.
        if (!Python({QStringLiteral("write"), path, QStringLiteral("8000")}, Samples(samples).toUtf8(), output)) {
            return;
        }
        // A file exists for the account now, so the same command plays it.
        QVERIFY(CVoiceRecorder::Toggle(m_parent.get(), QPoint(0, 0), QStringLiteral("B7")));
        CVoiceRecorder* recorder = CVoiceRecorder::Current();
        QCOMPARE(recorder->GetState(), CVoiceRecorder::State::Playing);
        QCOMPARE(m_audio->m_playRate, 8000);
        QCOMPARE(m_audio->m_played, samples);
        QVERIFY(recorder->StatusText().startsWith(QStringLiteral("Playing")));
        // After the device reports the end, the recorder stays open and goes idle with its time
        // back at zero.
        m_audio->EndPlaying();
        QCOMPARE(recorder->GetState(), CVoiceRecorder::State::Idle);
        QCOMPARE(recorder->StatusText(), QStringLiteral("Stopped 0:00"));
        QCOMPARE(m_sink.Messages(), QList<Message>{});
    }

    // What is not a 16-bit PCM RIFF/WAVE file is refused, and the recorder says it cannot read it.
    void readerRefuses_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The length is given because the bytes contain zeros, at the first of which a plain C
        // string would end.
        const QByteArray four("\x01\x00\x02\x00", 4);
        QTest::newRow("not RIFF") << QByteArray("RIFX").append(Wave(1, 1, 16, 8000, four).mid(4));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("8-bit") << Wave(1, 1, 8, 8000, four);
        // Format code 3 is floating point in a RIFF header; 1 is PCM.
        QTest::newRow("float") << Wave(3, 1, 16, 8000, four);
        // The header promises 4000 bytes where only 4 follow.
        QTest::newRow("data cut off") << Wave(1, 1, 16, 8000, four, 4000);
        // Three bytes are one sample and a half.
        QTest::newRow("half a sample") << Wave(1, 1, 16, 8000, QByteArray("\x01\x00\x02", 3));
        // 40 bytes end right before the field with the data size.
        QTest::newRow("header only") << Wave(1, 1, 16, 8000, four).left(40);
    }
    // Puts each bad file where a dictation would be, tries the reader alone and then the whole
    // recorder on it.
    void readerRefuses()
    {
        QFETCH(QByteArray, file);
        const QString path = CVoiceRecorder::DictationPath(QStringLiteral("C1"));
        QVERIFY(pellix::EnsureDeviceFolder(QStringLiteral("\\My Documents\\Pellix")));
        QVERIFY(WriteAll(path, file));
        CWaveFile::Contents contents;
        QVERIFY(!CWaveFile::Read(path, contents));
        // The recorder opens even though the file cannot be read; it only does not play.
        QVERIFY(CVoiceRecorder::Toggle(m_parent.get(), QPoint(0, 0), QStringLiteral("C1")));
        QVERIFY(!m_audio->Playing());
        QCOMPARE(m_sink.Messages(), (QList<Message>{{QStringLiteral("The dictation file could not be read."),
                                                     QStringLiteral("Dictation"), MB_OK | MB_ICONEXCLAMATION}}));
        // The file is left for the user to record over.
        QCOMPARE(ReadAll(path), file);
    }

    // A recording that does not end cleanly leaves the old file whole and no part file behind.
    void interrupted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("aborted") << QStringLiteral("abort");
        QTest::newRow("writer destroyed unfinished") << QStringLiteral("destroy");
        QTest::newRow("disk full while recording") << QStringLiteral("full");
    }
    // Writes a good dictation first, breaks off a second one in the given way and expects the
    // bytes of the first to be unchanged.
    void interrupted()
    {
        QFETCH(QString, how);
        const QString path = CVoiceRecorder::DictationPath(QStringLiteral("D9"));
        QVERIFY(pellix::EnsureDeviceFolder(QStringLiteral("\\My Documents\\Pellix")));
        {
            // The inner block ends the first writer before its file is read back.
            CWaveFile old;
            QVERIFY(old.Begin(path, 11025));
            const QList<int16_t> samples = Sweep(100);
            QVERIFY(old.Append(samples.constData(), samples.size()));
            QVERIFY(old.Finish());
        }
        const QByteArray before = ReadAll(path);
        QVERIFY(!before.isEmpty());
        const QList<int16_t> longer = Sweep(5000);
        if (how == QStringLiteral("full")) {
            // Created directly with the path, because Toggle would play the dictation that already
            // exists.
            CVoiceRecorder* recorder = CVoiceRecorder::Create(m_parent.get(), QPoint(0, 0), path);
            {
                // The first chunk of 500 samples alone is 1000 bytes, so the header and that chunk
                // no longer fit. The block lifts the limit again before the checks.
                const ScopedFileSizeLimit limit(1000);
                QVERIFY(recorder->Record());
                m_audio->Hear(longer);
            }
            QCOMPARE(recorder->GetState(), CVoiceRecorder::State::Idle);
            // The recorder has to stop the device by itself when writing fails, and tell the user
            // once, not for each chunk.
            QVERIFY(!m_audio->Recording());
            QCOMPARE(m_sink.Messages().size(), 1);
            QVERIFY2(m_sink.Messages().first().text.startsWith(QStringLiteral("The dictation could not be saved")),
                     qPrintable(m_sink.Messages().first().text));
            CVoiceRecorder::Close();
        } else {
            // Held by a pointer, so that the test can destroy the writer at a chosen moment.
            auto writer = std::make_unique<CWaveFile>();
            QVERIFY(writer->Begin(path, 11025));
            QVERIFY(writer->Append(longer.constData(), longer.size()));
            QVERIFY(QFileInfo::exists(CWaveFile::PartPath(path)));
            if (how == QStringLiteral("abort")) {
                writer->Abort();
                // After an abort there is nothing left to finish, so a later Finish must fail and
                // not replace the old file.
                QVERIFY(!writer->Finish());
            }
            // In the destroy case neither Finish nor Abort was called, so the destructor alone has
            // to remove the part file.
            writer.reset();
        }
        QCOMPARE(ReadAll(path), before);
        QVERIFY(!QFileInfo::exists(CWaveFile::PartPath(path)));
        // Looks for part files of any name, not only the expected one.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList{});
    }

    // The dictation command: the first opens a recording, the next finishes it, the one after plays it.
    void toggleSequence()
    {
        const QString path = CVoiceRecorder::DictationPath(QStringLiteral("A123"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("A123.wav"));
        QVERIFY(CVoiceRecorder::Toggle(m_parent.get(), QPoint(5, 5), QStringLiteral("A123")));
        QCOMPARE(CVoiceRecorder::Current()->GetState(), CVoiceRecorder::State::Recording);
        QCOMPARE(CVoiceRecorder::Current()->parentWidget(), m_parent.get());
        QVERIFY(CVoiceRecorder::Current()->isVisible());
        // Two seconds at 11025 Hz and four samples more, which the status shows as 0:02.
        const QList<int16_t> samples = Sweep(11025 * 2);
        m_audio->Hear(samples);
        QCOMPARE(CVoiceRecorder::Current()->StatusText(), QStringLiteral("Recording 0:02"));

        // Toggle returns true when a recorder is open afterwards; here it finishes and closes the
        // one that was recording, hence false.
        QVERIFY(!CVoiceRecorder::Toggle(m_parent.get(), QPoint(5, 5), QStringLiteral("A123")));
        QCOMPARE(CVoiceRecorder::Current(), nullptr);
        QVERIFY(!m_audio->Recording());
        CWaveFile::Contents contents;
        QVERIFY(CWaveFile::Read(path, contents));
        QCOMPARE(contents.samples, samples);

        // The recording has left a file, so the third call plays what the first one recorded.
        QVERIFY(CVoiceRecorder::Toggle(m_parent.get(), QPoint(5, 5), QStringLiteral("A123")));
        QCOMPARE(CVoiceRecorder::Current()->GetState(), CVoiceRecorder::State::Playing);
        QCOMPARE(m_audio->m_played, samples);
        // OK closes it too.
        QTest::mouseClick(CVoiceRecorder::Current()->findChild<QToolButton*>(QStringLiteral("ok")), Qt::LeftButton);
        QCOMPARE(CVoiceRecorder::Current(), nullptr);
        QVERIFY(!m_audio->Playing());
        QCOMPARE(m_sink.Messages(), QList<Message>{});
    }

    // Without a sound device the command says so and opens nothing.
    void noDevice_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("nothing to record with") << false;
        QTest::newRow("nothing to play with") << true;
    }
    void noDevice()
    {
        QFETCH(bool, fileExists);
        // Only the ability that the case needs is taken away: with a file the recorder wants to
        // play, and being able to record must not help it.
        m_audio->m_canRecord = fileExists;
        m_audio->m_canPlay = !fileExists;
        if (fileExists) {
            QVERIFY(pellix::EnsureDeviceFolder(QStringLiteral("\\My Documents\\Pellix")));
            // A valid file with a single silent sample, so that reading it cannot be what goes
            // wrong.
            QVERIFY(WriteAll(CVoiceRecorder::DictationPath(QStringLiteral("E5")),
                             Wave(1, 1, 16, 8000, QByteArray(2, '\0'))));
        }
        QVERIFY(!CVoiceRecorder::Toggle(m_parent.get(), QPoint(0, 0), QStringLiteral("E5")));
        QCOMPARE(CVoiceRecorder::Current(), nullptr);
        QCOMPARE(m_sink.Messages(),
                 (QList<Message>{{QStringLiteral("No sound device was found, so dictation cannot record or play."),
                                  QStringLiteral("Dictation"), MB_OK | MB_ICONEXCLAMATION}}));
    }

    // The patient list's dictation button, through the real frame: it records the first selected row's
    // patient over the button, a grid change finishes it, and the view going away finishes it too.
    void patientList()
    {
        // The bench records messages in its own sink, so this test reads bench.m_sink and not the
        // member.
        CViewTestBench bench;
        // The bench has its own sink and device root.
        pellix::ui::SetAudioDevice(m_audio.get());
        bench.StorePatients(kPatients);
        CMainFrame& frame = bench.Show(IDD_PATIENTLIST);
        auto* view = bench.Current<CPatientListView>();
        QVERIFY(view != nullptr);
        CIconButton* button = view->GetButton(CPatientListView::IDC_DICTATION);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("Dictation (Alt+D)"));
        // No row, no recorder.
        view->ExecuteCommand(CPatientListView::IDC_DICTATION);
        QCOMPARE(CVoiceRecorder::Current(), nullptr);

        CGridListCtrl* grid = view->GetGrid();
        const int adams = RowOf(grid, QStringLiteral("Adams, Grace")),
                  baker = RowOf(grid, QStringLiteral("Baker, Henry"));
        QVERIFY(grid->SetItemSelected(adams, true));
        QVERIFY(grid->SetItemSelected(baker, true));
        const int first = std::min(adams, baker);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        CVoiceRecorder* recorder = CVoiceRecorder::Current();
        QVERIFY(recorder != nullptr);
        QCOMPARE(recorder->parentWidget(), view);
        QCOMPARE(recorder->pos(), button->mapTo(view, QPoint(0, -26)));
        QVERIFY(recorder->isVisible());
        // The first selected row in row order.
        const QString path =
            CVoiceRecorder::DictationPath(first == adams ? QStringLiteral("100231") : QStringLiteral("100232"));
        QCOMPARE(recorder->GetPath(), path);
        QCOMPARE(recorder->GetState(), CVoiceRecorder::State::Recording);
        m_audio->Hear(Sweep(11025));
        frame.grab();
        QApplication::processEvents();
        SaveScreenshot(&frame, QStringLiteral("view132-dictation"));

        // Selecting another row closes it, the recording kept.
        grid->SetItemSelected(first == adams ? baker : adams, false);
        QCOMPARE(CVoiceRecorder::Current(), nullptr);
        QVERIFY(!m_audio->Recording());
        CWaveFile::Contents contents;
        QVERIFY(CWaveFile::Read(path, contents));
        QCOMPARE(contents.samples.size(), Sweep(11025).size());

        // The next command plays it; a new recording is finished when the view goes away.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(CVoiceRecorder::Current()->GetState(), CVoiceRecorder::State::Playing);
        QVERIFY(CVoiceRecorder::Current()->Record());
        m_audio->Hear(Sweep(200));
        bench.m_frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(CVoiceRecorder::Current(), nullptr);
        QVERIFY(!m_audio->Recording());
        QVERIFY(CWaveFile::Read(path, contents));
        QCOMPARE(contents.samples, Sweep(200));
        QCOMPARE(bench.m_sink.Messages(), QList<Message>{});
    }

    void patientListNoDevice()
    {
        CViewTestBench bench;
        m_audio->m_canRecord = false;
        m_audio->m_canPlay = false;
        bench.StorePatients(kPatients);
        bench.Show(IDD_PATIENTLIST);
        auto* view = bench.Current<CPatientListView>();
        QVERIFY(view->GetGrid()->SetItemSelected(0, true));
        QTest::mouseClick(view->GetButton(CPatientListView::IDC_DICTATION), Qt::LeftButton);
        QCOMPARE(CVoiceRecorder::Current(), nullptr);
        QCOMPARE(bench.m_sink.Messages(),
                 (QList<Message>{{QStringLiteral("No sound device was found, so dictation cannot record or play."),
                                  QStringLiteral("Dictation"), MB_OK | MB_ICONEXCLAMATION}}));
    }

private:
    // Runs the wave script; skips the test when there is no Python.
    bool Python(const QStringList& args, const QByteArray& input, QByteArray& output)
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) {
            QTest::qSkip("python3 is not installed: no independent reader of the sound file", __FILE__, __LINE__);
            return false;
        }
        QTemporaryDir dir;
        const QString script = dir.path() + QStringLiteral("/wavecheck.py");
        if (!WriteAll(script, kWaveScript)) {
            QTest::qFail("cannot write the script", __FILE__, __LINE__);
            return false;
        }
        QProcess process;
        process.start(python, QStringList{script} + args);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            QTest::qFail(
                qPrintable(QStringLiteral("python3 failed: ") + QString::fromUtf8(process.readAllStandardError())),
                __FILE__, __LINE__);
            return false;
        }
        output = process.readAllStandardOutput().trimmed();
        return true;
    }

    std::unique_ptr<CScriptedAudioDevice> m_audio;
    std::unique_ptr<CTestDevice> m_device;
    CRecordingMessageSink m_sink;
    std::unique_ptr<CScopedMessageSink> m_scopedSink;
    std::unique_ptr<QWidget> m_parent;
};

QTEST_MAIN(TestVoiceRecorder)
#include "tst_voicerecorder.moc"
