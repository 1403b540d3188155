/*
 * Emulates a small Windows-style registry in one text file, with a section per key and values
 * typed as string, dword or binary. An open key holds only its hive and path, so Create or Open
 * must succeed before its values can be used. No contents are cached between calls: an operation
 * takes the one mutex, loads the file into a Document of classified lines and looks its key or
 * value up there. A change marks, inserts or erases lines, and Save then writes the whole document
 * back in one replacement of the file. Results are Windows error codes.
 */
#include "platform/RegKey.h"

#include "platform/DevicePath.h"
#include "platform/HResult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr QLatin1StringView kLocalMachine("HKEY_LOCAL_MACHINE");
constexpr QLatin1StringView kCurrentUser("HKEY_CURRENT_USER");

// `type` tells which of text, dword and binary holds the data; the other two stay at their
// defaults, so ChangedValuesReadBack can compare all three.
struct Value
{
    QString name;
    RegType type = REG_NONE;
    QString text;
    quint32 dword = 0;
    QByteArray binary;
};

// One line of the file as read, with its own line end. A rewrite writes every line the program did
// not change back byte for byte: bytes that are not UTF-8, a value written twice, a NUL, comments,
// blank lines and the file's own spelling all survive.
struct Line
{
    enum Kind
    {
        Other,     // blank, comment, outside a key of ours, or unreadable
        Header,    // "[...]"
        Entry,     // a value that reads
        Malformed, // names a value but does not read: the value is there, but invalid
    };
    Kind kind = Other;
    QByteArray raw;     // without the line end
    QByteArray end;     // "\n", "\r\n", or empty on a last line without one
    bool known = false; // Header: a hive of ours
    RegHive hive = RegHive::LocalMachine;
    QString path;
    Value value; // Entry; only the name for Malformed
    // Makes Serialise write `value` instead of `raw`.
    bool changed = false;
};

// Lines are addressed by index, so an insert or erase makes the indexes found earlier for later
// lines stale.
struct Document
{
    std::vector<Line> lines;
    QByteArray newline = "\n"; // the file's own line end, for lines the program adds
};

// Held over a whole load, change and save, so that two threads cannot load the same contents and
// the later save drop the earlier change. The mutex is not recursive: StoreValue takes it itself,
// while LoadValue needs its caller to hold it.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString RegistryFile()
{
    return pellix::DeviceRoot() + QLatin1String("/registry.ini");
}

// Drops leading, trailing and doubled backslashes: `\Software\\App\` becomes `Software\App`. A
// path of backslashes alone becomes empty, which stands for the hive itself.
QString NormalisedKeyPath(const QString& subKey)
{
    return subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Key paths go into a one-line section header.
bool IsValidKeyPath(const QString& subKey)
{
    // A line feed in a path would split the header in two at the next load.
    for (const QChar c : subKey) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

// Case does not count, as in the Windows registry.
bool SamePath(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Checked character by character before toUInt, which would also take forms such as a 0x prefix.
bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(QStringView line, qsizetype& pos, QString& out)
{
    // Text is appended to `out`, so callers pass it empty. On failure `out` can hold the part read
    // so far and `pos` has no useful meaning.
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
            // Exactly four digits, one UTF-16 unit: `\x0041` gives A, and `\x00411` gives A
            // followed by the character 1.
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
            // An unknown escape fails the whole text instead of being taken literally, so the line
            // counts as unreadable.
            return false;
        }
    }
    // The line ended before a closing quote.
    return false;
}

// The counterpart of ParseQuoted: the result stays on one line and reads back as the same text. An
// escape added here needs its case there.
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
        // A complete pair is one character in UTF-8 and is copied whole; the increment steps over
        // its second half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(text.at(i));
            out.append(text.at(++i));
            continue;
        }
        // Controls would break or hide in the file; a lone surrogate would not survive UTF-8.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || QChar::isSurrogate(c)) {
            // Padded to the four digits ParseQuoted expects: 0x1B becomes `\x001b`.
            out.append(QLatin1String("\\x"));
            out.append(QString::number(c, 16).rightJustified(4, QLatin1Char('0')));
            continue;
        }
        out.append(text.at(i));
    }
    out.append(QLatin1Char('"'));
    return out;
}

