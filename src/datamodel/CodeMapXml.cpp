#include "datamodel/CodeMapXml.h"

#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlWriter.h"
#include "platform/Numbers.h"

#include <optional>

namespace {

const CXmlAtom atomEs("es");
const CXmlAtom atomE("e");
const CXmlAtom atomId("id");

constexpr int kShownIdLength = 32;
// Codes read between two calls of the progress callback.
constexpr int kProgressEntries = 500;

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A whole decimal integer (optional sign, at least one digit, nothing after it but white space)
// in the 32-bit range; nothing otherwise.
std::optional<int> ParseWholeInt(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsXmlSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsXmlSpace(text[end - 1])) {
        --end;
    }
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) {
        return std::nullopt;
    }
    const qint64 limit = negative ? 2147483648LL : 2147483647LL;
    qint64 value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

QString ShownText(const QByteArray& text)
{
    QString shown = QString::fromUtf8(text);
    if (shown.size() > kShownIdLength) {
        shown = shown.left(kShownIdLength) + QStringLiteral("...");
    }
    return shown;
}

} // namespace

// Stands for the code of one e element while it is read: hands every event inside the element to
// the code and notes the last id text, so that the code is filed only once its element has ended.
class CCodeMapXml::EntryHandler : public CXmlSerializable
{
public:
    explicit EntryHandler(CCodeMapXml& owner) : m_owner(owner) {}

    void Start(std::shared_ptr<CCode> code, int number, std::optional<QByteArrayView> idText)
    {
        m_code = std::move(code);
        m_number = number;
        SetIdText(idText);
    }
    std::shared_ptr<CCode> TakeCode() { return std::move(m_code); }
    int GetNumber() const { return m_number; }
    // Whether an id text was seen, its value when it is a whole 32-bit number, else its text.
    bool HasIdText() const { return m_hasIdText; }
    const std::optional<int>& GetId() const { return m_id; }
    const QByteArray& GetBadIdText() const { return m_badIdText; }

    const CXmlAtom& GetTag() const override { return atomE; }
    void WriteXml(CXmlWriter&, XmlAttributeMap&) override {}
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override
    {
        return m_code != nullptr ? m_code->OnXmlStartElement(reader, element) : 0;
    }
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override
    {
        if (m_code == nullptr) {
            return 0;
        }
        if (element.IsTag(atomId)) {
            SetIdText(QByteArrayView(element.GetText()));
        }
        m_code->OnXmlEndElement(reader, element);
        if (element.IsTag(atomE)) {
            m_owner.FinishEntry(reader, *this);
        }
        return 0;
    }

private:
    // The last id text decides; it is parsed at once, and kept only when it is no number, for the message.
    void SetIdText(std::optional<QByteArrayView> text)
    {
        m_hasIdText = text.has_value();
        m_id = text ? ParseWholeInt(*text) : std::nullopt;
        m_badIdText = m_hasIdText && !m_id ? text->toByteArray() : QByteArray();
    }

    CCodeMapXml& m_owner;
    std::shared_ptr<CCode> m_code;
    int m_number = 0;
    bool m_hasIdText = false;
    std::optional<int> m_id;
    QByteArray m_badIdText;
};

CCodeMapXml::CCodeMapXml(CCodeMap& map) : m_map(map), m_entry(std::make_unique<EntryHandler>(*this))
{
    SetTag(atomEs);
    SetState(StateNew);
}

CCodeMapXml::~CCodeMapXml() = default;

void CCodeMapXml::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    writer.StartElement(atomEs, attributes);
    for (const CCodeMap::Entry& entry : m_map) {
        WriteChildXml(writer, *entry.code, attributes);
    }
    writer.EndElement(atomEs);
}

int CCodeMapXml::OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element)
{
    if (!m_rootSeen) {
        m_rootSeen = true;
        if (!element.IsTag(atomEs)) {
            m_result = XmlImportWrongRoot;
            m_errorText = QStringLiteral("The file is not a code set: its root element is '%1', not 'es'.")
                              .arg(QString::fromUtf8(element.GetName()));
            reader.Stop();
        }
        return 0;
    }
    if (!element.IsTag(atomE)) {
        return 0;
    }

    auto code = std::make_shared<CCode>();
    auto value = [&element](QByteArrayView name) {
        QByteArrayView text;
        element.FindAttributeValue(name, text);
        return text;
    };
    std::optional<QByteArrayView> idText;
    QByteArrayView id;
    if (element.FindAttributeValue("id", id)) {
        idText = id;
    }
    // The code's end tag marks it loaded; filled as a load, it takes one time stamp, not one a field.
    code->SetState(StateLoading);
    code->SetCodeId(pellix::LeadingInt32(id));
    code->SetPrevious(pellix::LeadingInt32(value("p")));
    code->SetNext(pellix::LeadingInt32(value("n")));
    code->SetType(pellix::LeadingInt32(value("t")));
    code->SetString1(QString::fromUtf8(value("s1")));
    code->SetString2(QString::fromUtf8(value("s2")));

    m_entry->Start(std::move(code), ++m_entryCount, std::move(idText));
    reader.PushHandler(m_entry.get());
    return 0;
}

int CCodeMapXml::OnXmlEndElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}

void CCodeMapXml::FinishEntry(CXmlReaderBase& reader, EntryHandler& entry)
{
    std::shared_ptr<CCode> code = entry.TakeCode();
    const std::optional<int> id = entry.GetId();
    if (!id) {
        m_result = XmlImportBadId;
        m_errorEntry = entry.GetNumber();
        m_errorText = entry.HasIdText()
                          ? QStringLiteral("Element e number %1 has an id that is not a whole 32-bit number: \"%2\".")
                                .arg(m_errorEntry)
                                .arg(ShownText(entry.GetBadIdText()))
                          : QStringLiteral("Element e number %1 has no id.").arg(m_errorEntry);
        reader.Stop();
        return;
    }
    if (m_map.Insert(*id, code)) {
        m_map.SetCurrent(std::move(code));
    }
    if (m_progress && entry.GetNumber() % kProgressEntries == 0 && !m_progress(entry.GetNumber())) {
        m_result = XmlImportCancelled;
        m_errorText = QStringLiteral("The import was cancelled.");
        reader.Stop();
    }
}

void CCodeMapXml::ResetState()
{
    m_rootSeen = false;
    m_entryCount = 0;
    m_result = XmlReaderOk;
    m_errorEntry = 0;
    m_errorText.clear();
    m_entry->Start(nullptr, 0, std::nullopt);
}

int CCodeMapXml::ReadFile(const QString& path)
{
    ResetState();
    int result = XmlReaderOk;
    {
        const COleDateTime::CHeldTime now; // one clock reading stamps every code of the file
        CXmlReader reader(this);
        result = reader.ParseFile(path);
        // An error of the content comes first in the file: the reader stopped there.
        if (m_result == XmlReaderOk && result != XmlReaderOk) {
            m_result = result;
            const bool unread = result == XmlReaderCantOpen || result == XmlReaderTooLarge;
            m_errorText = unread ? QString::fromUtf8(reader.GetErrorText())
                                 : QStringLiteral("%1 at line %2, column %3")
                                       .arg(QString::fromUtf8(reader.GetErrorText()))
                                       .arg(reader.GetErrorLine())
                                       .arg(reader.GetErrorColumn());
        }
    }
    m_entry->Start(nullptr, 0, std::nullopt);
    return m_result;
}
