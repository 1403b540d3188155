#pragma once

#include "ui/summaries/SummaryFormView.h"

class CCodeSet;
class CPatient;
class CPatientVisit;
class QPlainTextEdit;

// The charge history of the current patient's current visit as read-only text (template 1030), with
// Save as... to an ANSI text file in the wire code page. The text is built once, when the view opens.
class CPatientSummaryTextView : public CSummaryFormView
{
    Q_OBJECT
public:
    static constexpr int IDC_SUMMARY_TEXT = 1032, ID_BACK = 32819, IDR_TOOLBAR = 343;

    explicit CPatientSummaryTextView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void SetupCommandBar(CCommandBar& bar) override;

    const QString& GetSummaryText() const { return m_summaryText; }
    // The summary of the patient's visit, its codes attached from the code set on the way.
    static QString BuildSummaryText(const CPatient& patient, CPatientVisit* visit, CCodeSet& codes);
    // The file name offered by Save as...: last name, "_", first name, without path separators.
    static QString SuggestedFileName(const CPatient& patient);

protected:
    void OnSaveAs() override;
    bool CanSaveAs() const override { return true; }

private:
    QPlainTextEdit* m_edit = nullptr;
    QString m_summaryText;
};
