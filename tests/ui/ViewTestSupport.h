#pragma once

// A real frame on a real encrypted database in a temporary device root, with the message sink and the
// dialog and pop-up menu factories scripted: what the view tests stand on.

#include "../database/DatabaseTestSupport.h"
#include "database/DataManagerCreator.h"
#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/CodeSet.h"
#include "datamodel/DataManagerFactory.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "datamodel/Preferences.h"
#include "platform/DevicePath.h"
#include "platform/OleDateTime.h"
#include "platform/RecordingMessageSink.h"
#include "platform/RegKey.h"
#include "ui/UiTestSupport.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/frame/LaunchFile.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Commands.h"
#include "ui/kit/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

#include <memory>

// What one stored test patient holds.
struct CTestPatientSpec
{
    QString first;
    QString last;
    QString account;
    int male = 1;
    COleDateTime dob{1961, 3, 7, 0, 0, 0};
    QString room;
};

// The grid row that shows the patient of that "last, first" name; -1 when none does.
inline int RowOf(const CGridListCtrl* grid, const QString& name)
{
    for (int row = 0; row < grid->GetItemCount(); ++row) {
        if (grid->GetItemText(row, 0) == name) {
            return row;
        }
    }
    return -1;
}

// Adds one charge (source 1) to the visit of a patient held in a set, marked modified as the code
// browser leaves it, so that the next SaveCurrent stores it.
inline void AddTestCharge(CPatientVisit& visit, int cpt, int modifier, const QList<int>& icd, const COleDateTime& date)
{
    auto charge = std::make_unique<CCharge>();
    charge->SetCptId(cpt);
    charge->SetModId(modifier);
    for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
        charge->SetIcdId(slot, slot < icd.size() ? icd.at(slot) : -1);
    }
    charge->SetProcDate(date);
    charge->SetSource(1);
    charge->SetVisit(&visit);
    charge->SetVisitId(visit.GetVisitId());
    charge->SetPatientId(visit.GetVisitPatientId());
    charge->SetState(StateModified);
    visit.GetCharges().Add(std::move(charge));
}

class CViewTestBench
{
public:
    CViewTestBench()
    {
        pellix::ui::InitResources();
        RegisterSqlCeDataManagerCreator();
        pellix::launch::LaunchDataPresent = 0;
        pellix::launch::LaunchPending = 1;
        pellix::launch::g_launchData = CLaunchData{};
        m_scopedSink = std::make_unique<CScopedMessageSink>(&m_sink);
        pellix::ui::SetDialogFactory(&m_dialogs);
        pellix::ui::SetPopupMenuFactory(&m_menus);
        QDir().mkpath(m_device.Root() + QStringLiteral("/Program Files/Pellix"));
        CGridListCtrl::SetLayoutFilePath(QStringLiteral("\\Program Files\\Pellix\\GRIDSETUP.INI"));
        // The database file exists from the start, so tests can read it directly.
        CSqlCeDataManager creator;
    }
    ~CViewTestBench()
    {
        m_frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeDataManagerCache();
        pellix::ui::SetPopupMenuFactory(nullptr);
        pellix::ui::SetDialogFactory(nullptr);
        m_scopedSink.reset();
        pellix::launch::LaunchDataPresent = 0;
        pellix::launch::LaunchPending = 1;
    }
    CViewTestBench(const CViewTestBench&) = delete;
    CViewTestBench& operator=(const CViewTestBench&) = delete;

    // Stores patients (each with one visit) through the program's own patient set; returns their ids.
    QList<int> StorePatients(const QList<CTestPatientSpec>& defs)
    {
        QList<int> ids;
        CPatientSet set;
        for (const CTestPatientSpec& def : defs) {
            CPatient* patient = set.AddNew();
            patient->SetFirstName(def.first);
            patient->SetLastName(def.last);
            patient->SetAccount(def.account);
            patient->SetGender(def.male);
            patient->SetDob(def.dob);
            if (CPatientVisit* visit = patient->GetVisits().GetCurrent()) {
                visit->SetRoom(def.room);
            }
            set.SaveCurrent();
            ids << patient->GetPatientId();
        }
        return ids;
    }

    // The frame after the login, showing the view of `templateId` with a new map.
    CMainFrame& Show(int templateId)
    {
        if (!m_frame) {
            m_frame = std::make_unique<CMainFrame>();
            m_frame->Create();
            m_frame->show();
        }
        m_frame->SendSwitchView(templateId);
        return *m_frame;
    }
    // Delivers posted view switches and deletes what is waiting to be deleted.
    void Deliver()
    {
        QCoreApplication::sendPostedEvents(m_frame.get(), WM_SWITCHVIEW);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename View> View* Current() const
    {
        return m_frame ? dynamic_cast<View*>(m_frame->GetCurrentView()) : nullptr;
    }

    CTestDevice m_device;
    CRecordingMessageSink m_sink;
    CScriptedDialogs m_dialogs;
    CScriptedPopupMenus m_menus;
    std::unique_ptr<CMainFrame> m_frame;

private:
    std::unique_ptr<CScopedMessageSink> m_scopedSink;
};

// The five sample code sets of res/samples, imported as a user does with Tools > Import XML.
inline void ImportSamples()
{
    CCodeSet set;
    const QString folder = QStringLiteral(PELLIX_SAMPLES_DIR);
    const std::pair<int, const char*> files[] = {{KindCode, "master-drilldown.xml"},
                                                 {KindEMCode, "em-codes.xml"},
                                                 {KindModifier, "modifiers.xml"},
                                                 {KindFavoriteCPT, "cpt-favorites.xml"},
                                                 {KindFavoriteICD, "icd9-favorites.xml"}};
    for (const auto& [kind, name] : files) {
        QCOMPARE(set.ImportXml(kind, folder + u'/' + QString::fromLatin1(name)), S_OK);
    }
}

// The code rows the charges refer to: procedures 10, 11 and 12, diagnoses 50 and 51, modifier -3.
inline void StoreTestCodes()
{
    CRawDatabase raw;
    const char* const rows[] = {
        "INSERT INTO CODE VALUES (10, -1, -1, 2, 'X1001', 'Repair of small skin wound', 1, '2004-01-01 00:00:00', "
        "'2004-01-01 00:00:00', 'A')",
        "INSERT INTO CODE VALUES (11, -1, -1, 2, 'X1002', 'Drainage of skin abscess', 1, '2004-01-01 00:00:00', "
        "'2004-01-01 00:00:00', 'A')",
        "INSERT INTO CODE VALUES (12, -1, -1, 2, 'X1003', 'Removal of small lesion', 1, '2004-01-01 00:00:00', "
        "'2004-01-01 00:00:00', 'A')",
        "INSERT INTO CODE VALUES (50, -1, -1, 2, 'Y01.1', 'Open wound of the hand', 1, '2004-01-01 00:00:00', "
        "'2004-01-01 00:00:00', 'A')",
        "INSERT INTO CODE VALUES (51, -1, -1, 2, 'Y01.2', 'Skin abscess', 1, '2004-01-01 00:00:00', "
        "'2004-01-01 00:00:00', 'A')",
        "INSERT INTO MODIFIER VALUES (-3, -1, 0, 2, '25', 'Separate significant service, same day', 1, "
        "'2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')",
    };
    for (const char* row : rows) {
        QVERIFY2(raw.Exec(row), row);
    }
}
