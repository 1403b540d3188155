/*
 * Turns the user's settings into an XML document and back. LoadFile gives this object to the
 * reader, which calls OnXmlEndElement as elements close; the text is converted there and passed to
 * the matching setter. The setters share the state kept by the base class and mark it modified
 * only when a value really changes. SaveFile builds the whole document in memory through WriteXml
 * and then hands the bytes to an atomic file write. The two directions must agree on the tag and
 * the number format of a setting, or a value changes between one run and the next.
 */
#include "datamodel/Preferences.h"

#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlText.h"
#include "datamodel/XmlWriter.h"
#include "platform/DevicePath.h"
#include "platform/Numbers.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// WriteXml and OnXmlEndElement use the same atoms, so a tag renamed here changes for writing and
// reading together, and files saved under the old name lose that setting on load.
const CXmlAtom atomPreference("preference");
const CXmlAtom atomDocumentCharge("documentcharge");
const CXmlAtom atomKeepPatientAfterExport("keeppatientafterexport");
const CXmlAtom atomKey("key");
const CXmlAtom atomPatientsChecked("patientschecked");
const CXmlAtom atomUseBarcodeScanner("usebarcodescanner");
const CXmlAtom atomUsePassword("usepassword");
const CXmlAtom atomUsePopupKeyboard("usepopupkeyboard");
const CXmlAtom atomUserPassword("userpassword");
const CXmlAtom atomSyncServer("syncserver");
const CXmlAtom atomSyncPort("syncport");
const CXmlAtom atomLastSyncTime("lastsynctime");
const CXmlAtom atomVerbosity("verbosity");
const CXmlAtom atomAes("aes");

int ReadInt(const CXmlElement& element)
{
    return pellix::LeadingInt32(QByteArrayView(element.GetText()));
}

// The unsigned keys are written with "%u", so they are read back as unsigned decimals: a signed
// reading would turn every value above 2147483647 into 2147483647. Larger values saturate; a leading
// minus keeps the C conversion of the signed reading (-1 reads as 4294967295).
unsigned ReadUnsigned(const CXmlElement& element)
{
    const QByteArray& text = element.GetText();
    qsizetype i = 0;
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return, which with the space are what C number parsing skips.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    if (i < text.size() && text[i] == '-') {
        return static_cast<unsigned>(pellix::LeadingInt32(QByteArrayView(text)));
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    constexpr quint64 kMax = std::numeric_limits<quint32>::max();
    quint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping after each digit keeps a long run of digits from overflowing 64 bits, since the
        // product never exceeds 4294967296 * 10 + 9. The cap is one above the maximum: 99999999999
        // stops at 4294967296, and the return brings it down to 4294967295. Text without digits
        // gives 0.
        value = std::min(value * 10 + static_cast<quint64>(text[i] - '0'), kMax + 1);
    }
    return static_cast<unsigned>(std::min(value, kMax));
}

QString ReadText(const CXmlElement& element)
{
    return DecodeXmlUtf8(element.GetText());
}

// A day number read from the file is valid when it is a date the program can show. A number too
// large for a double (1e999) is no date at all and is not taken: kept, it would be saved as "inf",
// which reads back as 0, so the setting would change on its own.
std::optional<COleDateTime> ReadDate(const CXmlElement& element)
{
    const double day = pellix::LeadingDouble(QByteArrayView(element.GetText()));
    if (!std::isfinite(day)) {
        return std::nullopt;
    }
    return COleDateTime(day);
}