// Plain hex digits without a prefix, so `1f` gives 31. At most eight of them, which is what fits
// 32 bits; `value` is left alone on failure.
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

// Two digits for each byte: `0a, ff` gives 0x0A and 0xFF, while `a` or a trailing comma fails.
// Empty text is a value of no bytes, which is what ValueLine writes for one.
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

// Expects a trimmed line, since a leading space would hide the opening quote of the name. On
// failure `value` can be partly filled, so the caller must reset it before using it again.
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
        // A bare name runs to the first '=' and cannot be empty. A quoted name can contain '=' and
        // can be empty.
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
    // Anything but spaces after the closing quote makes the value unreadable.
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
        // Text without quotes is taken as it stands, with no escapes: in `sz:C:\new` the backslash
        // and the n stay two characters. Spaces around it are lost, which is why ValueLine writes
        // quotes.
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

// Writes a form ParseValueLine reads back, with the name quoted in every case so that one holding
// '=' or a leading ';' survives.
QString ValueLine(const Value& value)
{
    QString line = Quoted(value.name) + QLatin1Char('=');
    switch (value.type) {
    case REG_DWORD:
        // Eight digits with leading zeros: 31 becomes `dword:0000001f`.
        line += QLatin1String("dword:") + QString::number(value.dword, 16).rightJustified(8, QLatin1Char('0'));
        break;
    case REG_BINARY: {
        line += QLatin1String("hex:");
        QStringList bytes;
        for (const char b : value.binary) {
            // Where char is signed, the byte 0xFF would be passed as -1 without the cast to
            // quint8.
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

// Splits at the first backslash: `HKEY_CURRENT_USER\Software\App` gives the user hive and
// `Software\App`. Without a backslash the path is empty and the header stands for the hive itself.
// For any other hive name the outputs are untouched.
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

QString Header(RegHive hive, const QString& path)
{
    QString header = QLatin1Char('[') + (hive == RegHive::LocalMachine ? kLocalMachine : kCurrentUser);
    if (!path.isEmpty()) {
        header += QLatin1Char('\\') + path;
    }
    return header + QLatin1Char(']');
}

// The name a value line gives before its '=', when it gives one.
bool ParseValueName(QStringView line, QString& name)
{
    if (line.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        if (!ParseQuoted(line, pos, name)) {
            return false;
        }
        const QStringView rest = line.mid(pos).trimmed();
        return rest.startsWith(QLatin1Char('='));
    }
    const qsizetype pos = line.indexOf(QLatin1Char('='));
    name = pos > 0 ? line.left(pos).trimmed().toString() : QString();
    return !name.isEmpty();
}

bool IsBlank(const Line& line)
{
    // Comments are of kind Other too, so the bytes have to decide.
    return line.kind == Line::Other && line.raw.trimmed().isEmpty();
}

// Calls `f` with the index of every line below a header of the key; a key written twice is one key.
template <typename F> void ForEachLineOfKey(const Document& document, RegHive hive, const QString& path, F f)
{
    // Any header ends the section before it, also one of an unknown hive, so the lines below that
    // one are not taken for the key's. `f` must not insert or erase lines; DeleteValue collects
    // the indexes first for that reason.
    bool inKey = false;
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const Line& line = document.lines[i];
        if (line.kind == Line::Header) {
            inKey = line.known && line.hive == hive && SamePath(line.path, path);
        } else if (inKey) {
            f(i);
        }
    }
}

// The line that holds the value: the last one of that name, as the later of two counts.
std::optional<std::size_t> FindValueLine(const Document& document, RegHive hive, const QString& path,
                                         const QString& name)
{
    std::optional<std::size_t> found;
    ForEachLineOfKey(document, hive, path, [&](std::size_t i) {
        const Line& line = document.lines[i];
        // A malformed line counts as well: when it comes last it hides a readable one above it,
        // and the query reports ERROR_INVALID_DATA instead of an outdated value.
        if ((line.kind == Line::Entry || line.kind == Line::Malformed) &&
            line.value.name.compare(name, Qt::CaseInsensitive) == 0) {
            found = i;
        }
    });
    return found;
}

// The first section of the key. A key that exists only as the parent of other sections has none.
std::optional<std::size_t> FindHeader(const Document& document, RegHive hive, const QString& path)
{
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const Line& line = document.lines[i];
        if (line.kind == Line::Header && line.known && line.hive == hive && SamePath(line.path, path)) {
            return i;
        }
    }
    return std::nullopt;
}

// Cuts the bytes at each line feed and sorts the lines into kinds. Nothing is dropped: `raw` and
// `end` of all lines, put together, are the input again.
void Parse(const QByteArray& bytes, Document& document)
{
    bool inKnownKey = false;
    bool firstLine = true;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype next = bytes.indexOf('\n', start);
        Line line;
        if (next < 0) {
            line.raw = bytes.mid(start);
            next = bytes.size();
        } else {
            line.raw = bytes.mid(start, next - start);
            line.end = "\n";
            // A carriage return belongs to the line end only right before the line feed; elsewhere
            // it stays in `raw`.
            if (line.raw.endsWith('\r')) {
                line.raw.chop(1);
                line.end = "\r\n";
            }
            if (firstLine) {
                // The first line's end decides for the whole file. A file of one line without an
                // end keeps the default "\n".
                document.newline = line.end;
            }
            ++next;
        }
        start = next;
        QByteArrayView content(line.raw);
        // The byte order mark is skipped for reading only; it stays in `raw` and so is written
        // back.
        if (firstLine && content.startsWith("\xEF\xBB\xBF")) {
            content = content.sliced(3);
        }
        firstLine = false;
        // A fresh stateless decoder for each line reports a sequence cut off at the line's end as
        // an error, and bad bytes in one line cannot affect the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(content);
        const bool utf8 = !decoder.hasError();
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            line.kind = Line::Header;
            // A header that is not UTF-8 or names another hive still counts as a header, but
            // unknown, so the lines below it stay Other and are never taken for values.
            line.known = utf8 && ParseHeader(trimmed.mid(1, trimmed.size() - 2), line.hive, line.path);
            inKnownKey = line.known;
        } else if (inKnownKey && !trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char(';')) &&
                   !trimmed.startsWith(QLatin1Char('#'))) {
            if (utf8 && ParseValueLine(trimmed, line.value)) {
                line.kind = Line::Entry;
            } else {
                // The failed attempt can have left a partial name behind, and ParseQuoted would
                // append to it.
                line.value = Value();
                // Tells a value with bad data from a line that is no value: `"Port"=dword:xyz`
                // becomes Malformed with the name Port, while a line without '=' stays Other.
                if (ParseValueName(trimmed, line.value.name)) {
                    line.kind = Line::Malformed;
                }
            }
        }
        document.lines.push_back(std::move(line));
    }
}

