#pragma once

#include <QString>

#include <vector>

// An INI-style text file kept in memory: an ordered list of sections, each an ordered list of
// key=value entries, with the comments read from the file (kept, never written) and an optional
// type name per key in a "KeyType" section. The object owns its sections; it touches the disk only
// in Load and Save. Failures are not shown to anybody: Load and Save return 0 and LastError() says why.
class CIniFile
{
public:
    // The state of a section or an entry.
    static constexpr int StateRead = 0;     // read from a file
    static constexpr int StateModified = 1; // added or changed in memory
    static constexpr int StateDeleted = 2;  // skipped by every lookup and by Save

    // A line is read as C's fgets with a buffer of this many characters reads it: a longer line
    // comes in pieces of up to kLineCapacity - 1 characters, each taken as a line.
    static constexpr int kLineCapacity = 2000;
    // ReadInt looks at no more than this many characters of a value.
    static constexpr int kIntTextLength = 10;
    static constexpr int kTypeCount = 9;

    CIniFile() = default;
    virtual ~CIniFile() = default;
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // Deletes every section with its entries.
    void Clear();

    // The index of the first section of that exact name that is not deleted, or -1.
    int FindSection(const QString& name) const;
    // The index of the first not-deleted entry of section `section` (an index) with that exact key,
    // or -1 (also when there is no such section).
    int FindKey(int section, const QString& key) const;

    // Appends a section (state 1, no entries; the comment ";" means none) unless a section of that
    // name exists; `newIndex`, when given, receives its index (-1 when nothing was added).
    bool AddSection(const QString& name, const QString& comment, int* newIndex = nullptr);
    // Appends {state 1, comment (";" means none), key, value} to the section when the section exists
    // and the key is absent from it, then records the type name (when not empty) in "KeyType".
    bool AddKey(const QString& section, const QString& key, const QString& value, const QString& comment,
                const QString& typeName);
    // AddKey with the name of a type index; false, with nothing added, when the index has no name.
    bool AddTypedKey(const QString& section, const QString& key, const QString& value, const QString& comment,
                     int type);
    // Replaces the entry of `key` (same position) by {state 1, comment, newKey, value}; when a
    // "KeyType" section exists, the type entry of the old key is renamed to the new key and given
    // the type name (recorded when it was missing). False when the key is not in the section.
    bool ModifyKey(const QString& section, const QString& key, const QString& newKey, const QString& value,
                   const QString& comment, const QString& typeName);
    bool ModifyTypedKey(const QString& section, const QString& key, const QString& newKey, const QString& value,
                        const QString& comment, int type);
    // Whether the key is in the section; its value and comment when it is (either pointer may be null).
    bool ReadKey(const QString& section, const QString& key, QString* value, QString* comment = nullptr) const;

    // Writes the number ("%d") under the key: added with type 0 at the end of the section, or
    // changed in place when the key exists. Nothing (false) when the section does not exist.
    bool WriteInt(const QString& section, const QString& key, int number);
    // The default when the key is absent; else the first 10 characters of the value read as C's atof
    // reads them, truncated toward zero. Beyond the int range the result saturates at INT_MIN/INT_MAX.
    int ReadInt(const QString& section, const QString& key, int defaultValue) const;

    // Replaces the content with the file (UTF-8, LF or CRLF line ends): 1 when it was read, 0 when
    // it could not be read, the object then being empty.
    int Load(const QString& fileName);
    // Called at the end of a successful Load; does nothing here.
    virtual void OnLoaded() {}
    // Writes "[name]" and "key=value" lines for every section and entry that is not deleted, no
    // comments and no blank lines. The file is replaced only when the whole text was written: 1, or
    // 0 with the old file untouched.
    int Save(const QString& fileName);
    // Why the last Load or Save returned 0; empty after a success.
    const QString& LastError() const { return m_lastError; }

    // "CHARACTER", "BOOLEAN", "INTEGER", "FILENAME", "DIRECTORY", "LIST", "COLOR", "FONT", "LINK" for
    // 0 to 8; an empty text for an index without a name.
    static QString GetTypeName(int type);

    // The steps of Load, public for their tests.
    // Removes one trailing LF, then one trailing CR, then every trailing space.
    static QString TrimLine(QString line);
    // The name of a header line: the text after the first "[" up to the next "]" or the end of the
    // line; false when the line has no "[".
    static bool ParseSectionName(const QString& line, QString* name);
    // Comments of several lines as one line: the first character is dropped, a line feed becomes
    // "\n" (backslash, n), a ";" becomes "\n;". A comment without LF and without a further ";" is
    // kept as it is.
    static QString FlattenComment(const QString& comment);

    // Marks a section or an entry deleted (state 2); the program itself never deletes anything.
    void DeleteSection(int section);
    void DeleteKey(int section, int entry);

    // Read access by index. Indexes count deleted sections and entries too (see the states); an
    // index out of range gives -1 or an empty text.
    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    QString GetSectionName(int section) const;
    QString GetSectionComment(int section) const;
    int GetSectionState(int section) const;
    int GetKeyCount(int section) const;
    QString GetKeyName(int section, int entry) const;
    QString GetKeyValue(int section, int entry) const;
    QString GetKeyComment(int section, int entry) const;
    int GetKeyState(int section, int entry) const;

private:
    struct Entry
    {
        int m_state = StateRead;
        QString m_comment;
        QString m_key;
        QString m_value;
    };
    struct Section
    {
        int m_state = StateRead;
        QString m_comment;
        QString m_name;
        std::vector<Entry> m_entries;
    };

    const Section* SectionAt(int section) const;
    const Entry* EntryAt(int section, int entry) const;
    // Records the type of a key in the "KeyType" section, when there is one.
    void SetKeyType(const QString& section, const QString& key, const QString& typeName);

    std::vector<Section> m_sections;
    QString m_lastError;
};
