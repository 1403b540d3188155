#include "datamodel/XmlReader.h"

#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlSerializable.h"

#include <QFile>
#include <QRandomGenerator>

#include <expat.h>

#include <cstring>

int MapExpatError(int expatError)
{
    if (expatError <= 0) {
        return XmlReaderOk;
    }
    return expatError <= 22 ? expatError + 1 : XmlReaderOther;
}

namespace {

void SetHandlers(XML_Parser parser, void* reader, XML_StartElementHandler start, XML_EndElementHandler end,
                 XML_CharacterDataHandler characters, unsigned long salt)
{
    // The reader's own secret salt for expat's hash tables, set again after every reset: expat would
    // otherwise ask the system for fresh entropy (a system call) for each document.
    XML_SetHashSalt(parser, salt);
    XML_SetUserData(parser, reader);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, characters);
}

} // namespace

CXmlReader::CXmlReader(CXmlSerializable* rootHandler)
    : m_salt(static_cast<unsigned long>(QRandomGenerator::system()->generate64()) | 1u)
{
    m_parser = XML_ParserCreate(nullptr);
    if (m_parser != nullptr) {
        SetHandlers(m_parser, this, &CXmlReader::StartHandler, &CXmlReader::EndHandler, &CXmlReader::CharacterHandler,
                    m_salt);
    }
    if (rootHandler != nullptr) {
        m_handlers.push_back(rootHandler);
    }
}

bool CXmlReader::Restart(CXmlSerializable* rootHandler)
{
    // A reset parser has lost its handlers and user data; a freed one is made again.
    if (m_parser != nullptr && XML_ParserReset(m_parser, nullptr) != XML_TRUE) {
        XML_ParserFree(m_parser);
        m_parser = nullptr;
    }
    if (m_parser == nullptr) {
        m_parser = XML_ParserCreate(nullptr);
    }
    if (m_parser != nullptr) {
        SetHandlers(m_parser, this, &CXmlReader::StartHandler, &CXmlReader::EndHandler, &CXmlReader::CharacterHandler,
                    m_salt);
    }
    // Elements of a document that stopped or failed part-way are kept for the next one.
    while (!m_elements.empty()) {
        Spare(std::move(m_elements.back()));
        m_elements.pop_back();
    }
    m_handlers.clear();
    if (rootHandler != nullptr) {
        m_handlers.push_back(rootHandler);
    }
    m_stopped = false;
    m_errorLine = -1;
    m_errorColumn = -1;
    m_errorText.clear();
    return m_parser != nullptr;
}

CXmlReader::~CXmlReader()
{
    if (m_parser != nullptr) {
        EndParse();
    }
}

void CXmlReader::PushHandler(CXmlSerializable* handler)
{
    if (handler != nullptr) {
        m_handlers.push_back(handler);
    }
}

void CXmlReader::Stop()
{
    m_stopped = true;
}

int CXmlReader::Parse(const char* data, int length, bool final)
{
    if (m_parser == nullptr) {
        return XmlReaderOk;
    }
    if (XML_Parse(m_parser, data, length, final ? 1 : 0) != XML_STATUS_ERROR) {
        return XmlReaderOk;
    }
    const XML_Error code = XML_GetErrorCode(m_parser);
    m_errorLine = static_cast<int>(XML_GetCurrentLineNumber(m_parser));
    m_errorColumn = static_cast<int>(XML_GetCurrentColumnNumber(m_parser));
    const XML_LChar* text = XML_ErrorString(code);
    m_errorText = text != nullptr ? QByteArray(text) : QByteArray();
    return MapExpatError(static_cast<int>(code));
}

int CXmlReader::ParseFile(const QString& path)
{
    m_errorText = "No error";
    m_errorLine = -1;
    m_errorColumn = -1;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (m_parser != nullptr) {
            XML_ParserFree(m_parser);
            m_parser = nullptr;
        }
        m_errorText = "Can't open file";
        return XmlReaderCantOpen;
    }

    // The whole file in one call: expat scans an unfinished token again with every further block,
    // so a long attribute or comment fed in blocks costs time quadratic in its length.
    int result = XmlReaderOk;
    if (file.size() > kMaxFileSize) {
        result = XmlReaderTooLarge;
    } else {
        // A read error gives what was read; expat then reports what is missing.
        const QByteArray text = file.readAll();
        result = text.size() > kMaxFileSize ? XmlReaderTooLarge : Parse(text.constData(), int(text.size()), true);
    }
    if (result == XmlReaderTooLarge) {
        m_errorText =
            "The file is larger than " + QByteArray::number(kMaxFileSize / (1024 * 1024)) + " MiB, too large to read";
    }
    file.close();
    EndParse();
    return result;
}

void CXmlReader::EndParse()
{
    if (m_parser != nullptr) {
        XML_ParserFree(m_parser);
        m_parser = nullptr;
    }
    m_handlers.clear();
    m_elements.clear();
    m_spare.clear();
}

void CXmlReader::StartHandler(void* userData, const char* name, const char** attributes)
{
    static_cast<CXmlReader*>(userData)->OnStart(name, attributes);
}

void CXmlReader::EndHandler(void* userData, const char* name)
{
    static_cast<CXmlReader*>(userData)->OnEnd(name);
}

void CXmlReader::CharacterHandler(void* userData, const char* data, int length)
{
    static_cast<CXmlReader*>(userData)->OnCharacters(data, length);
}

void CXmlReader::OnStart(const char* name, const char** attributes)
{
    if (m_stopped) {
        return;
    }
    std::unique_ptr<CXmlElement> element;
    if (m_spare.empty()) {
        element = std::make_unique<CXmlElement>(name, attributes);
    } else {
        element = std::move(m_spare.back());
        m_spare.pop_back();
        element->Reuse(name, attributes);
    }
    CXmlElement* current = element.get();
    m_elements.push_back(std::move(element));
    if (!m_handlers.empty()) {
        m_handlers.back()->OnXmlStartElement(*this, *current);
    }
    // The parser's attribute array lives only as long as this call.
    current->DetachAttributes();
}

void CXmlReader::OnCharacters(const char* data, int length)
{
    if (m_stopped || length <= 0 || m_elements.empty()) {
        return;
    }
    m_elements.back()->AppendText(QByteArrayView(data, length));
}

void CXmlReader::Spare(std::unique_ptr<CXmlElement> element)
{
    // A long text is not held for the rest of the file.
    constexpr qsizetype kMostKept = 64 * 1024;
    if (element->HeldBytes() <= kMostKept) {
        m_spare.push_back(std::move(element));
    }
}

void CXmlReader::OnEnd(const char* name)
{
    if (m_stopped || m_elements.empty()) {
        return;
    }
    std::unique_ptr<CXmlElement> element = std::move(m_elements.back());
    m_elements.pop_back();
    if (m_handlers.empty()) {
        Spare(std::move(element));
        return;
    }
    m_handlers.back()->OnXmlEndElement(*this, *element);
    Spare(std::move(element));
    // The handler of an element ends with it; atoms are interned, so equal names are the same atom.
    if (!m_handlers.empty() && name[0] != '\0' && std::strcmp(m_handlers.back()->GetTag().GetName(), name) == 0) {
        m_handlers.pop_back();
        if (m_handlers.empty()) {
            Stop();
        }
    }
}
