/*
 * Holds an ini file in memory as an ordered list of sections, each with its own entries, and reads
 * and writes it as UTF-8. Load() cuts the text into trimmed lines and goes over them twice, first
 * for sections, then for entries; Save() writes what is not marked deleted. Lookups by name give
 * an index or -1, and calls taking an index accept -1, so they chain without checks between.
 * Deleting just marks an item, which keeps other indexes valid until Clear() or Load(). A KeyType
 * section, if present, records type names of keys.
 */
#include "ui/controls/IniFile.h"

#include "platform/Numbers.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Nothing here creates this section on its own: types are recorded only when the loaded file has
// it or a caller has added it.
const QString kKeyTypeSection = u"KeyType"_s;

const QString kNoFileName = u"No file name given"_s;

// The comment that stands for "no comment" in AddSection and AddKey.
const QString kNoComment = u";"_s;

// The key of a type entry: PATIENT_GRID{Stretch}.
QString TypeKey(const QString& section, const QString& key)
{
    return section + u'{' + key + u'}';
}

// The lines of the text as fgets with a buffer of kLineCapacity characters returns them (each
// with its line feed when it has one), trimmed. A piece never ends between the two halves of a
// surrogate pair: cut there, both halves would be lost to the UTF-8 encoder on the next save.
std::vector<QString> ReadLines(const QString& text)
{
    // One less than the capacity, as fgets keeps room for the closing zero. It has to be at least
    // 2: with 1, the step back for a surrogate pair below would make the length 0 and the loop
    // would never advance.
    constexpr qsizetype kMaxPiece = CIniFile::kLineCapacity - 1;
    std::vector<QString> lines;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        const qsizetype feed = text.indexOf(u'\n', pos);
        const qsizetype lineEnd = feed < 0 ? size : feed + 1;
        qsizetype length = std::min(lineEnd - pos, kMaxPiece);
        // With a limit of 4 and the text "abc" followed by a pair, the cut would fall after the
        // pair's first half; the piece becomes "abc" and the next one starts with the whole pair.
        if (pos + length < lineEnd && text.at(pos + length - 1).isHighSurrogate() &&
            text.at(pos + length).isLowSurrogate()) {
            --length;
        }
        // A line over the limit gives several pieces. Each is later parsed as a line of its own
        // and loses its own trailing spaces.
        lines.push_back(CIniFile::TrimLine(text.mid(pos, length)));
        pos += length;
    }
    return lines;
}

} // namespace

void CIniFile::Clear()
{
    m_sections.clear();
}

