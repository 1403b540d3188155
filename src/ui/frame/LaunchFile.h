#pragma once

#include "ui/kit/LaunchData.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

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
