#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct XML_ParserStruct;
class CXmlSerializable;
class CXmlElement;

// The view of the reader that handlers get.
class CXmlReaderBase
{
public:
    // The handler receives the following start and end tags until its own end tag pops it.
    virtual void PushHandler(CXmlSerializable* handler) = 0;
    // No further events are delivered and no further block is read.
    virtual void Stop() = 0;

protected:
    ~CXmlReaderBase() = default;
};

// Result codes of the reader: 0 success, 1 the file cannot be opened, 2 to 23 expat's errors 1 to 22
// each plus one, 24 any later expat error.
enum XmlReaderCode : int
{
    XmlReaderOk = 0,
    XmlReaderCantOpen = 1,
    XmlReaderNoMemory = 2,
    XmlReaderSyntax = 3,
    XmlReaderNoElements = 4,
    XmlReaderInvalidToken = 5,
    XmlReaderUnclosedToken = 6,
    XmlReaderPartialChar = 7,
    XmlReaderTagMismatch = 8,
    XmlReaderDuplicateAttribute = 9,
    XmlReaderJunkAfterDocElement = 10,
    XmlReaderUndefinedEntity = 12,
    XmlReaderUnknownEncoding = 19,
    XmlReaderOther = 24,
    // Beyond expat's errors: a file larger than CXmlReader::kMaxFileSize is not read.
    XmlReaderTooLarge = 28,
};

int MapExpatError(int expatError);

// Event-driven reading with expat: each tag goes to the handler on top of the handler stack; a
// handler is popped by the end tag of its own tag name, and the reader stops when none is left.
class CXmlReader final : public CXmlReaderBase
{
public:
    static constexpr int kBlockSize = 8192;
    // Files are parsed whole; a larger one is refused (XmlReaderTooLarge) before it is read.
    static constexpr qint64 kMaxFileSize = qint64(256) * 1024 * 1024;

    explicit CXmlReader(CXmlSerializable* rootHandler);
    ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    void PushHandler(CXmlSerializable* handler) override;
    void Stop() override;
    bool IsStopped() const { return m_stopped; }
    // Ready for a new document under the given root handler, keeping the parser and the spare
    // elements: a reader of many small documents then makes neither again for each one. False
    // when no parser could be made.
    bool Restart(CXmlSerializable* rootHandler);

    // One piece of a document; `final` with the last one.
    int Parse(const char* data, int length, bool final);
    // A whole file in one piece, in time linear in its size; the parser is freed at the end.
    int ParseFile(const QString& path);
    void EndParse();

    int GetErrorLine() const { return m_errorLine; }
    int GetErrorColumn() const { return m_errorColumn; }
    const QByteArray& GetErrorText() const { return m_errorText; }

private:
    static void StartHandler(void* userData, const char* name, const char** attributes);
    static void EndHandler(void* userData, const char* name);
    static void CharacterHandler(void* userData, const char* data, int length);

    void OnStart(const char* name, const char** attributes);
    void OnEnd(const char* name);
    void OnCharacters(const char* data, int length);
    // Keeps a finished element for reuse, unless its texts hold much memory.
    void Spare(std::unique_ptr<CXmlElement> element);

    std::vector<CXmlSerializable*> m_handlers;
    std::vector<std::unique_ptr<CXmlElement>> m_elements;
    // Elements whose end tag has been handled, kept for the next start tags: a code set has a
    // hundred thousand elements, and each would otherwise cost its own allocations.
    std::vector<std::unique_ptr<CXmlElement>> m_spare;
    XML_ParserStruct* m_parser = nullptr;
    // Never zero, which would have expat make one of its own.
    unsigned long m_salt;
    bool m_stopped = false;
    int m_errorLine = -1;
    int m_errorColumn = -1;
    QByteArray m_errorText;
};
