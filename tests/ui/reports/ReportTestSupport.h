/*
 * Prepares what a report needs and captures what its dialog produced. InstallReportsFolder puts
 * the sheets where the program looks them up, FullPatient and SparsePatient build the record tree
 * of patient, visit and charges, and CRecordingReportRunner takes the place of the modal loop and
 * keeps a copy of the page and its XML. The expected texts and keys repeat by hand the values set
 * in FullPatient, so a change to one has to be made in the other. The runner has to exist before
 * the code under test opens a dialog.
 */
#pragma once

// What the report tests share: the installed reports folder, a patient with every report field
// filled, and a report dialog runner that looks at the open dialog instead of waiting for a user.

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/Code.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"
#include "platform/DevicePath.h"
#include "platform/OleDateTime.h"
#include "ui/reports/XslReportDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <functional>
#include <memory>

inline constexpr char kReportsFolder[] = "\\Program Files\\Pellix\\Reports\\";

// Copies the program's sheets and logo into the device's reports folder, as scripts/run does.
inline bool InstallReportsFolder()
{
    // DevicePath turns the backslash path of the device into one the host can open, so the tests
    // and the program reach the same folder.
    const QString target = pellix::DevicePath(QString::fromLatin1(kReportsFolder));
    QDir().mkpath(target);
    const QDir source(QStringLiteral(PELLIX_SAMPLES_DIR "/../Reports"));
    bool ok = true;
    // QFile::copy does not overwrite, so a file left by an earlier run is removed first; otherwise
    // an edited sheet would not reach the tests.
    for (const QString& name : source.entryList(QDir::Files)) {
        QFile::remove(target + u'/' + name);
        // The copy stands before `&& ok`, so the remaining files are still copied after one has
        // failed, while the result stays false.
        ok = QFile::copy(source.filePath(name), target + u'/' + name) && ok;
    }
    return ok;
}

// Builds one code entry for a charge: the first string is the short code, the second its
// description. Procedure, modifier and diagnosis codes are all made this way.
inline std::shared_ptr<CCode> MakeCode(int id, const QString& code, const QString& text)
{
    auto result = std::make_shared<CCode>();
    result->SetCodeId(id);
    result->SetString1(code);
    result->SetString2(text);
    return result;
}

// Formats with the default locale, so the expected dates follow the machine's settings and no date
// format is fixed in the tests.
inline QString ShortDate(int year, int month, int day)
{
    return QLocale().toString(QDate(year, month, day), QLocale::ShortFormat);
}

