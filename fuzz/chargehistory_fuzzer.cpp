// Reads arbitrary text as a patient's extended XML, as the repeat-charge path does: the charge
// template it gives, if any, carries a date that reads, and the patient's file stays well-formed.
#include "SilentSink.h"
#include "datamodel/Charge.h"
#include "datamodel/LastChargeTemplate.h"
#include "datamodel/Patient.h"
#include "datamodel/XmlWriter.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CSilentSink sink;
    pellix::SetMessageSink(&sink);
    if (size > (1u << 20)) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    if (const std::unique_ptr<CCharge> charge = ChargeTemplateFromHistory(text)) {
        if (charge->GetProcDate().GetStatus() != COleDateTime::valid) {
            std::abort();
        }
    }
    COleDateTime date;
    ParseUserDateTime(text, date);

    CPatient patient;
    patient.SetExtendedXml(text);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CXmlWriter writer(&buffer);
    XmlAttributeMap attributes;
    patient.WriteXml(writer, attributes);
    if (!writer.IsOk() || !IsWellFormedXmlFragment(buffer.data())) {
        std::abort();
    }
    return 0;
}