// Entries that were only read also go out from `raw`, so the spelling of their data does not
// change because another value was set.
QByteArray Serialise(const Document& document)
{
    QByteArray out;
    for (const Line& line : document.lines) {
        out += line.changed ? ValueLine(line.value).toUtf8() : line.raw;
        out += line.end;
    }
    return out;
}

// Inserts a line the program made at `at`; the line before it gets a line end when it had none.
void InsertLine(Document& document, std::size_t at, Line line)
{
    if (at > 0 && document.lines[at - 1].end.isEmpty()) {
        document.lines[at - 1].end = document.newline;
    }
    // Added lines end with a line end even when they become the last of the file.
    line.end = document.newline;
    document.lines.insert(document.lines.begin() + std::ptrdiff_t(at), std::move(line));
}

// A new key goes to the end of the file, after a blank line.
void AppendHeader(Document& document, RegHive hive, const QString& path)
{
    if (!document.lines.empty() && !IsBlank(document.lines.back())) {
        InsertLine(document, document.lines.size(), Line{});
    }
    Line header;
    header.kind = Line::Header;
    header.known = true;
    header.hive = hive;
    header.path = path;
    // Headers carry their text in `raw` and are not marked `changed`, since Serialise would write
    // a value line for them.
    header.raw = Header(hive, path).toUtf8();
    InsertLine(document, document.lines.size(), std::move(header));
}

