#include "ui/patients/AudioDevice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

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

// Loads the module from beside the program, else from where the build put it. The library stays
// loaded for the rest of the run: the device it made lives as long.
QString g_modulePathForTests;
QLibrary* g_module = nullptr; // the loaded module, kept for the rest of the run

IAudioDevice* LoadModuleDevice()
{
    QStringList candidates;
    if (!g_modulePathForTests.isEmpty()) {
        candidates << g_modulePathForTests;
    } else if (QCoreApplication::instance() != nullptr) {
        candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleFile);
    }
#ifdef PELLIX_AUDIO_MODULE
    if (g_modulePathForTests.isEmpty()) {
        candidates << QStringLiteral(PELLIX_AUDIO_MODULE);
    }
#endif
    QString errors;
    for (const QString& path : std::as_const(candidates)) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto* library = new QLibrary(path);
        using Create = IAudioDevice* (*)();
        if (library->load()) {
            if (auto create = reinterpret_cast<Create>(library->resolve(kCreateSymbol))) {
                if (IAudioDevice* device = create()) {
                    g_module = library;
                    return device;
                }
            }
        }
        errors += QStringLiteral(" ") + library->errorString() + QStringLiteral(";");
        library->unload();
        delete library;
    }
    std::fprintf(stderr, "pellix: the audio module %s could not be loaded:%s dictation has no sound device\n",
                 kModuleFile, errors.isEmpty() ? " not found;" : qPrintable(errors));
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
