// The time from starting the program to its first shown window (the login screen), against a bare
// Qt Widgets window started the same way in the same run, and the shared libraries each has mapped
// then. The bare window is started twice over: empty, and showing one line of text, since the font
// set-up that any text needs costs as much as the rest of a bare start and the login screen cannot
// show without text. Runs the three in turn, in a prepared device folder, and reports the medians and
// the ratios; exits non-zero when the program takes more than 1.2 times the window with text.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRuns = 21;
constexpr double kTarget = 1.2;

struct Sample
{
    double ms = -1;
    int libraries = -1;
};

long long Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts the program and reads what its probe printed at the first shown window.
Sample Run(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice()); // Qt's notes on the offscreen platform
    const long long start = Now();
    process.start(program, {});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3 || fields.at(0) != "shown") {
        return {};
    }
    return {double(fields.at(1).toLongLong() - start) / 1e6, fields.at(2).toInt()};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString bare = folder + QStringLiteral("/bench_startup_bare");
    const QString text = folder + QStringLiteral("/bench_startup_text");
    const QString pellix = folder + QStringLiteral("/bench_startup_pellix");

    // A device folder as scripts/run prepares it: the installation folder in the registry file.
    QTemporaryDir device;
    QDir(device.path()).mkpath(QStringLiteral("Program Files/Pellix/Reports"));
    QFile registry(device.filePath(QStringLiteral("registry.ini")));
    if (!registry.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "bench_startup: cannot write %s\n", qPrintable(registry.fileName()));
        return 2;
    }
    registry.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVN\\PPC]\n\"InstallDir\"=sz:\"\\\\Program Files\\\\Pellix\"\n");
    registry.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELLIX_DEVICE_ROOT"), device.path());
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")) && !environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("WAYLAND_DISPLAY"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // One start of each first, so that all find their files in the page cache; then interleaved.
    const QString programs[] = {bare, text, pellix};
    for (const QString& program : programs) {
        Run(program, environment);
    }
    std::vector<double> ms[3];
    int libraries[3] = {-1, -1, -1};
    for (int i = 0; i < kRuns; ++i) {
        for (int k = 0; k < 3; ++k) {
            const Sample sample = Run(programs[k], environment);
            if (sample.ms < 0) {
                std::fprintf(stderr, "bench_startup: %s did not show its window\n", qPrintable(programs[k]));
                return 2;
            }
            ms[k].push_back(sample.ms);
            libraries[k] = sample.libraries;
        }
    }
    const double bareMedian = Median(ms[0]), textMedian = Median(ms[1]), pellixMedian = Median(ms[2]);
    const double ratio = pellixMedian / textMedian;
    std::printf("first shown window, median of %d starts:\n", kRuns);
    std::printf("  bare Qt Widgets window             %7.1f ms  %3d shared libraries\n", bareMedian, libraries[0]);
    std::printf("  bare window with one line of text  %7.1f ms  %3d shared libraries\n", textMedian, libraries[1]);
    std::printf("  pellix login window                %7.1f ms  %3d shared libraries\n", pellixMedian, libraries[2]);
    std::printf("  ratio to the window with text %.2fx (target at most %.1fx); to the empty window %.2fx\n", ratio,
                kTarget, pellixMedian / bareMedian);
    return ratio <= kTarget ? 0 : 1;
}
