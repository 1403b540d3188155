// Feeds arbitrary bytes to the server reply document: replies come from the network.
#include "SilentSink.h"
#include "datamodel/CodeList.h"
#include "datamodel/PatientList.h"
#include "sync/SyncResponse.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reply document reads the owner's name from the registry file: keep it out of the home folder.
    static QTemporaryDir root;
    static const bool rootSet = qputenv("PELLIX_DEVICE_ROOT", root.path().toUtf8());
    static CSilentSink sink;
    static std::unique_ptr<CSyncResponse> response;
    (void)rootSet;
    pellix::SetMessageSink(&sink);
    if (!response) {
        response = std::make_unique<CSyncResponse>();
    }
    if (size > (4u << 20)) {
        return 0;
    }
    response->Parse(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (CPatientList* patients = response->GetPatients()) {
        for (const auto& patient : *patients) {
            (void)patient->GetAccount();
        }
    }
    return 0;
}
