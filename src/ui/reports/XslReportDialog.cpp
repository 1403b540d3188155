#include "ui/reports/XslReportDialog.h"

#include "platform/DevicePath.h"
#include "ui/kit/Resources.h"
#include "ui/reports/XslTransform.h"

#include <QtGlobal>

namespace {

class CModalReportRunner : public IReportDialogRunner
{
public:
    int Run(CXslReportDialog& dialog) override { return dialog.exec(); }
};

IReportDialogRunner* g_runner = nullptr;

} // namespace

CXslReportDialog::CXslReportDialog(QWidget* parent) : CHtmlViewDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Pellix Report"));
    setWindowIcon(pellix::ui::LoadIconResource(128));
    // The handheld's dialog filled its screen; here it takes the frame's default size.
    resize(480, 600);
}

void CXslReportDialog::OnInitDialog()
{
    CHtmlViewDialog::OnInitDialog();
    if (m_xmlPath.isEmpty() || m_xslPath.isEmpty()) {
        return;
    }
    QString html;
    QString why;
    if (!pellix::ui::TransformXmlFile(pellix::DevicePath(m_xmlPath), pellix::DevicePath(m_xslPath), html, why)) {
        // The page stays empty as before; the reason is for whoever reads the terminal.
        qWarning("Pellix report: %s", qUtf8Printable(why));
        return;
    }
    SetHtml(html);
}

void CXslReportDialog::OnLinkClicked(const QString&)
{
    // The report sheets carry no links that lead anywhere: a tap empties the page.
    SetHtml(QString());
}

namespace pellix::ui {

void SetReportDialogRunner(IReportDialogRunner* runner)
{
    g_runner = runner;
}

IReportDialogRunner& ReportDialogRunner()
{
    static CModalReportRunner real;
    return g_runner != nullptr ? *g_runner : real;
}

} // namespace pellix::ui