// Keeps the bytes of a file that could not be read before a later save replaces it; an older copy
// is replaced only once the new one is complete.
void CopyAside(const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        return;
    }
    const QString copyPath = path + QLatin1String(".bad");
    // Asked before the save file is opened, because permissions are set below only for a copy that
    // is new.
    const bool existed = QFileInfo::exists(copyPath);
    QSaveFile copy(copyPath);
    // Unbuffered writes go to the system at once, so a full disk shows in the count that write
    // returns.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return;
    }
    // The copy holds the login digest as the file does.
    if (!existed) {
        copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QByteArray block(CXmlReader::kBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(block.data(), block.size());
        // A negative count is a read error and zero is the end of the file. Only the end may lead
        // to commit, which puts the copy in place; the error paths cancel, so an earlier copy
        // survives.
        if (got < 0) {
            copy.cancelWriting();
            return;
        }
        if (got == 0) {
            break;
        }
        // A short write counts as a failure too, as the copy would lack bytes.
        if (copy.write(block.constData(), got) != got) {
            copy.cancelWriting();
            return;
        }
    }
    copy.commit();
}

} // namespace

CPreferences::CPreferences()
{
    SetTag(atomPreference);
    SetState(StateNew);
}

CPreferences::~CPreferences() = default;

QString CPreferences::DefaultFilePath()
{
    return pellix::DevicePath(QStringLiteral("\\Program Files\\Pellix\\pxprefs.xml"));
}

// Shared by the setters except the one for the date, which needs a stricter comparison. Loading a
// file whose values equal the present ones therefore leaves the state alone. The definition can
// stay in this source file because the template is private and used only here.
template <typename T> void CPreferences::Change(T& field, const T& value)
{
    if (!(value == field)) {
        SetState(StateModified);
        field = value;
    }
}

void CPreferences::SetDocumentCharge(int value)
{
    Change(m_documentCharge, value);
}
void CPreferences::SetKeepPatientAfterExport(int value)
{
    Change(m_keepPatientAfterExport, value);
}
void CPreferences::SetKey(unsigned value)
{
    Change(m_key, value);
}
void CPreferences::SetPatientsChecked(int value)
{
    Change(m_patientsChecked, value);
}
void CPreferences::SetUseBarcodeScanner(int value)
{
    Change(m_useBarcodeScanner, value);
}
void CPreferences::SetUsePassword(int value)
{
    Change(m_usePassword, value);
}
void CPreferences::SetUsePopupKeyboard(int value)
{
    Change(m_usePopupKeyboard, value);
}
void CPreferences::SetUserPassword(const QString& value)
{
    Change(m_userPassword, value);
}
void CPreferences::SetSyncServer(const QString& value)
{
    Change(m_syncServer, value);
}
void CPreferences::SetSyncPort(const QString& value)
{
    Change(m_syncPort, value);
}
void CPreferences::SetVerbosity(unsigned value)
{
    Change(m_verbosity, value);
}
void CPreferences::SetAes(int value)
{
    Change(m_aes, value);
}

void CPreferences::SetLastSyncTime(const COleDateTime& value)
{
    // COleDateTime's own equality treats all invalid dates as one; here the number counts too.
    if (value.GetStatus() != m_lastSyncTime.GetStatus() || value.GetDayNumber() != m_lastSyncTime.GetDayNumber()) {
        SetState(StateModified);
        m_lastSyncTime = value;
    }
}

void CPreferences::WriteIntElement(CXmlWriter& writer, const CXmlAtom& tag, int value)
{
    writer.WriteIntElement(tag, value);
}

void CPreferences::WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes)
{
    writer.StartElement(atomPreference, attributes);
    // The base part goes between the start and end tags, so that what it writes lands inside the
    // preference element.
    CBase::WriteXml(writer, attributes);
    WriteIntElement(writer, atomDocumentCharge, m_documentCharge);
    WriteIntElement(writer, atomKeepPatientAfterExport, m_keepPatientAfterExport);
    // This key and the verbosity are written unsigned and read back by ReadUnsigned. Changing one
    // side alone would alter values above 2147483647.
    writer.WriteUIntElement(atomKey, m_key);
    WriteIntElement(writer, atomPatientsChecked, m_patientsChecked);
    WriteIntElement(writer, atomUseBarcodeScanner, m_useBarcodeScanner);
    WriteIntElement(writer, atomUsePassword, m_usePassword);
    WriteIntElement(writer, atomUsePopupKeyboard, m_usePopupKeyboard);
    writer.WriteTextElement(atomUserPassword, m_userPassword);
    writer.WriteTextElement(atomSyncServer, m_syncServer);
    writer.WriteTextElement(atomSyncPort, m_syncPort);
    // Only the day number is stored. The status is not, and ReadDate gets it anew by building the
    // date from the number.
    writer.WriteDateElement(atomLastSyncTime, m_lastSyncTime.GetDayNumber());
    writer.WriteUIntElement(atomVerbosity, m_verbosity);
    WriteIntElement(writer, atomAes, m_aes);
    writer.EndElement(atomPreference);
}

