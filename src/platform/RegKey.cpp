#include "platform/RegKey.h"

#include "platform/DevicePath.h"
#include "platform/HResult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr QLatin1StringView kLocalMachine("HKEY_LOCAL_MACHINE");
constexpr QLatin1StringView kCurrentUser("HKEY_CURRENT_USER");

struct Value
{
    QString name;
    RegType type = REG_NONE;
    QString text;
    quint32 dword = 0;
    QByteArray binary;
};

// A line of a section: a value, or a comment or unreadable line kept as written.
struct Line
{
    std::optional<Value> value;
    QString raw;
};

struct Section
{
    bool known = false; // false: a header of no hive of ours, kept as written
    RegHive hive = RegHive::LocalMachine;
    QString path;
    QString rawHeader;
    std::vector<Line> lines;
};

struct Document
{
    std::vector<QString> preamble; // lines before the first section
    std::vector<Section> sections;
};

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString RegistryFile()
{
    return pellix::DeviceRoot() + QLatin1String("/registry.ini");
}

QString NormalisedKeyPath(const QString& subKey)
{
    return subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Key paths go into a one-line section header.
bool IsValidKeyPath(const QString& subKey)
{
    for (const QChar c : subKey) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

bool SamePath(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(QStringView line, qsizetype& pos, QString& out)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"')) {
        return false;
    }
    ++pos;
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == QLatin1Char('"')) {
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out.append(c);
            continue;
        }
        if (pos >= line.size()) {
            return false;
        }
        const QChar e = line[pos++];
        switch (e.unicode()) {
        case '\\':
        case '"':
            out.append(e);
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case '0':
            out.append(QChar(0));
            break;
        case 'x': {
            if (pos + 4 > line.size()) {
                return false;
            }
            const QStringView digits = line.mid(pos, 4);
            for (const QChar d : digits) {
                if (!IsHexDigit(d)) {
                    return false;
                }
            }
            out.append(QChar(static_cast<char16_t>(digits.toUInt(nullptr, 16))));
            pos += 4;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

QString Quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case '\\':
            out.append(QLatin1String("\\\\"));
            continue;
        case '"':
            out.append(QLatin1String("\\\""));
            continue;
        case '\n':
            out.append(QLatin1String("\\n"));
            continue;
        case '\r':
            out.append(QLatin1String("\\r"));
            continue;
        case '\t':
            out.append(QLatin1String("\\t"));
            continue;
        case 0:
            out.append(QLatin1String("\\0"));
            continue;
        default:
            break;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(text.at(i));
            out.append(text.at(++i));
            continue;
        }
        // Controls would break or hide in the file; a lone surrogate would not survive UTF-8.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || QChar::isSurrogate(c)) {
            out.append(QLatin1String("\\x"));
            out.append(QString::number(c, 16).rightJustified(4, QLatin1Char('0')));
            continue;
        }
        out.append(text.at(i));
    }
    out.append(QLatin1Char('"'));
    return out;
}

bool ParseDword(QStringView text, quint32& value)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 8) {
        return false;
    }
    for (const QChar c : text) {
        if (!IsHexDigit(c)) {
            return false;
        }
    }
    value = text.toUInt(nullptr, 16);
    return true;
}

bool ParseHex(QStringView text, QByteArray& bytes)
{
    text = text.trimmed();
    if (text.isEmpty()) {
        return true;
    }
    for (QStringView part : text.split(QLatin1Char(','))) {
        part = part.trimmed();
        if (part.size() != 2 || !IsHexDigit(part[0]) || !IsHexDigit(part[1])) {
            return false;
        }
        bytes.append(static_cast<char>(part.toUInt(nullptr, 16)));
    }
    return true;
}

