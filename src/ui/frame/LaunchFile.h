#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

// The patient another program hands over in its launch file. The texts stay in the file's 8-bit
// code page; the views convert them when they use them.
struct CLaunchData
{
    QByteArray account;   // at most 99 bytes
    QByteArray firstName; // at most 49
    QByteArray lastName;  // at most 49
    QByteArray room;      // at most 49
    QByteArray fifth;     // at most 53; nothing reads it
    double admissionDate = 0;
    double birthDate = 0;
    std::uint32_t birthSeconds = 0;
    std::uint32_t admissionSeconds = 0;
    int male = 0;
};

namespace pellix::launch {

// The last successful read; a failed read leaves it as it was.
inline CLaunchData g_launchData;
// 1 once any read succeeded.
inline int LaunchDataPresent = 0;
// 1 while the launch data waits to be applied by a view.
inline int LaunchPending = 1;

} // namespace pellix::launch

// Reads the launch file named on the command line into the launch data.
class CLaunchFile
{
public:
    enum Result
    {
        Read_Ok = 1,
        Read_CannotOpen = -1,
        Read_CannotRead = -2,
        Read_UnknownCommandLine = -3,
        Read_EmptyCommandLine = -5,
    };

    static constexpr int kMaxPath = 259;       // bytes of the path, without its terminator
    static constexpr int kMaxFileBytes = 1024; // bytes of the file looked at

    // The raw bytes of the command line after the program name, as they were given.
    static void SetCommandLine(const QByteArray& commandLine);
    static QByteArray GetCommandLine();
    // The program's arguments joined by single spaces, byte for byte.
    static QByteArray CommandLineFromArguments(int argc, char** argv);
    // Brought to the front by every read; not owned.
    static void SetMainWindow(QWidget* window);

    // 1: read, LaunchDataPresent set; -1 cannot open; -2 cannot read or malformed; -3 a command line
    // of neither form; -5 an empty command line.
    static int Read();
    // The same on given bytes, into `data`, without touching the flags; for the reader above.
    static int Parse(const QByteArray& fileBytes, CLaunchData& data);
    // The device path the command line names, or empty with the failure result in `result`.
    static QString PathFromCommandLine(const QByteArray& commandLine, int& result);
    // 1462 + whole days of `seconds` since 1904-01-01: an OLE day number without the time of day.
    static double SecondsToDate(std::uint32_t seconds);
};
