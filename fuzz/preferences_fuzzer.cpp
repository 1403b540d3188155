// Reads arbitrary bytes as the preferences file, writes what was read and reads that back: whatever
// a damaged file holds, the file the program writes from it must read back to the same settings.
#include "SilentSink.h"
#include "datamodel/Preferences.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlWriter.h"
#include "platform/Numbers.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Written(CPreferences& preferences)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    writer.WriteDeclaration();
    XmlAttributeMap attributes;
    preferences.WriteXml(writer, attributes);
    if (!writer.IsOk()) {
        std::abort();
    }
    return buffer.data();
}

// Texts are compared with line ends as XML reads them: a carriage return stored in a text comes back
// as a line feed, as it would from any XML file.
QString Lines(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

bool SameSettings(const CPreferences& a, const CPreferences& b)
{
    return a.GetDocumentCharge() == b.GetDocumentCharge() &&
           a.GetKeepPatientAfterExport() == b.GetKeepPatientAfterExport() && a.GetKey() == b.GetKey() &&
           a.GetPatientsChecked() == b.GetPatientsChecked() && a.GetUseBarcodeScanner() == b.GetUseBarcodeScanner() &&
           a.GetUsePassword() == b.GetUsePassword() && a.GetUsePopupKeyboard() == b.GetUsePopupKeyboard() &&
           Lines(a.GetUserPassword()) == b.GetUserPassword() && Lines(a.GetSyncServer()) == b.GetSyncServer() &&
           Lines(a.GetSyncPort()) == b.GetSyncPort() && a.GetVerbosity() == b.GetVerbosity() &&
           a.GetAes() == b.GetAes() && a.GetLastSyncTime().GetStatus() == b.GetLastSyncTime().GetStatus() &&
           // The date as the file writes it: eleven decimals of the day number, never "inf" or "nan".
           pellix::FormatFixed(a.GetLastSyncTime().GetDayNumber(), 11) ==
               pellix::FormatFixed(b.GetLastSyncTime().GetDayNumber(), 11);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CSilentSink sink;
    pellix::SetMessageSink(&sink);
    if (size > (4u << 20)) {
        return 0;
    }
    CPreferences read;
    {
        CXmlReader reader(&read);
        reader.Parse(reinterpret_cast<const char*>(data), static_cast<int>(size), true);
    }
    const QByteArray file = Written(read);
    CPreferences again;
    CXmlReader reader(&again);
    if (reader.Parse(file.constData(), static_cast<int>(file.size()), true) != XmlReaderOk ||
        !SameSettings(read, again)) {
        std::abort();
    }
    return 0;
}
