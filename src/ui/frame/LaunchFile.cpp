/*
 * Turns a command line into launch data. Read takes the bytes stored by SetCommandLine,
 * PathFromCommandLine picks a device path out of them, and Parse decodes at most the first 1024
 * bytes of that file into the shared g_launchData. SetCommandLine therefore has to run before
 * Read; with nothing stored, Read ends in Read_EmptyCommandLine. LaunchDataPresent is set only
 * after a complete parse, and a failed read leaves both it and the data as they were.
 */
#include "ui/frame/LaunchFile.h"

#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray g_commandLine;
QPointer<QWidget> g_mainWindow;

constexpr char kTag[] = "QBNI";
// The tag read as a little-endian number equal to 'QBNI': its letters in reverse order.
constexpr char kReversedTag[] = "INBQ";

std::uint32_t ReadUInt32(const QByteArray& bytes, int offset)
{
    // The caller makes sure that four bytes exist at `offset`. Reading them as unsigned keeps
    // bytes from 0x80 up from being sign-extended; 01 02 00 00 gives 1 + 512 = 513.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The NUL-ended text at `offset`, at most `maxLength` bytes before its NUL; false when the NUL is
// missing or too far.
bool ReadText(const QByteArray& bytes, qsizetype& offset, int maxLength, QByteArray& text)
{
    const qsizetype nul = bytes.indexOf('\0', offset);
    // From offset 12 with a limit of 99, a NUL at 111 passes and one at 112 fails.
    if (nul < 0 || nul - offset > maxLength) {
        return false;
    }
    text = bytes.mid(offset, nul - offset);
    offset = nul + 1;
    return true;
}

} // namespace

void CLaunchFile::SetCommandLine(const QByteArray& commandLine)
{
    g_commandLine = commandLine;
}

QByteArray CLaunchFile::GetCommandLine()
{
    return g_commandLine;
}

QByteArray CLaunchFile::CommandLineFromArguments(int argc, char** argv)
{
    QByteArray line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line.append(' ');
        }
        line.append(argv[i]);
    }
    return line;
}

void CLaunchFile::SetMainWindow(QWidget* window)
{
    g_mainWindow = window;
}

double CLaunchFile::SecondsToDate(std::uint32_t seconds)
{
    // The integer division drops the time of day: 90000 seconds are 1 whole day, so 1463.0.
    return 1462.0 + double(seconds / 86400u);
}

QString CLaunchFile::PathFromCommandLine(const QByteArray& commandLine, int& result)
{
    if (commandLine.isEmpty() || commandLine.startsWith('\0')) {
        result = Read_EmptyCommandLine;
        return {};
    }
    QByteArray path;
    // "INBQ\docs\a.qld" names "\docs\a.qld", while "QBNI" must be the whole command line and
    // stands for a fixed path.
    if (commandLine.startsWith(kReversedTag)) {
        path = commandLine.mid(4);
        const qsizetype nul = path.indexOf('\0');
        if (nul >= 0) {
            path.truncate(nul);
        }
        if (path.size() > kMaxPath) {
            result = Read_CannotOpen; // it never fitted the path buffer
            return {};
        }
    } else if (commandLine == kTag) {
        path = "\\qldata.qld";
    } else {
        result = Read_UnknownCommandLine;
        return {};
    }
    result = Read_Ok;
    return pellix::FromCodePage(path, pellix::settings::WireCodePage());
}

int CLaunchFile::Parse(const QByteArray& bytes, CLaunchData& data)
{
    // The two numbers fill bytes 4 to 11; bytes 0 to 3 are not looked at.
    if (bytes.size() < 12) {
        return Read_CannotRead;
    }
    CLaunchData read;
    read.birthSeconds = ReadUInt32(bytes, 4);
    read.admissionSeconds = ReadUInt32(bytes, 8);
    read.birthDate = SecondsToDate(read.birthSeconds);
    read.admissionDate = SecondsToDate(read.admissionSeconds);
    qsizetype offset = 12;
    if (!ReadText(bytes, offset, 99, read.account) || !ReadText(bytes, offset, 49, read.firstName) ||
        !ReadText(bytes, offset, 49, read.lastName) || !ReadText(bytes, offset, 49, read.room) ||
        !ReadText(bytes, offset, 53, read.fifth) || offset >= bytes.size()) {
        return Read_CannotRead;
    }
    read.male = bytes.at(offset) == 'M' ? 1 : 0;
    data = read;
    return Read_Ok;
}

int CLaunchFile::Read()
{
    if (g_mainWindow) {
        g_mainWindow->raise();
        g_mainWindow->activateWindow();
    }
    int result = Read_Ok;
    const QString devicePath = PathFromCommandLine(g_commandLine, result);
    if (result != Read_Ok) {
        return result;
    }
    const QString path = pellix::DevicePath(devicePath);
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return Read_CannotOpen;
    }
    // The longest content Parse can use is 12 + 100 + 3 * 50 + 54 + 1 = 317 bytes, so the limit
    // cuts off no field.
    const QByteArray bytes = file.read(kMaxFileBytes);
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        return Read_CannotRead;
    }
    result = Parse(bytes, pellix::launch::g_launchData);
    if (result == Read_Ok) {
        pellix::launch::LaunchDataPresent = 1;
    }
    return result;
}
