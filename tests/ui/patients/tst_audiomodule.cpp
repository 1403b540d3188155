#include "support/Mapped.h"
#include "ui/patients/AudioDevice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The sound device comes from a module loaded on first use: nothing of Qt Multimedia is mapped
// before, a missing or broken module leaves dictation without a device, and the real one loads.
class TestAudioModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingModule_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("not a library") << QByteArray("not an ELF file");
    }

    void missingModule()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("libpellix_audio.so"));
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        pellix::ui::SetAudioModulePathForTests(path);
        IAudioDevice& device = pellix::ui::AudioDevice();
        QVERIFY(!device.CanRecord());
        QVERIFY(!device.CanPlay());
        QVERIFY(!device.StartRecording(device.SampleRate(), [](const int16_t*, qsizetype) {}));
        QVERIFY(!device.StartPlaying(QList<int16_t>{1, 2, 3}, 11025, [] {}));
        QVERIFY(!Mapped("libQt6Multimedia"));
    }

    void loadsOnFirstUse()
    {
        pellix::ui::SetAudioModulePathForTests(QString());
        QVERIFY(!Mapped("libQt6Multimedia"));
        QVERIFY(!Mapped("libpellix_audio"));
        IAudioDevice& device = pellix::ui::AudioDevice();
        QVERIFY(Mapped("libpellix_audio"));
        QVERIFY(Mapped("libQt6Multimedia"));
        QVERIFY(device.SampleRate() > 0);
        // The same device on every later use.
        QCOMPARE(&pellix::ui::AudioDevice(), &device);
    }
};

QTEST_MAIN(TestAudioModule)
#include "tst_audiomodule.moc"
