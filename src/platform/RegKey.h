#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The registry, kept as one hand-editable UTF-8 file <device root>/registry.ini:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\KVN\PPC]
//   "InstallDir"=sz:"/opt/pellix"
//   "Count"=dword:0000002a
//   "Owner"=hex:41,00,42,00
//
// Quoted texts escape \ " and control characters (\n \r \t \0, \xHHHH for the rest); a hand-written
// `InstallDir=sz:/opt/pellix` takes the rest of the line, trimmed. Lines starting with ';' or '#' are
// comments. A value written twice is the later one; a value line that does not read (or is not UTF-8)
// makes its value ERROR_INVALID_DATA. A rewrite changes only the lines of the values it sets or
// deletes: every other byte of the file, whatever it is, is written back as it was read.

enum class RegHive
{
    LocalMachine, // sections "HKEY_LOCAL_MACHINE\..."
    CurrentUser,  // sections "HKEY_CURRENT_USER\..."
};

enum RegType : quint32
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// One open key. Key paths and value names compare case-insensitively; separators at the ends or
// doubled do not matter; the file keeps the case first written. Every call reads the file afresh and
// every change rewrites it atomically. Results are Win32 error numbers (HResult.h); operations on a
// key that is not open give ERROR_INVALID_HANDLE, a registry file that exists but cannot be read
// gives ERROR_ACCESS_DENIED, and a failed rewrite gives ERROR_CANTWRITE and leaves the file as it was.
class CRegKey
{
public:
    CRegKey() = default;
    ~CRegKey();
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Create-or-open: a missing key is created empty and written to the file at once. On failure a
    // key opened before stays open.
    std::int32_t Create(RegHive hive, const QString& subKey);
    // ERROR_FILE_NOT_FOUND when the key does not exist.
    std::int32_t Open(RegHive hive, const QString& subKey);
    void Close();
    bool IsOpen() const { return m_open; }

    // ERROR_MORE_DATA when (length + 1) * 2 bytes (the UTF-16 text with its terminator) exceed
    // capacityBytes, ERROR_FILE_NOT_FOUND when missing, ERROR_INVALID_DATA when not REG_SZ. On failure
    // `value` is left unchanged.
    std::int32_t QueryStringValue(const QString& name, QString& value, quint32 capacityBytes) const;
    std::int32_t QueryDWORDValue(const QString& name, quint32& value) const;
    // The bytes as the registry hands them out: REG_SZ as UTF-16LE with its terminator, REG_DWORD as 4
    // little-endian bytes, REG_BINARY as stored; ERROR_MORE_DATA when they exceed capacityBytes. On
    // failure `type` and `data` are left unchanged.
    std::int32_t QueryValue(const QString& name, RegType& type, QByteArray& data, quint32 capacityBytes) const;

    std::int32_t SetStringValue(const QString& name, const QString& value);
    std::int32_t SetDWORDValue(const QString& name, quint32 value);
    std::int32_t SetBinaryValue(const QString& name, const QByteArray& value);
    // Removes every line of the value; ERROR_FILE_NOT_FOUND when there is none.
    std::int32_t DeleteValue(const QString& name);

private:
    std::int32_t OpenKey(RegHive hive, const QString& subKey, bool create);

    bool m_open = false;
    RegHive m_hive = RegHive::LocalMachine;
    QString m_path; // components joined by '\', in the case the file has them
};

// The file's parse seen from outside, for the fuzz target of registry.ini: the bytes a save writes
// back when nothing was changed (every line as it was read), and whether every value that reads is
// written by a change as a line that reads back as the same value.
namespace pellix::registry {
QByteArray RewriteUnchanged(const QByteArray& bytes);
bool ChangedValuesReadBack(const QByteArray& bytes);
} // namespace pellix::registry
