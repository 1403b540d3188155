#pragma once

#include "ui/summaries/SummaryFormView.h"

class CCodeSet;
class CPatient;
class CPatientVisit;
class QTextBrowser;

// The charge summary of the current patient's current visit as an HTML page built in code
// (template 1029), shown in the HTML viewer that fills the view; Save as... writes the page as
// UTF-16LE. Every text from the data is escaped, so no name or code can change the page.
class CHtmlView : public CSummaryFormView
{
    Q_OBJECT
public:
    static constexpr int IDC_HTML = 108, ID_BACK = 32818, IDR_TOOLBAR = 342;

    explicit CHtmlView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void SetupCommandBar(CCommandBar& bar) override;

    const QString& GetPage() const { return m_page; }
    QTextBrowser* GetHtmlWindow() const { return m_html; }
    // The page of the patient's visit, its codes attached from the code set on the way; a diagnosis
    // the code set does not hold is reported once and left out.
    static QString BuildPage(const CPatient& patient, CPatientVisit* visit, CCodeSet& codes);

protected:
    void OnSaveAs() override;
    bool CanSaveAs() const override { return true; }

private:
    QTextBrowser* m_html = nullptr;
    QString m_page;
};
