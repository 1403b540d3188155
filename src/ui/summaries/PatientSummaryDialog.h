#pragma once

#include <QByteArray>
#include <QDialog>

class CPatient;
class CPatientList;
class QTextBrowser;

// "Patient Summary": a short HTML header page of the list's current patient, and Copy (Ctrl+C) of
// that page to the clipboard as "HTML Format" (CF_HTML), text/html and plain text. The list is not
// owned; the page is built when the dialog is first shown.
class CPatientSummaryDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 339, IDC_HTML = 108, ID_EDIT_COPY = 57634;
    // The clipboard format of HTML on the other platform, carried as a MIME type of its own here.
    static const char* const kHtmlFormatMime;

    explicit CPatientSummaryDialog(QWidget* parent = nullptr);

    void SetPatientList(CPatientList* list) { m_list = list; }
    // Builds the page of the current patient; runs by itself on the first show.
    void OnInitDialog();
    const QString& GetPage() const { return m_page; }
    QTextBrowser* GetHtmlWindow() const { return m_html; }

    static QString BuildPage(const CPatient& patient);
    // The CF_HTML text around the UTF-8 fragment, its four offsets filled in, NUL-ended.
    static QByteArray BuildCfHtml(const QByteArray& fragment);
    // Puts the fragment on the clipboard in the three forms.
    void CopyHtmlToClipboard(const QString& fragment);
    void OnCopy();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTextBrowser* m_html = nullptr;
    CPatientList* m_list = nullptr;
    QString m_page;
    QString m_fragment;
    bool m_initialised = false;
};
