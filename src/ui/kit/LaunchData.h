#pragma once

#include <QByteArray>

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
