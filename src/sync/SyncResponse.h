#pragma once

#include "datamodel/Base.h"
#include "platform/HResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class CCodeList;
class COwnerInfo;
class CPatientList;
class CXmlReader;

// One server message read as a document: the four attributes of its KVNSS_RESPONSE root and the
// favourites, patients and visits that a DOWNLOAD_DELTA acknowledgement carries. One document serves
// one wait for a reply and is reset for every message.
class CSyncResponse : public CBase
{
public:
    CSyncResponse();
    ~CSyncResponse() override;
    CSyncResponse(const CSyncResponse&) = delete;
    CSyncResponse& operator=(const CSyncResponse&) = delete;

    // Empties the attributes, clears the root flag and the malformed flag, and deletes the lists
    // with what they hold.
    void Reset();

    // Resets, then reads the message (up to its first NUL, if any) in one piece. Malformed XML shows
    // "Unable to load XML response from KVNSS." and gives E_FAIL; the document is then left empty and
    // marked malformed, so nothing read before the error can pass for an acceptance or be stored.
    HRESULT Parse(QByteArrayView message);

    // A reply document is never written.
    void WriteXml(CXmlWriter& writer, XmlAttributeMap& attributes) override;
    int OnXmlStartElement(CXmlReaderBase& reader, CXmlElement& element) override;
    int OnXmlEndElement(CXmlReaderBase& reader, CXmlElement& element) override;

    // The root's attributes as the reader hands them (UTF-8), empty when absent.
    const QByteArray& GetType() const { return m_type; }
    const QByteArray& GetData() const { return m_data; }
    const QByteArray& GetDesc() const { return m_desc; }
    const QByteArray& GetRespType() const { return m_respType; }
    // Whether a KVNSS_RESPONSE start tag was read in the last message.
    bool HasRoot() const { return m_rootSeen != 0; }
    // Whether the last message failed to parse.
    bool IsMalformed() const { return m_malformed; }

    // Null unless the last message was a DOWNLOAD_DELTA acknowledgement of that download type.
    CPatientList* GetPatients() const { return m_patients.get(); }
    CCodeList* GetCptFavorites() const { return m_cptFavorites.get(); }
    CCodeList* GetIcdFavorites() const { return m_icdFavorites.get(); }
    // The lists handed to the caller, who keeps them past the next message.
    std::unique_ptr<CPatientList> TakePatients();
    std::unique_ptr<CCodeList> TakeCptFavorites();
    std::unique_ptr<CCodeList> TakeIcdFavorites();

    // The text of the box that a malformed message shows.
    static QString ParseErrorText();

private:
    void ReadRoot(const CXmlElement& element);
    void ReadPatient(const CXmlElement& element);
    void ReadVisit(const CXmlElement& element);
    void ReadFavorite(const CXmlElement& element);

    QByteArray m_type;
    QByteArray m_data;
    QByteArray m_desc;
    QByteArray m_respType;
    int m_rootSeen = 0;
    bool m_malformed = false;
    std::unique_ptr<CPatientList> m_patients;
    std::unique_ptr<CCodeList> m_cptFavorites;
    std::unique_ptr<CCodeList> m_icdFavorites;
    std::unique_ptr<COwnerInfo> m_owner;
    // Kept from one message to the next; made on the first.
    std::unique_ptr<CXmlReader> m_reader;
};
