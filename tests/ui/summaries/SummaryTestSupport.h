#pragma once

// A stored patient whose visit holds charges of several days, on code rows of our own, and the
// scripted save-file dialog: what the summary tests stand on.

#include "ui/ViewTestSupport.h"
#include "ui/summaries/SaveFileDialog.h"

#include <QtTest>

// One charge of the test visit: its day in December 2026, procedure and modifier ids, diagnosis ids.
struct SummaryChargeSpec
{
    int day;
    int cpt;
    int modifier;
    QList<int> icd;
};
Q_DECLARE_METATYPE(SummaryChargeSpec)

// The codes of every view test, and procedure 13 with blanks around its texts.
inline void StoreSummaryCodes()
{
    StoreTestCodes();
    CRawDatabase raw;
    QVERIFY(raw.Exec("INSERT INTO CODE VALUES (13, -1, -1, 2, '  X1004 ', ' Removal of a nail  ', 1, "
                     "'2004-01-01 00:00:00', '2004-01-01 00:00:00', 'A')"));
}

// Stores the patient with one visit holding the charges, created on 30 November 2026 and admitted on
// 1 December 2026, so that every date of a summary is known.
inline void StoreSummaryPatient(CViewTestBench& bench, const CTestPatientSpec& person,
                                const QList<SummaryChargeSpec>& charges)
{
    bench.StorePatients({person});
    CPatientSet set;
    set.ReloadAll();
    CPatient* patient = set.GetList()->GetAt(set.GetList()->GetCount() - 1);
    set.GetList()->SetCurrent(patient);
    CPatientVisit* visit = patient->GetVisits().GetCurrent();
    for (const SummaryChargeSpec& def : charges) {
        AddTestCharge(*visit, def.cpt, def.modifier, def.icd, COleDateTime(2026, 12, def.day, 10, 15, 0));
    }
    visit->SetDoa(COleDateTime(2026, 12, 1, 7, 0, 0));
    patient->SetState(StateModified);
    visit->SetState(StateModified);
    set.SaveCurrent();
    CRawDatabase raw;
    QVERIFY(raw.Exec("UPDATE Patient SET DATECREATED = '2026-11-30 08:00:00'"));
}

// The charges of the fixture visit: three days, a modifier, two diagnoses on one charge.
inline QList<SummaryChargeSpec> SeveralDays()
{
    return {{3, 10, -3, {50, 51}}, {4, 11, -1, {51}}, {5, 13, -1, {}}};
}

// Save-file answers as the test says: the path it picks (empty cancels), and what it was asked.
class CScriptedSaveFileDialog : public ISaveFileDialog
{
public:
    CScriptedSaveFileDialog() { pellix::ui::SetSaveFileDialog(this); }
    ~CScriptedSaveFileDialog() override { pellix::ui::SetSaveFileDialog(nullptr); }
    CScriptedSaveFileDialog(const CScriptedSaveFileDialog&) = delete;
    CScriptedSaveFileDialog& operator=(const CScriptedSaveFileDialog&) = delete;

    bool GetSaveFileName(QWidget* /*parent*/, const SaveFileRequest& request, QString& path) override
    {
        ++m_asked;
        m_request = request;
        if (m_path.isEmpty()) {
            return false;
        }
        path = m_path;
        return true;
    }

    QString m_path;
    int m_asked = 0;
    SaveFileRequest m_request;
};

// The frame with its command bar laid out, as a picture in the build folder.
inline void SaveFrameScreenshot(QWidget* frame, const QString& name)
{
    frame->grab();
    QApplication::processEvents();
    SaveScreenshot(frame, name);
}

inline QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