// False when the file exists but cannot be read: writing then would throw its contents away.
bool Load(Document& document)
{
    QFile file(RegistryFile());
    if (!file.exists()) {
        // A missing file is an empty registry, so the first Create can make it.
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, and a later save of such a part would lose the
    // rest.
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    Parse(bytes, document);
    return true;
}

// QSaveFile writes to a temporary file and puts it in place of the old one at commit, so a failed
// save leaves the previous registry as it was. Writers hold RegistryMutex from before their Load
// until this returns.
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
    const QByteArray bytes = Serialise(document);
    if (file.write(bytes) != bytes.size()) {
        // After cancelWriting, commit discards the temporary file and does not touch the old one.
        file.cancelWriting();
        file.commit();
        return ERROR_CANTWRITE;
    }
    // The replacement happens in commit, so success is known only here.
    return file.commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The key as the file spells it, when it exists: as a section of its own or as the parent of one.
std::optional<QString> ExistingKey(const Document& document, RegHive hive, const QString& path)
{
    // The hive itself exists without any section.
    if (path.isEmpty()) {
        return path;
    }
    // The backslash keeps `Software\App` from matching a section `Software\Apple`.
    const QString prefix = path + QLatin1Char('\\');
    std::optional<QString> parent;
    for (const Line& line : document.lines) {
        if (line.kind != Line::Header || !line.known || line.hive != hive) {
            continue;
        }
        // A section of its own wins over a parent spelling found earlier, so the search goes on
        // after the first child.
        if (SamePath(line.path, path)) {
            return line.path;
        }
        if (!parent && line.path.startsWith(prefix, Qt::CaseInsensitive)) {
            // Asking for `software` when the file has only `Software\App` gives `Software`, the
            // first eight characters.
            parent = line.path.left(path.size());
        }
    }
    return parent;
}

// ERROR_INVALID_DATA for a value whose line does not read.
std::int32_t LoadValue(bool open, RegHive hive, const QString& path, const QString& name, Value& value)
{
    // The caller holds RegistryMutex. `value` is set only on success.
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    Document document;
    if (!Load(document)) {
        return ERROR_ACCESS_DENIED;
    }
    const std::optional<std::size_t> found = FindValueLine(document, hive, path, name);
    if (!found) {
        return ERROR_FILE_NOT_FOUND;
    }
    const Line& line = document.lines[*found];
    if (line.kind == Line::Malformed) {
        return ERROR_INVALID_DATA;
    }
    value = line.value;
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
    // An existing value is replaced where it stands and keeps its line end. A malformed line
    // becomes a readable entry this way, and the type can change.
    if (const std::optional<std::size_t> found = FindValueLine(document, hive, path, value.name)) {
        Line& line = document.lines[*found];
        // The file's spelling of the name wins: setting `PORT` where the line says `Port` keeps
        // `Port`. It has to be taken before the move below overwrites the line's value.
        value.name = line.value.name;
        line.kind = Line::Entry;
        line.value = std::move(value);
        line.changed = true;
        return Save(document);
    }
    Line added;
    added.kind = Line::Entry;
    added.value = std::move(value);
    added.changed = true;
    const std::optional<std::size_t> header = FindHeader(document, hive, path);
    if (!header) {
        // The key is open but has no section of its own (or was removed by hand): give it one.
        AppendHeader(document, hive, path);
        InsertLine(document, document.lines.size(), std::move(added));
        return Save(document);
    }
    // After the last line of the key's first section that is not blank.
    std::size_t at = *header + 1;
    // With the header at index 4, values at 5 and 6, a blank line at 7 and the next header at 8,
    // `at` ends as 7: the new value joins the others and the blank line still separates the
    // sections. Comments count as not blank. An empty section gets the value right below its
    // header.
    for (std::size_t i = at; i < document.lines.size() && document.lines[i].kind != Line::Header; ++i) {
        if (!IsBlank(document.lines[i])) {
            at = i + 1;
        }
    }
    InsertLine(document, at, std::move(added));
    return Save(document);
}

// The layout a Windows caller expects of REG_SZ data: "A" becomes the bytes 41 00 00 00.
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
    // Nothing is left to write here, as each change was saved by the call that made it.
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

// Create and Open differ only when the key does not exist: Create then adds a section and saves it
// at once, Open reports ERROR_FILE_NOT_FOUND. Creating an existing key writes nothing.
std::int32_t CRegKey::OpenKey(RegHive hive, const QString& subKey, bool create)
{
    // Has to come before the path can reach AppendHeader, which writes it unescaped.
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
        AppendHeader(document, hive, path);
        if (const std::int32_t result = Save(document); result != ERROR_SUCCESS) {
            return result;
        }
        existing = path;
    }
    // Set only after everything has succeeded, so a failed call leaves a key that was already open
    // on its old path.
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
        // Only loading needs the lock; the checks below work on the local copy.
        const std::lock_guard lock(RegistryMutex());
        if (const std::int32_t result = LoadValue(m_open, m_hive, m_path, name, found); result != ERROR_SUCCESS) {
            return result;
        }
    }
    if (found.type != REG_SZ) {
        return ERROR_INVALID_DATA;
    }
    // Counts UTF-16 bytes with the terminator, as the Windows call does: "abc" needs (3 + 1) * 2 =
    // 8, so a capacity of 7 gives ERROR_MORE_DATA and leaves `value` alone. The 64-bit sum cannot
    // wrap.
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
    // No conversion between types: a string of digits is not accepted as a number.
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
        // Lowest byte first: 0x12345678 becomes 78 56 34 12.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(static_cast<char>((found.dword >> shift) & 0xFF));
        }
        break;
    default:
        bytes = found.binary;
        break;
    }
    // The size is checked before either output is set, so on ERROR_MORE_DATA both keep their old
    // contents.
    if (static_cast<quint64>(bytes.size()) > capacityBytes) {
        return ERROR_MORE_DATA;
    }
    type = found.type;
    data = bytes;
    return ERROR_SUCCESS;
}