// A patient with a visit and two charges, every field of the report given a value of its own; the
// allergies hold markup characters that must reach the page as text.
inline std::unique_ptr<CPatient> FullPatient()
{
    auto patient = std::make_unique<CPatient>();
    patient->SetPatientId(417);
    patient->SetAccount(QStringLiteral("ACC-90211"));
    patient->SetLastName(QStringLiteral("Okonkwo"));
    patient->SetFirstName(QStringLiteral("Adaeze"));
    patient->SetDob(COleDateTime(1958, 11, 23, 0, 0, 0));
    // Gender 0 is the value that FullPatientTexts expects on the page as "Female".
    patient->SetGender(0);
    patient->SetPmsh(QStringLiteral("Appendectomy 1990"));
    patient->SetPhone(QStringLiteral("555-0147"));
    patient->SetAllergies(QStringLiteral("Penicillin <b> & latex"));
    patient->SetDoctor(QStringLiteral("Dr. Ferreira"));
    patient->SetPcpId(88);
    patient->SetChecked(1);
    patient->SetUniqueVisitId(6021);
    patient->SetChargingPhysician(QStringLiteral("Dr. Lindqvist"));

    // The list takes ownership of the visit, and the returned raw pointer serves to fill it in
    // place; it must not be deleted here or used after the patient is gone.
    CPatientVisit* visit = patient->GetVisits().AddTail(std::make_unique<CPatientVisit>());
    patient->GetVisits().SetCurrent(visit);
    visit->SetLocation(QStringLiteral("North Wing"));
    visit->SetRoom(QStringLiteral("12C"));
    visit->SetAssistant(QStringLiteral("Nurse Tamura"));
    visit->SetReferring(QStringLiteral("Dr. Haddad"));
    visit->SetNotes(QStringLiteral("Follow up in two weeks"));
    visit->SetDoa(COleDateTime(2026, 12, 1, 0, 0, 0));
    visit->SetDischargeDate(COleDateTime(2026, 12, 9, 0, 0, 0));
    visit->SetMedication(QStringLiteral("Metformin"));
    visit->SetVisitType(QStringLiteral("Consult"));
    visit->SetComplaint(QStringLiteral("Chest pain"));
    visit->SetPcp(QStringLiteral("Dr. Abara"));
    visit->SetVisitPatientId(417);

    auto first = std::make_unique<CCharge>();
    first->SetChargeId(9001);
    first->SetCptId(10);
    first->SetCptCode(MakeCode(10, QStringLiteral("X1001"), QStringLiteral("Repair of small skin wound")));
    first->SetModId(-3);
    first->SetModCode(MakeCode(-3, QStringLiteral("25"), QStringLiteral("Separate significant service")));
    const char* const icd[4][2] = {{"Y01.1", "Open wound of the hand"},
                                   {"Y01.2", "Skin abscess"},
                                   {"Y02.7", "Contusion of the knee"},
                                   {"Y03.4", "Burn of the wrist"}};
    // The ids run from 50 to 53 beside the slots 0 to 3, so an id mistaken for a slot number would
    // show.
    for (int slot = 0; slot < 4; ++slot) {
        first->SetIcdId(slot, 50 + slot);
        first->SetIcdCode(slot,
                          MakeCode(50 + slot, QString::fromLatin1(icd[slot][0]), QString::fromLatin1(icd[slot][1])));
    }
    first->SetProcDate(COleDateTime(2026, 12, 3, 9, 30, 0));
    first->SetResponsibility(QStringLiteral("Medicare"));
    first->SetAttending(QStringLiteral("Dr. Moreau"));
    first->SetPatientId(417);
    first->SetVisitId(733);
    // The move leaves `first` empty, so everything about the charge has to be set before this
    // line.
    visit->GetCharges().Add(std::move(first));

    // The second charge has no modifier, diagnosis, responsibility or attending physician, so one
    // report covers a filled and a partly filled charge of the same visit.
    auto second = std::make_unique<CCharge>();
    second->SetChargeId(9002);
    second->SetCptId(12);
    second->SetCptCode(MakeCode(12, QStringLiteral("X1003"), QStringLiteral("Removal of small lesion")));
    second->SetProcDate(COleDateTime(2026, 12, 5, 14, 0, 0));
    second->SetPatientId(417);
    second->SetVisitId(733);
    visit->GetCharges().Add(std::move(second));
    return patient;
}

// A patient as a new one is before it is stored: names, an account, a visit of today and one charge
// without modifier or diagnoses; every record key is still -1 and the other fields are empty.
inline std::unique_ptr<CPatient> SparsePatient()
{
    auto patient = std::make_unique<CPatient>();
    patient->SetAccount(QStringLiteral("NEW-7"));
    patient->SetLastName(QStringLiteral("Quist"));
    patient->SetFirstName(QStringLiteral("Ruth"));
    CPatientVisit* visit = patient->GetVisits().AddTail(std::make_unique<CPatientVisit>());
    patient->GetVisits().SetCurrent(visit);
    auto charge = std::make_unique<CCharge>();
    // The code has its texts but the id -1, so a report has to take the texts from the code object
    // and cannot look them up by key.
    charge->SetCptCode(MakeCode(-1, QStringLiteral("X1003"), QStringLiteral("Removal of small lesion")));
    charge->SetProcDate(COleDateTime(2026, 12, 5, 14, 0, 0));
    visit->GetCharges().Add(std::move(charge));
    return patient;
}

// The record keys of FullPatient, which no page shows.
inline QStringList FullPatientKeys()
{
    // The code ids 10 and 12 are left out because their digits also occur in visible texts, such
    // as "X1001" and the room "12C", where a plain text search would find them.
    return {QStringLiteral("417"),  QStringLiteral("88"),  QStringLiteral("6021"), QStringLiteral("9001"),
            QStringLiteral("9002"), QStringLiteral("733"), QStringLiteral("-3")};
}