bool ParseValueLine(QStringView line, Value& value)
{
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('"'))) {
        if (!ParseQuoted(line, pos, value.name)) {
            return false;
        }
        while (pos < line.size() && line[pos].isSpace()) {
            ++pos;
        }
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
            return false;
        }
    } else {
        pos = line.indexOf(QLatin1Char('='));
        if (pos <= 0) {
            return false;
        }
        value.name = line.left(pos).trimmed().toString();
        if (value.name.isEmpty()) {
            return false;
        }
    }
    const QStringView data = line.mid(pos + 1).trimmed();
    const auto quotedText = [&value](QStringView text) {
        qsizetype at = 0;
        value.type = REG_SZ;
        return ParseQuoted(text, at, value.text) && text.mid(at).trimmed().isEmpty();
    };
    if (data.startsWith(QLatin1String("sz:"), Qt::CaseInsensitive)) {
        const QStringView text = data.mid(3).trimmed();
        if (text.startsWith(QLatin1Char('"'))) {
            return quotedText(text);
        }
        value.type = REG_SZ;
        value.text = text.toString();
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        value.type = REG_DWORD;
        return ParseDword(data.mid(6), value.dword);
    }
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        value.type = REG_BINARY;
        return ParseHex(data.mid(4), value.binary);
    }
    // "name"="text" as a .reg file writes a string.
    if (data.startsWith(QLatin1Char('"'))) {
        return quotedText(data);
    }
    return false;
}

QString ValueLine(const Value& value)
{
    QString line = Quoted(value.name) + QLatin1Char('=');
    switch (value.type) {
    case REG_DWORD:
        line += QLatin1String("dword:") + QString::number(value.dword, 16).rightJustified(8, QLatin1Char('0'));
        break;
    case REG_BINARY: {
        line += QLatin1String("hex:");
        QStringList bytes;
        for (const char b : value.binary) {
            bytes.append(QString::number(static_cast<quint8>(b), 16).rightJustified(2, QLatin1Char('0')));
        }
        line += bytes.join(QLatin1Char(','));
        break;
    }
    default:
        line += QLatin1String("sz:") + Quoted(value.text);
        break;
    }
    return line;
}

bool ParseHeader(QStringView inner, RegHive& hive, QString& path)
{
    const qsizetype slash = inner.indexOf(QLatin1Char('\\'));
    const QStringView hiveName = (slash < 0 ? inner : inner.left(slash)).trimmed();
    if (hiveName.compare(kLocalMachine, Qt::CaseInsensitive) == 0) {
        hive = RegHive::LocalMachine;
    } else if (hiveName.compare(kCurrentUser, Qt::CaseInsensitive) == 0) {
        hive = RegHive::CurrentUser;
    } else {
        return false;
    }
    path = slash < 0 ? QString() : NormalisedKeyPath(inner.mid(slash + 1).toString());
    return true;
}

QString Header(const Section& section)
{
    if (!section.known) {
        return section.rawHeader;
    }
    QString header = QLatin1Char('[') + (section.hive == RegHive::LocalMachine ? kLocalMachine : kCurrentUser);
    if (!section.path.isEmpty()) {
        header += QLatin1Char('\\') + section.path;
    }
    return header + QLatin1Char(']');
}

Section* FindSection(Document& document, RegHive hive, const QString& path)
{
    for (Section& section : document.sections) {
        if (section.known && section.hive == hive && SamePath(section.path, path)) {
            return &section;
        }
    }
    return nullptr;
}

Value* FindValue(Section& section, const QString& name)
{
    for (Line& line : section.lines) {
        if (line.value && line.value->name.compare(name, Qt::CaseInsensitive) == 0) {
            return &*line.value;
        }
    }
    return nullptr;
}

void Parse(const QString& text, Document& document)
{
    QStringView rest(text);
    if (rest.startsWith(QChar(0xFEFF))) {
        rest = rest.mid(1);
    }
    Section* current = nullptr;
    for (QStringView line : rest.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            continue; // blank lines are laid out anew on writing
        }
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            Section section;
            section.known = ParseHeader(trimmed.mid(1, trimmed.size() - 2), section.hive, section.path);
            section.rawHeader = line.toString();
            // A key written twice is one key: later lines join the first section.
            current = section.known ? FindSection(document, section.hive, section.path) : nullptr;
            if (current == nullptr) {
                document.sections.push_back(std::move(section));
                current = &document.sections.back();
            }
            continue;
        }
        if (current == nullptr) {
            document.preamble.push_back(line.toString());
            continue;
        }
        Value value;
        if (current->known && !trimmed.startsWith(QLatin1Char(';')) && !trimmed.startsWith(QLatin1Char('#')) &&
            ParseValueLine(trimmed, value)) {
            // A value written twice: the later one counts, under the name as first written.
            if (Value* existing = FindValue(*current, value.name)) {
                value.name = existing->name;
                *existing = std::move(value);
            } else {
                current->lines.push_back(Line{std::move(value), QString()});
            }
            continue;
        }
        current->lines.push_back(Line{std::nullopt, line.toString()});
    }
}

