#include "ui/reports/XslReportDialog.h"

#include "platform/DevicePath.h"
#include "ui/kit/Resources.h"
#include "ui/reports/XslTransform.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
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
    // Without a window manager a dialog has no title bar to close it by: it carries its own button.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("reportButtons"));
    buttons->setContentsMargins(4, 0, 4, 4);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
        box->addWidget(buttons);
    }
    FitIntoOwner();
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

void CXslReportDialog::FitIntoOwner()
{
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QRect area = owner != nullptr ? owner->geometry() : QRect();
    if (QScreen* screen = owner != nullptr ? owner->screen() : this->screen()) {
        area = area.isValid() ? area.intersected(screen->availableGeometry()) : screen->availableGeometry();
    }
    if (!area.isValid()) {
        return;
    }
    // The frame (title bar, borders) goes inside the owner's area too.
    create();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize size = this->size().boundedTo(area.marginsRemoved(frame).size());
    resize(size);
    QRect placed(QPoint(), size.grownBy(frame));
    placed.moveCenter(area.center());
    move(placed.topLeft());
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
