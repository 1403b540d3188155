#pragma once

#include "datamodel/Base.h"
#include "platform/OleDateTime.h"

#include <QString>

// The user's settings, kept in the preferences file for the whole run. The object stays dirty for
// its whole life: nothing marks it loaded or saved, so the file always carries "datemodified".
class CPreferences : public CBase
{
public:
    CPreferences();
    ~CPreferences() override;
    CPreferences(const CPreferences&) = default;
    CPreferences& operator=(const CPreferences&) = default;

    // pellix::DevicePath of "\Program Files\Pellix\pxprefs.xml".
    static QString DefaultFilePath();

    // Writes the whole file through a temporary beside it that replaces the old file only when every
    // byte was written; the folder is created when missing. False on any failure, and then the old
    // file is left as it was, and `reason` (when given) says why. A new file is readable by its
    // owner only: it holds the login digest. The object is not changed.
    bool SaveFile(const QString& path, QString* reason = nullptr);
    // Reads the file into the object and returns the reader code (0 ok, 1 cannot open, 2..24 XML
    // errors). Values read before an error stay; the rest keep what they had. A file that exists but
    // cannot be read is first copied aside to "<path>.bad" so that a later save does not destroy it.
    int LoadFile(const QString& path);

    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    // One "<tag>%d</tag>" line at the writer's depth.
    static void WriteIntElement(CXmlWriter& writer, const CXmlAtom& tag, int value);

    int GetDocumentCharge() const { return m_documentCharge; }
    int GetKeepPatientAfterExport() const { return m_keepPatientAfterExport; }
    unsigned GetKey() const { return m_key; }
    int GetPatientsChecked() const { return m_patientsChecked; }
    int GetUseBarcodeScanner() const { return m_useBarcodeScanner; }
    int GetUsePassword() const { return m_usePassword; }
    int GetUsePopupKeyboard() const { return m_usePopupKeyboard; }
    // Lower-case hexadecimal MD5 digest of the login password; empty: no password.
    QString GetUserPassword() const { return m_userPassword; }
    QString GetSyncServer() const { return m_syncServer; }
    QString GetSyncPort() const { return m_syncPort; }
    COleDateTime GetLastSyncTime() const { return m_lastSyncTime; }
    unsigned GetVerbosity() const { return m_verbosity; }
    int GetAes() const { return m_aes; }

    // A changed value marks the object modified; an equal one changes nothing. Dates differ when
    // their status or their day number differs.
    void SetDocumentCharge(int value);
    void SetKeepPatientAfterExport(int value);
    void SetKey(unsigned value);
    void SetPatientsChecked(int value);
    void SetUseBarcodeScanner(int value);
    void SetUsePassword(int value);
    void SetUsePopupKeyboard(int value);
    void SetUserPassword(const QString& value);
    void SetSyncServer(const QString& value);
    void SetSyncPort(const QString& value);
    void SetLastSyncTime(const COleDateTime& value);
    void SetVerbosity(unsigned value);
    void SetAes(int value);

private:
    template <typename T> void Change(T& field, const T& value);

    int m_documentCharge = 0;
    int m_keepPatientAfterExport = 0;
    unsigned m_key = 0;
    int m_patientsChecked = -1;
    int m_useBarcodeScanner = 0;
    int m_usePassword = 0;
    int m_usePopupKeyboard = 0;
    QString m_userPassword;
    QString m_syncServer;
    QString m_syncPort;
    COleDateTime m_lastSyncTime{1990, 1, 1, 0, 0, 0};
    unsigned m_verbosity = 1;
    int m_aes = 0;
};
