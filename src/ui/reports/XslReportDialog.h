#pragma once

#include "ui/reports/HtmlViewDialog.h"

// "Pellix Report" (template 1029): an XML report file transformed by an XSL sheet, shown as HTML
// with the images the caller added. Both paths are device paths. A file that does not load or a
// sheet that does not apply leaves the page empty and writes the reason on stderr. It opens over its
// owner's window and closes by its Close button or Escape.
class CXslReportDialog : public CHtmlViewDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 1029;

    explicit CXslReportDialog(QWidget* parent = nullptr);

    void SetXmlPath(const QString& path) { m_xmlPath = path; }
    void SetXslPath(const QString& path) { m_xslPath = path; }
    const QString& GetXmlPath() const { return m_xmlPath; }
    const QString& GetXslPath() const { return m_xslPath; }

protected:
    void OnInitDialog() override;
    // The page is emptied.
    void OnLinkClicked(const QString& link) override;
    // The dialog is laid over its owner's window, never larger than it or the screen.
    void FitIntoOwner();

private:
    QString m_xmlPath;
    QString m_xslPath;
};

// Runs a report dialog modally; tests replace it to look at the open dialog. Returns the dialog's
// result.
class IReportDialogRunner
{
public:
    virtual ~IReportDialogRunner() = default;
    virtual int Run(CXslReportDialog& dialog) = 0;
};

namespace pellix::ui {

// Not owned; null restores the real modal run.
void SetReportDialogRunner(IReportDialogRunner* runner);
IReportDialogRunner& ReportDialogRunner();

} // namespace pellix::ui