// Compares case-sensitively and skips deleted sections. When a loaded file repeats a name, the
// first live one is found and the later ones can be reached by index alone.
int CIniFile::FindSection(const QString& name) const
{
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].m_state != StateDeleted && m_sections[i].m_name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A section of -1 gives -1, so the result of FindSection() can be passed in unchecked.
int CIniFile::FindKey(int section, const QString& key) const
{
    const Section* s = SectionAt(section);
    if (s == nullptr) {
        return -1;
    }
    for (std::size_t i = 0; i < s->m_entries.size(); ++i) {
        if (s->m_entries[i].m_state != StateDeleted && s->m_entries[i].m_key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CIniFile::AddSection(const QString& name, const QString& comment, int* newIndex)
{
    if (newIndex != nullptr) {
        *newIndex = -1;
    }
    // Only a live section blocks the name. After DeleteSection() the name can be added again, as a
    // new section at the end.
    if (FindSection(name) >= 0) {
        return false;
    }
    Section section;
    section.m_state = StateModified;
    section.m_name = name;
    if (comment != kNoComment) {
        section.m_comment = comment;
    }
    m_sections.push_back(std::move(section));
    if (newIndex != nullptr) {
        *newIndex = GetSectionCount() - 1;
    }
    return true;
}

// Fails when the section is missing or already has a live key of that name; it neither creates the
// section nor overwrites the value.
bool CIniFile::AddKey(const QString& section, const QString& key, const QString& value, const QString& comment,
                      const QString& typeName)
{
    const int s = FindSection(section);
    if (s < 0 || FindKey(s, key) >= 0) {
        return false;
    }
    Entry entry;
    entry.m_state = StateModified;
    if (comment != kNoComment) {
        entry.m_comment = comment;
    }
    entry.m_key = key;
    entry.m_value = value;
    m_sections[s].m_entries.push_back(std::move(entry));
    // The result is not affected by whether a type could be recorded, as the KeyType section is
    // optional.
    SetKeyType(section, key, typeName);
    return true;
}

bool CIniFile::AddTypedKey(const QString& section, const QString& key, const QString& value, const QString& comment,
                           int type)
{
    const QString typeName = GetTypeName(type);
    // A type number out of range has an empty name, and the call then fails before anything is
    // changed.
    return !typeName.isEmpty() && AddKey(section, key, value, comment, typeName);
}

// Replaces the name, value and comment of an entry in place, so its position and index stay the
// same. Fails when the section or the old key is not found.
bool CIniFile::ModifyKey(const QString& section, const QString& key, const QString& newKey, const QString& value,
                         const QString& comment, const QString& typeName)
{
    const int s = FindSection(section);
    const int e = FindKey(s, key);
    if (e < 0) {
        return false;
    }
    Entry& entry = m_sections[s].m_entries[e];
    entry.m_state = StateModified;
    entry.m_comment = comment;
    entry.m_key = newKey;
    entry.m_value = value;

    const int types = FindSection(kKeyTypeSection);
    if (types >= 0 && !typeName.isEmpty()) {
        // The type entry is still filed under the old key. Renaming Stretch to Width in
        // PATIENT_GRID turns PATIENT_GRID{Stretch} into PATIENT_GRID{Width} here, so the type
        // follows the key.
        const int old = FindKey(types, TypeKey(section, key));
        if (old >= 0) {
            Entry& typeEntry = m_sections[types].m_entries[old];
            typeEntry.m_state = StateModified;
            typeEntry.m_key = TypeKey(section, newKey);
            typeEntry.m_value = typeName;
        } else {
            // The key had no type so far, so one is added under the new name.
            SetKeyType(section, newKey, typeName);
        }
    }
    return true;
}

bool CIniFile::ModifyTypedKey(const QString& section, const QString& key, const QString& newKey, const QString& value,
                              const QString& comment, int type)
{
    const QString typeName = GetTypeName(type);
    return !typeName.isEmpty() && ModifyKey(section, key, newKey, value, comment, typeName);
}

// Either output may be null when the caller does not need it. On failure both are left untouched,
// so a caller's default survives.
bool CIniFile::ReadKey(const QString& section, const QString& key, QString* value, QString* comment) const
{
    const int s = FindSection(section);
    const Entry* entry = EntryAt(s, FindKey(s, key));
    if (entry == nullptr) {
        return false;
    }
    if (value != nullptr) {
        *value = entry->m_value;
    }
    if (comment != nullptr) {
        *comment = entry->m_comment;
    }
    return true;
}

bool CIniFile::WriteInt(const QString& section, const QString& key, int number)
{
    const QString text = QString::number(number);
    // Adding fails when the key exists, and modifying then overwrites it and empties its comment.
    // Both fail when the section is missing, so that has to be added first. Type 0 is CHARACTER,
    // so numbers are recorded as text.
    return AddTypedKey(section, key, text, QString(), 0) || ModifyTypedKey(section, key, key, text, QString(), 0);
}

int CIniFile::ReadInt(const QString& section, const QString& key, int defaultValue) const
{
    QString value;
    if (!ReadKey(section, key, &value)) {
        return defaultValue;
    }
    const double number = pellix::LeadingDouble(value.left(kIntTextLength));
    // A cast of a double beyond the int range is undefined (x86 gives INT_MIN even for a huge
    // positive number): the result saturates instead.
    if (std::isnan(number)) {
        return 0;
    }
    // A number of 3000000000 ends here as INT_MAX. The cast below sees only values inside the
    // range and cuts the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (number >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (number <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

// Returns 1 on success and 0 on failure, with the reason in m_lastError. The old content is
// dropped before the file is opened, so a failed load leaves no sections.
int CIniFile::Load(const QString& fileName)
{
    Clear();
    m_lastError.clear();
    if (fileName.isEmpty()) {
        m_lastError = kNoFileName;
        return 0;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = file.errorString();
        return 0;
    }
    // Both passes read the one copy taken here, so a file changed between them cannot give the
    // second pass other sections than the first.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_lastError = file.errorString();
        return 0;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    const std::vector<QString> lines = ReadLines(QString::fromUtf8(bytes));

    // Pass 1: the sections with the comments that precede their headers.
    QString pending;
    bool started = false;
    Section current;
    QString name;
    for (const QString& line : lines) {
        if (line.startsWith(u';')) {
            // Comment lines are joined without a separator, each keeping its semicolon;
            // FlattenComment() later finds the joints by them.
            pending += line;
        } else if (!line.isEmpty() && ParseSectionName(line, &name)) {
            if (started) {
                // A section is stored when the next header arrives, and the last one after the
                // loop.
                current.m_comment = FlattenComment(current.m_comment);
                m_sections.push_back(std::move(current));
            }
            started = true;
            current = Section();
            current.m_name = name;
            current.m_comment = std::exchange(pending, QString());
        } else if (!line.isEmpty()) {
            // An entry line ends the comment run: what stood above it belongs to the entry, which
            // pass 2 picks up.
            pending.clear();
        }
    }
    if (started) {
        current.m_comment = FlattenComment(current.m_comment);
        m_sections.push_back(std::move(current));
    }

    // Pass 2: the entries, those before the first header going to the first section.
    pending.clear();
    std::size_t section = 0;
    bool headerSeen = false;
    for (const QString& line : lines) {
        if (line.startsWith(u';')) {
            pending += line;
        } else if (line.isEmpty()) {
            // Blank lines are kept as line feeds in an entry's comment, whereas pass 1 passes over
            // them.
            pending += u'\n';
        } else if (ParseSectionName(line, &name)) {
            pending.clear();
            // The first header stays at index 0 and each later one moves on by one. Both passes
            // must recognise headers by the same test, or entries would land in the wrong section.
            if (headerSeen) {
                ++section;
            }
            headerSeen = true;
        } else {
            // False only when the file has no header at all; its entries are then dropped.
            if (section < m_sections.size()) {
                Entry entry;
                entry.m_comment = FlattenComment(pending);
                // Splits at the first equals sign: "a=b=c" gives the key "a" and the value "b=c".
                // Spaces around the sign are kept, and a line without one becomes a value with an
                // empty key.
                const qsizetype equals = line.indexOf(u'=');
                if (equals < 0) {
                    entry.m_value = line;
                } else {
                    entry.m_key = line.left(equals);
                    entry.m_value = line.mid(equals + 1);
                }
                m_sections[section].m_entries.push_back(std::move(entry));
            }
            pending.clear();
        }
    }

    // Called last, when sections and entries are complete, and not after a failed load.
    OnLoaded();
    return 1;
}

// Builds the whole text first and replaces the file only in commit(), so a failure before that
// leaves the old file as it was. Returns 1 or 0 like Load().
int CIniFile::Save(const QString& fileName)
{
    m_lastError.clear();
    QString text;
    for (const Section& section : m_sections) {
        // Skips the entries of a deleted section too, whatever their own state.
        if (section.m_state == StateDeleted) {
            continue;
        }
        text += u'[' + section.m_name + u"]\n"_s;
        for (const Entry& entry : section.m_entries) {
            if (entry.m_state != StateDeleted) {
                text += entry.m_key + u'=' + entry.m_value + u'\n';
            }
        }
    }
    const QByteArray bytes = text.toUtf8();

    if (fileName.isEmpty()) {
        m_lastError = kNoFileName;
        return 0;
    }
    QSaveFile file(fileName);
    // Unbuffered, so that a short write (disk full) shows here: a buffered flush that writes only
    // part of the text still lets commit() succeed, replacing the old file with a truncated one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_lastError = file.errorString();
        return 0;
    }
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting(), which sets an error of its own in place of the cause.
        m_lastError = file.errorString();
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return 0;
    }
    if (!file.commit()) {
        m_lastError = file.errorString();
        return 0;
    }
    return 1;
}

// The type number is the index into the table, so the order of the names must not change. An empty
// result means a number out of range.
QString CIniFile::GetTypeName(int type)
{
    static const char* const kNames[kTypeCount] = {"CHARACTER", "BOOLEAN", "INTEGER", "FILENAME", "DIRECTORY",
                                                   "LIST",      "COLOR",   "FONT",    "LINK"};
    if (type < 0 || type >= kTypeCount) {
        return QString();
    }
    return QString::fromLatin1(kNames[type]);
}

// Removes at most one line feed, then one carriage return, then the spaces at the end: "ab \r\n"
// gives "ab". The order matters, as the spaces stand before the line ending. Leading spaces and
// tabs stay.
QString CIniFile::TrimLine(QString line)
{
    if (line.endsWith(u'\n')) {
        line.chop(1);
    }
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    qsizetype length = line.size();
    while (length > 0 && line.at(length - 1) == u' ') {
        --length;
    }
    line.truncate(length);
    return line;
}

// Takes a line with an opening bracket anywhere in it as a header. "[Main] x" gives "Main", and so
// does "[Main" without the closing bracket.
bool CIniFile::ParseSectionName(const QString& line, QString* name)
{
    const qsizetype open = line.indexOf(u'[');
    if (open < 0) {
        return false;
    }
    const qsizetype close = line.indexOf(u']', open + 1);
    if (name != nullptr) {
        *name = close < 0 ? line.mid(open + 1) : line.mid(open + 1, close - open - 1);
    }
    return true;
}

QString CIniFile::FlattenComment(const QString& comment)
{
    // The search starts at 1 because the first character is normally the comment's own semicolon.
    // A single comment line is returned unchanged, semicolon included.
    if (!comment.contains(u'\n') && comment.indexOf(u';', 1) < 0) {
        return comment;
    }
    QString flat;
    flat.reserve(comment.size() * 2);
    // Starts after the first character. The joined lines ";one;two" become one;two with a
    // backslash and an n, as two characters, before the second semicolon.
    for (qsizetype i = 1; i < comment.size(); ++i) {
        const QChar ch = comment.at(i);
        if (ch == u'\n') {
            flat += u"\\n"_s;
        } else if (ch == u';') {
            flat += u"\\n;"_s;
        } else {
            flat += ch;
        }
    }
    return flat;
}

void CIniFile::DeleteSection(int section)
{
    if (SectionAt(section) != nullptr) {
        m_sections[section].m_state = StateDeleted;
    }
}

void CIniFile::DeleteKey(int section, int entry)
{
    if (EntryAt(section, entry) != nullptr) {
        // The entry stays in the list, so GetKeyCount() still counts it and callers walking by
        // index have to look at GetKeyState().
        m_sections[section].m_entries[entry].m_state = StateDeleted;
    }
}

QString CIniFile::GetSectionName(int section) const
{
    const Section* s = SectionAt(section);
    return s != nullptr ? s->m_name : QString();
}

QString CIniFile::GetSectionComment(int section) const
{
    const Section* s = SectionAt(section);
    return s != nullptr ? s->m_comment : QString();
}

int CIniFile::GetSectionState(int section) const
{
    const Section* s = SectionAt(section);
    return s != nullptr ? s->m_state : -1;
}

int CIniFile::GetKeyCount(int section) const
{
    const Section* s = SectionAt(section);
    // -1 tells a missing section from an empty one, which gives 0.
    return s != nullptr ? static_cast<int>(s->m_entries.size()) : -1;
}

QString CIniFile::GetKeyName(int section, int entry) const
{
    const Entry* e = EntryAt(section, entry);
    return e != nullptr ? e->m_key : QString();
}

QString CIniFile::GetKeyValue(int section, int entry) const
{
    const Entry* e = EntryAt(section, entry);
    return e != nullptr ? e->m_value : QString();
}

QString CIniFile::GetKeyComment(int section, int entry) const
{
    const Entry* e = EntryAt(section, entry);
    return e != nullptr ? e->m_comment : QString();
}

int CIniFile::GetKeyState(int section, int entry) const
{
    const Entry* e = EntryAt(section, entry);
    return e != nullptr ? e->m_state : -1;
}

// The one place where a section index is checked; the getters rely on its null for a bad index.
// The pointer holds until the section list changes.
const CIniFile::Section* CIniFile::SectionAt(int section) const
{
    if (section < 0 || section >= GetSectionCount()) {
        return nullptr;
    }
    return &m_sections[section];
}

const CIniFile::Entry* CIniFile::EntryAt(int section, int entry) const
{
    const Section* s = SectionAt(section);
    if (s == nullptr || entry < 0 || entry >= static_cast<int>(s->m_entries.size())) {
        return nullptr;
    }
    return &s->m_entries[entry];
}

// Does nothing without a KeyType section or a type name, so an empty name leaves a type recorded
// earlier in place.
void CIniFile::SetKeyType(const QString& section, const QString& key, const QString& typeName)
{
    const int types = FindSection(kKeyTypeSection);
    if (types < 0 || typeName.isEmpty()) {
        return;
    }
    const QString typeKey = TypeKey(section, key);
    const int existing = FindKey(types, typeKey);
    // A type entry outlives DeleteKey() on its key, so adding that key again updates the entry
    // instead of making a second one.
    if (existing >= 0) {
        Entry& entry = m_sections[types].m_entries[existing];
        entry.m_state = StateModified;
        entry.m_value = typeName;
        return;
    }
    Entry entry;
    entry.m_state = StateModified;
    entry.m_key = typeKey;
    entry.m_value = typeName;
    m_sections[types].m_entries.push_back(std::move(entry));
}
