#pragma once

#include "TestPeer.h"

#include "database/DataManagerCreator.h"
#include "database/SqlCeDataManager.h"
#include "datamodel/Charge.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "platform/DevicePath.h"
#include "platform/RegKey.h"
#include "platform/Settings.h"
#include "sync/SyncClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A device root with the program's real database, one patient whose row and two charges changed on
// 2 March 2004 (its visit long before), and the test server with the download fixtures.
class CSyncTestDevice
{
public:
    static inline const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Before the fixture's changes, so that the patient and its two charges are uploaded.
    static inline const COleDateTime kLastSync{2004, 3, 1, 0, 0, 0};

    CSyncTestDevice()
    {
        qputenv("PELLIX_DEVICE_ROOT", m_root.path().toUtf8());
        RegisterSqlCeDataManagerCreator();
    }
    ~CSyncTestDevice()
    {
        m_peer.reset();
        FreeDataManagerCache();
        qunsetenv("PELLIX_DEVICE_ROOT");
    }
    CSyncTestDevice(const CSyncTestDevice&) = delete;
    CSyncTestDevice& operator=(const CSyncTestDevice&) = delete;

    QString Root() const { return m_root.path(); }

    // The database file with the changed patient; false when it could not be made.
    bool SeedDatabase(int patients = 1)
    {
        CSqlCeDataManager manager;
        if (!manager.IsOpen()) {
            return false;
        }
        for (int i = 0; i < patients; ++i) {
            CPatient patient;
            patient.SetAccount(QStringLiteral("ACC-%1").arg(i + 1));
            patient.SetLastName(QStringLiteral("Lowe"));
            patient.SetFirstName(QStringLiteral("Ada"));
            auto owned = std::make_unique<CPatientVisit>();
            owned->SetRoom(QStringLiteral("4C"));
            CPatientVisit* visit = patient.GetVisits().AddTail(std::move(owned));
            patient.GetVisits().SetCurrent(visit);
            for (int c = 0; c < (patients == 1 ? 2 : 0); ++c) {
                auto charge = std::make_unique<CCharge>();
                charge->SetProcDate(COleDateTime(2004, 3, 1, 9, 0, 0));
                charge->SetResponsibility(QStringLiteral("Self"));
                visit->GetCharges().AddTail(std::move(charge));
            }
            if (FAILED(manager.SavePatient(patient))) {
                return false;
            }
        }
        return manager.ExecuteSql("UPDATE Patient SET VOLATILE = 0, LASTMODIFIED = '2004-03-02 12:00:00'") == S_OK &&
               manager.ExecuteSql("UPDATE CHARGEHDR SET VOLATILE = 1, LASTMODIFIED = '2004-03-02 12:00:00'") == S_OK &&
               manager.ExecuteSql("UPDATE Visit SET VOLATILE = 0, LASTMODIFIED = '2000-01-01 00:00:00'") == S_OK;
    }

    // The test server with the fixture downloads (and the key, for encrypted bodies).
    CTestPeer& StartPeer()
    {
        CTestPeer::Config config;
        config.key = kKey;
        CTestPeer::LoadDownloads(QStringLiteral(PELLIX_FIXTURES_DIR "/peer"), config);
        m_peer = std::make_unique<CTestPeer>(config);
        m_peer->Start();
        return *m_peer;
    }
    CTestPeer* Peer() const { return m_peer.get(); }

    static bool SetSyncKey(const QByteArray& key)
    {
        return pellix::settings::SetString(QStringLiteral("SyncKey"), QString::fromLatin1(key.toHex()));
    }
    static bool SetDword(const QString& name, quint32 value)
    {
        CRegKey key;
        return key.Create(RegHive::LocalMachine, QString::fromUtf16(pellix::settings::kKey)) == ERROR_SUCCESS &&
               key.SetDWORDValue(name, value) == ERROR_SUCCESS;
    }

    // A dictation file of `bytes` bytes in the dictation folder.
    static bool AddDictation(const QString& name, int bytes)
    {
        pellix::EnsureDeviceFolder(QStringLiteral("\\My Documents\\Pellix"));
        QFile file(QDir(CSyncClient::DictationFolder()).filePath(name));
        QByteArray data(bytes, '\0');
        for (int i = 0; i < bytes; ++i) {
            data[i] = static_cast<char>(i * 7);
        }
        return file.open(QIODevice::WriteOnly) && file.write(data) == bytes;
    }
    static QStringList DictationFiles()
    {
        return QDir(CSyncClient::DictationFolder())
            .entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<CTestPeer> m_peer;
};