// Nothing is taken at a start tag, because the element's text has not arrived yet; the values are
// read at the end tag.
int CPreferences::OnXmlStartElement(CXmlReaderBase&, CXmlElement&)
{
    return 0;
}

// The text is complete when the end tag arrives, so it can be converted here. The order of the
// elements in the file does not matter, an unknown tag matches no branch and is ignored, and of a
// repeated element the last one counts. The base sees each element first.
int CPreferences::OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element)
{
    CBase::OnXmlEndElement(reader, element);
    if (element.IsTag(atomDocumentCharge)) {
        SetDocumentCharge(ReadInt(element));
    } else if (element.IsTag(atomKeepPatientAfterExport)) {
        SetKeepPatientAfterExport(ReadInt(element));
    } else if (element.IsTag(atomKey)) {
        SetKey(ReadUnsigned(element));
    } else if (element.IsTag(atomPatientsChecked)) {
        SetPatientsChecked(ReadInt(element));
    } else if (element.IsTag(atomUseBarcodeScanner)) {
        SetUseBarcodeScanner(ReadInt(element));
    } else if (element.IsTag(atomUsePassword)) {
        SetUsePassword(ReadInt(element));
    } else if (element.IsTag(atomUserPassword)) {
        SetUserPassword(ReadText(element));
    } else if (element.IsTag(atomUsePopupKeyboard)) {
        SetUsePopupKeyboard(ReadInt(element));
    } else if (element.IsTag(atomSyncServer)) {
        SetSyncServer(ReadText(element));
    } else if (element.IsTag(atomSyncPort)) {
        SetSyncPort(ReadText(element));
    } else if (element.IsTag(atomLastSyncTime)) {
        // An unusable day number leaves the time as it was, just as if the element were absent.
        if (const std::optional<COleDateTime> date = ReadDate(element)) {
            SetLastSyncTime(*date);
        }
    } else if (element.IsTag(atomVerbosity)) {
        SetVerbosity(ReadUnsigned(element));
    } else if (element.IsTag(atomAes)) {
        SetAes(ReadInt(element));
    }
    return 0;
}

bool CPreferences::SaveFile(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    // mkpath itself tells only success or failure. A value left in errno by an earlier call would
    // be taken for the cause, so it is cleared first.
    errno = 0;
    if (!QDir().mkpath(info.absolutePath())) {
        // Copied at once, before the file check below can overwrite it.
        const int error = errno;
        if (reason != nullptr) {
            // A file in the place of the folder, or what the failing mkdir said.
            *reason = pellix::FileErrorReason(QFileInfo::exists(info.absolutePath()) || error == 0 ? ENOTDIR : error);
        }
        return false;
    }
    // The document is finished in memory before the target is touched, so the file write gets all
    // the bytes in one piece.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    writer.WriteDeclaration();
    XmlAttributeMap attributes;
    WriteXml(writer, attributes);
    const pellix::FileWriteResult result = pellix::WriteFileAtomically(path, buffer.data());
    // On success the caller's text is left as it was passed in.
    if (!result.Ok() && reason != nullptr) {
        *reason = result.reason;
    }
    return result.Ok();
}

int CPreferences::LoadFile(const QString& path)
{
    CXmlReader reader(this);
    const int result = reader.ParseFile(path);
    // A missing file also fails to parse, but there is nothing to keep then; the check tells it
    // from a file that is there and damaged or unreadable.
    if (result != XmlReaderOk && QFileInfo::exists(path)) {
        CopyAside(path);
    }
    return result;
}