// The three setters fill only the member their type selects and leave finding, adding and saving
// to StoreValue.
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
    // Every line of the name: an earlier one would otherwise come back as the value.
    std::vector<std::size_t> doomed;
    ForEachLineOfKey(document, m_hive, m_path, [&](std::size_t i) {
        const Line& line = document.lines[i];
        if ((line.kind == Line::Entry || line.kind == Line::Malformed) &&
            line.value.name.compare(name, Qt::CaseInsensitive) == 0) {
            doomed.push_back(i);
        }
    });
    if (doomed.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // From the back, so the remaining indexes stay right: with 3 and 7 to erase, taking 3 first
    // would move the second line to 6. The header stays, so the key still exists when its last
    // value is gone.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        document.lines.erase(document.lines.begin() + std::ptrdiff_t(*it));
    }
    return Save(document);
}

namespace pellix::registry {

// No line is marked `changed` here, so the result equals the input for any bytes; a difference
// means that Parse loses something.
QByteArray RewriteUnchanged(const QByteArray& bytes)
{
    Document document;
    Parse(bytes, document);
    return Serialise(document);
}

// Runs each readable value through ValueLine and back, as if it had been set, and wants the same
// name, type and data. Malformed lines are skipped, as they hold no data to compare.
bool ChangedValuesReadBack(const QByteArray& bytes)
{
    Document document;
    Parse(bytes, document);
    for (const Line& line : document.lines) {
        if (line.kind != Line::Entry) {
            continue;
        }
        const QString written = ValueLine(line.value);
        Value again;
        // Trimmed because Parse hands its lines over that way.
        if (!ParseValueLine(QStringView(written).trimmed(), again) || again.name != line.value.name ||
            again.type != line.value.type || again.text != line.value.text || again.dword != line.value.dword ||
            again.binary != line.value.binary) {
            return false;
        }
    }
    return true;
}

} // namespace pellix::registry