QString Serialise(const Document& document)
{
    QString out;
    for (const QString& line : document.preamble) {
        out += line + QLatin1Char('\n');
    }
    for (const Section& section : document.sections) {
        if (!out.isEmpty()) {
            out += QLatin1Char('\n');
        }
        out += Header(section) + QLatin1Char('\n');
        for (const Line& line : section.lines) {
            out += (line.value ? ValueLine(*line.value) : line.raw) + QLatin1Char('\n');
        }
    }
    return out;
}

// False when the file exists but cannot be read: writing then would throw its contents away.
bool Load(Document& document)
{
    QFile file(RegistryFile());
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    Parse(QString::fromUtf8(bytes), document);
    return true;
}

std::int32_t Save(const Document& document)
{
    const QString root = pellix::DeviceRoot();
    if (!QDir().mkpath(root)) {
        return ERROR_CANTWRITE;
    }
    const QString fileName = RegistryFile();
    const bool existed = QFileInfo::exists(fileName);
    QSaveFile file(fileName);
    // Unbuffered: a buffered QSaveFile can commit a file cut short by a full disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return ERROR_CANTWRITE;
    }
    // The file holds the database password and the synchronisation key: a new one is for its owner
    // only (an existing file keeps the permissions it has).
    if (!existed) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QByteArray bytes = Serialise(document).toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return ERROR_CANTWRITE;
    }
    return file.commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The key as the file spells it, when it exists: as a section of its own or as the parent of one.
std::optional<QString> ExistingKey(const Document& document, RegHive hive, const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    const QString prefix = path + QLatin1Char('\\');
    std::optional<QString> parent;
    for (const Section& section : document.sections) {
        if (!section.known || section.hive != hive) {
            continue;
        }
        if (SamePath(section.path, path)) {
            return section.path;
        }
        if (!parent && section.path.startsWith(prefix, Qt::CaseInsensitive)) {
            parent = section.path.left(path.size());
        }
    }
    return parent;
}

