// Feeds arbitrary bytes to the launch-file reader, as the file another program leaves, and as the
// command line that names it.
#include "ui/frame/LaunchFile.h"

#include <QDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The command line's code page is a setting: read it from a device folder that holds nothing.
    qputenv("PELLIX_DEVICE_ROOT", QDir::tempPath().toLocal8Bit() + "/pellix-fuzz-launchfile-empty");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (4u << 20)) {
        return 0;
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    CLaunchData launch;
    if (CLaunchFile::Parse(bytes, launch) == CLaunchFile::Read_Ok) {
        // The block's fields have fixed widths on the device.
        if (launch.account.size() > 99 || launch.firstName.size() > 49 || launch.lastName.size() > 49 ||
            launch.room.size() > 49 || launch.fifth.size() > 53 || launch.account.contains('\0') ||
            (launch.male != 0 && launch.male != 1) || launch.birthDate != std::floor(launch.birthDate)) {
            std::abort();
        }
    }
    int result = 0;
    const QString path = CLaunchFile::PathFromCommandLine(bytes, result);
    if (result != CLaunchFile::Read_Ok && !path.isEmpty()) {
        std::abort();
    }
    return 0;
}
