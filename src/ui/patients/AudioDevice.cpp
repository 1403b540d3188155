#include "ui/patients/AudioDevice.h"

#include "ui/kit/ModuleLoader.h"

#include <QString>

#include <cstdio>

namespace {

constexpr char kModuleFile[] = "libpellix_audio.so";
constexpr char kCreateSymbol[] = "pellix_create_audio_device";

// What dictation gets when the audio module cannot be loaded: no input and no output, so the
// recorder says that no sound device was found.
class CNoAudioDevice : public IAudioDevice
{
public:
    bool CanRecord() const override { return false; }
    bool CanPlay() const override { return false; }
    int SampleRate() const override { return 11025; }
    bool StartRecording(int, SamplesCallback) override { return false; }
    void StopRecording() override {}
    bool StartPlaying(const QList<int16_t>&, int, FinishedCallback) override { return false; }
    void StopPlaying() override {}
};

QString g_modulePathForTests;

// The device of the module beside the program, else where the build put it; null when none loads.
IAudioDevice* LoadModuleDevice()
{
#ifdef PELLIX_AUDIO_MODULE
    const QString buildPath = QStringLiteral(PELLIX_AUDIO_MODULE);
#else
    const QString buildPath;
#endif
    QString why;
    using Create = IAudioDevice* (*)();
    if (auto create = reinterpret_cast<Create>(
            pellix::ui::LoadModuleFunction(kModuleFile, g_modulePathForTests, buildPath, kCreateSymbol, why))) {
        if (IAudioDevice* device = create()) {
            return device;
        }
        why = QStringLiteral(" it made no device");
    }
    std::fprintf(stderr, "pellix: the audio module %s could not be loaded:%s dictation has no sound device\n",
                 kModuleFile, qPrintable(why + QLatin1Char(';')));
    return nullptr;
}

IAudioDevice* g_device = nullptr;
IAudioDevice* g_moduleDevice = nullptr; // made once; never destroyed
bool g_moduleMissing = false;

} // namespace

namespace pellix::ui {

void SetAudioDevice(IAudioDevice* device)
{
    g_device = device;
}

IAudioDevice& AudioDevice()
{
    if (g_device != nullptr) {
        return *g_device;
    }
    // Never destroyed: Qt Multimedia objects must not outlive the application object.
    if (g_moduleDevice == nullptr) {
        g_moduleDevice = LoadModuleDevice();
        g_moduleMissing = g_moduleDevice == nullptr;
        if (g_moduleMissing) {
            g_moduleDevice = new CNoAudioDevice;
        }
    }
    return *g_moduleDevice;
}

void SetAudioModulePathForTests(const QString& path)
{
    g_modulePathForTests = path;
    if (g_moduleMissing) {
        delete g_moduleDevice; // only the stand-in: a loaded module's device stays
        g_moduleDevice = nullptr;
        g_moduleMissing = false;
    }
}

} // namespace pellix::ui