std::int32_t LoadValue(bool open, RegHive hive, const QString& path, const QString& name, Value& value)
{
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    Document document;
    if (!Load(document)) {
        return ERROR_ACCESS_DENIED;
    }
    Section* section = FindSection(document, hive, path);
    const Value* found = section != nullptr ? FindValue(*section, name) : nullptr;
    if (found == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    value = *found;
    return ERROR_SUCCESS;
}

std::int32_t StoreValue(bool open, RegHive hive, const QString& path, Value value)
{
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    const std::lock_guard lock(RegistryMutex());
    Document document;
    if (!Load(document)) {
        return ERROR_ACCESS_DENIED;
    }
    Section* section = FindSection(document, hive, path);
    if (section == nullptr) {
        // The key is open but has no section of its own (or was removed by hand): give it one.
        Section added;
        added.known = true;
        added.hive = hive;
        added.path = path;
        document.sections.push_back(std::move(added));
        section = &document.sections.back();
    }
    if (Value* existing = FindValue(*section, value.name)) {
        value.name = existing->name;
        *existing = std::move(value);
    } else {
        section->lines.push_back(Line{std::move(value), QString()});
    }
    return Save(document);
}

QByteArray Utf16LittleEndianWithTerminator(const QString& text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

} // namespace

CRegKey::~CRegKey()
{
    Close();
}

std::int32_t CRegKey::Create(RegHive hive, const QString& subKey)
{
    return OpenKey(hive, subKey, true);
}

std::int32_t CRegKey::Open(RegHive hive, const QString& subKey)
{
    return OpenKey(hive, subKey, false);
}

std::int32_t CRegKey::OpenKey(RegHive hive, const QString& subKey, bool create)
{
    if (!IsValidKeyPath(subKey)) {
        return ERROR_INVALID_PARAMETER;
    }
    const QString path = NormalisedKeyPath(subKey);
    const std::lock_guard lock(RegistryMutex());
    Document document;
    if (!Load(document)) {
        return ERROR_ACCESS_DENIED;
    }
    std::optional<QString> existing = ExistingKey(document, hive, path);
    if (!existing) {
        if (!create) {
            return ERROR_FILE_NOT_FOUND;
        }
        Section added;
        added.known = true;
        added.hive = hive;
        added.path = path;
        document.sections.push_back(std::move(added));
        if (const std::int32_t result = Save(document); result != ERROR_SUCCESS) {
            return result;
        }
        existing = path;
    }
    m_open = true;
    m_hive = hive;
    m_path = *existing;
    return ERROR_SUCCESS;
}

void CRegKey::Close()
{
    m_open = false;
    m_path.clear();
}

std::int32_t CRegKey::QueryStringValue(const QString& name, QString& value, quint32 capacityBytes) const
{
    Value found;
    {
        const std::lock_guard lock(RegistryMutex());
        if (const std::int32_t result = LoadValue(m_open, m_hive, m_path, name, found); result != ERROR_SUCCESS) {
            return result;
        }
    }
    if (found.type != REG_SZ) {
        return ERROR_INVALID_DATA;
    }
    if ((static_cast<quint64>(found.text.size()) + 1) * 2 > capacityBytes) {
        return ERROR_MORE_DATA;
    }
    value = found.text;
    return ERROR_SUCCESS;
}

std::int32_t CRegKey::QueryDWORDValue(const QString& name, quint32& value) const
{
    Value found;
    {
        const std::lock_guard lock(RegistryMutex());
        if (const std::int32_t result = LoadValue(m_open, m_hive, m_path, name, found); result != ERROR_SUCCESS) {
            return result;
        }
    }
    if (found.type != REG_DWORD) {
        return ERROR_INVALID_DATA;
    }
    value = found.dword;
    return ERROR_SUCCESS;
}

std::int32_t CRegKey::QueryValue(const QString& name, RegType& type, QByteArray& data, quint32 capacityBytes) const
{
    Value found;
    {
        const std::lock_guard lock(RegistryMutex());
        if (const std::int32_t result = LoadValue(m_open, m_hive, m_path, name, found); result != ERROR_SUCCESS) {
            return result;
        }
    }
    QByteArray bytes;
    switch (found.type) {
    case REG_SZ:
        bytes = Utf16LittleEndianWithTerminator(found.text);
        break;
    case REG_DWORD:
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(static_cast<char>((found.dword >> shift) & 0xFF));
        }
        break;
    default:
        bytes = found.binary;
        break;
    }
    if (static_cast<quint64>(bytes.size()) > capacityBytes) {
        return ERROR_MORE_DATA;
    }
    type = found.type;
    data = bytes;
    return ERROR_SUCCESS;
}

std::int32_t CRegKey::SetStringValue(const QString& name, const QString& value)
{
    Value stored;
    stored.name = name;
    stored.type = REG_SZ;
    stored.text = value;
    return StoreValue(m_open, m_hive, m_path, std::move(stored));
}

std::int32_t CRegKey::SetDWORDValue(const QString& name, quint32 value)
{
    Value stored;
    stored.name = name;
    stored.type = REG_DWORD;
    stored.dword = value;
    return StoreValue(m_open, m_hive, m_path, std::move(stored));
}

std::int32_t CRegKey::SetBinaryValue(const QString& name, const QByteArray& value)
{
    Value stored;
    stored.name = name;
    stored.type = REG_BINARY;
    stored.binary = value;
    return StoreValue(m_open, m_hive, m_path, std::move(stored));
}

std::int32_t CRegKey::DeleteValue(const QString& name)
{
    if (!m_open) {
        return ERROR_INVALID_HANDLE;
    }
    const std::lock_guard lock(RegistryMutex());
    Document document;
    if (!Load(document)) {
        return ERROR_ACCESS_DENIED;
    }
    Section* section = FindSection(document, m_hive, m_path);
    if (section == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    for (auto it = section->lines.begin(); it != section->lines.end(); ++it) {
        if (it->value && it->value->name.compare(name, Qt::CaseInsensitive) == 0) {
            section->lines.erase(it);
            return Save(document);
        }
    }
    return ERROR_FILE_NOT_FOUND;
}
