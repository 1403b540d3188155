// Reads arbitrary bytes as the grid layout file: loading what a save of it wrote gives the same
// sections and entries, and the numbers read from it are whatever the text says, without faults.
#include "ui/controls/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Entry
{
    QString section;
    QString key;
    QString value;
    bool operator==(const Entry&) const = default;
};

// A text that ends in a carriage return loses it on the way back: the line "x=40\r " is trimmed to
// "40\r" (spaces after the return), written as "x=40\r\n" and read as "40". The numbers the program
// reads are the same either way; that one change is allowed here.
QString Settled(QString text)
{
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
    }
    return text;
}

std::vector<Entry> Entries(const CIniFile& ini)
{
    std::vector<Entry> entries;
    for (int s = 0; s < ini.GetSectionCount(); ++s) {
        entries.push_back({Settled(ini.GetSectionName(s)), {}, {}});
        for (int k = 0; k < ini.GetKeyCount(s); ++k) {
            entries.push_back(
                {Settled(ini.GetSectionName(s)), Settled(ini.GetKeyName(s, k)), Settled(ini.GetKeyValue(s, k))});
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In memory where the machine has it: every save flushes its file to the disk.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/pellix-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/pellix-fuzz-XXXXXX"));
    if (size > (1u << 20) || !dir.isValid()) {
        return 0;
    }
    const QString input = dir.filePath(QStringLiteral("GRIDSETUP.INI"));
    const QString saved = dir.filePath(QStringLiteral("saved.ini"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
            return 0;
        }
    }
    CIniFile ini;
    if (ini.Load(input) != 1) {
        std::abort();
    }
    for (int s = 0; s < ini.GetSectionCount(); ++s) {
        for (int k = 0; k < ini.GetKeyCount(s); ++k) {
            ini.ReadInt(ini.GetSectionName(s), ini.GetKeyName(s, k), -1);
        }
    }
    if (ini.Save(saved) != 1) {
        std::abort();
    }
    CIniFile again;
    if (again.Load(saved) != 1) {
        std::abort();
    }
    const std::vector<Entry> before = Entries(ini);
    const std::vector<Entry> after = Entries(again);
    if (after != before) {
        for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
            const Entry none;
            const Entry& a = i < before.size() ? before[i] : none;
            const Entry& b = i < after.size() ? after[i] : none;
            if (!(a == b)) {
                qWarning("entry %zu: [%s] %s=%s read back as [%s] %s=%s", i, qUtf8Printable(a.section),
                         qUtf8Printable(a.key), qUtf8Printable(a.value), qUtf8Printable(b.section),
                         qUtf8Printable(b.key), qUtf8Printable(b.value));
                break;
            }
        }
        std::abort();
    }
    return 0;
}