// The texts of FullPatient as a page must show them.
inline QStringList FullPatientTexts()
{
    // The values are in the form they have in the HTML source, hence the escaped allergies. Dates
    // stand without a time although the charges carry 9:30 and 14:00. The last two entries come
    // from the gender value and from the logo image.
    return {QStringLiteral("ACC-90211"),
            QStringLiteral("Okonkwo"),
            QStringLiteral("Adaeze"),
            ShortDate(1958, 11, 23),
            QStringLiteral("Appendectomy 1990"),
            QStringLiteral("555-0147"),
            QStringLiteral("Penicillin &lt;b&gt; &amp; latex"),
            QStringLiteral("Dr. Ferreira"),
            QStringLiteral("Dr. Lindqvist"),
            QStringLiteral("North Wing"),
            QStringLiteral("12C"),
            QStringLiteral("Nurse Tamura"),
            QStringLiteral("Dr. Haddad"),
            QStringLiteral("Follow up in two weeks"),
            ShortDate(2026, 12, 1),
            ShortDate(2026, 12, 9),
            QStringLiteral("Metformin"),
            QStringLiteral("Consult"),
            QStringLiteral("Chest pain"),
            QStringLiteral("Dr. Abara"),
            QStringLiteral("X1001"),
            QStringLiteral("Repair of small skin wound"),
            QStringLiteral("25"),
            QStringLiteral("Separate significant service"),
            QStringLiteral("Y01.1"),
            QStringLiteral("Open wound of the hand"),
            QStringLiteral("Y02.7"),
            QStringLiteral("Contusion of the knee"),
            QStringLiteral("Y03.4"),
            QStringLiteral("Burn of the wrist"),
            QStringLiteral("X1003"),
            QStringLiteral("Removal of small lesion"),
            ShortDate(2026, 12, 3),
            ShortDate(2026, 12, 5),
            QStringLiteral("Medicare"),
            QStringLiteral("Dr. Moreau"),
            QStringLiteral("Female"),
            QStringLiteral("src=\"logo\"")};
}

// Shows the dialog without a modal loop, lets the test look at it, and closes it with `m_answer`.
class CRecordingReportRunner : public IReportDialogRunner
{
public:
    // Registers the runner for its own lifetime; the destructor sets the runner to null and does
    // not restore an earlier one, so keep one alive at a time.
    CRecordingReportRunner() { pellix::ui::SetReportDialogRunner(this); }
    ~CRecordingReportRunner() override { pellix::ui::SetReportDialogRunner(nullptr); }
    // The registration holds this object's address, and the destructor of a copy would clear it
    // while the first object is still in use.
    CRecordingReportRunner(const CRecordingReportRunner&) = delete;
    CRecordingReportRunner& operator=(const CRecordingReportRunner&) = delete;

    // Everything is recorded while the dialog is open, then the test's callback runs, and only
    // then does the dialog close.
    int Run(CXslReportDialog& dialog) override
    {
        ++m_runs;
        dialog.show();
        // Without a modal loop nobody else handles the pending events, so the show and paint work
        // is done here.
        QApplication::processEvents();
        m_html = dialog.GetHtml();
        m_xmlPath = dialog.GetXmlPath();
        m_xslPath = dialog.GetXslPath();
        // The dialog reports a device path, which has to be mapped before the host can open the
        // file.
        QFile file(pellix::DevicePath(m_xmlPath));
        m_xmlExisted = file.exists();
        if (file.open(QIODevice::ReadOnly)) {
            m_xml = file.readAll();
        }
        m_hasLogo = !dialog.FindImage(QStringLiteral("logo")).isNull();
        // Calling an empty std::function throws, so a test may leave the callback unset.
        if (m_onShown) {
            m_onShown(dialog);
        }
        dialog.close();
        return m_answer;
    }

    // Run returns this to the caller as the dialog's result; set it before the dialog is opened.
    int m_answer = 1;
    // Counts over the runner's lifetime, while the fields below describe the latest run.
    int m_runs = 0;
    QString m_html;
    QString m_xmlPath;
    QString m_xslPath;
    QByteArray m_xml;
    bool m_xmlExisted = false;
    bool m_hasLogo = false;
    // Called with the dialog still visible and the fields above already filled, so a test can act
    // on the dialog and compare with the recorded state.
    std::function<void(CXslReportDialog&)> m_onShown;
};
