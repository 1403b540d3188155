#include "ui/summaries/HTMLReport.h"

#include "ui/controls/CommandBar.h"
#include "ui/kit/Commands.h"

CHTMLReport::CHTMLReport(QWidget* parent) : CSummaryFormView(IDD_HTMLVIEW, 0, parent)
{
    setObjectName(QStringLiteral("htmlReport"));
    setWindowTitle(QStringLiteral("Pellix Report"));
}

void CHTMLReport::SetupCommandBar(CCommandBar& bar)
{
    bar.Clear();
    // No handler exists for the button: a tap reaches the view and nothing happens.
    bar.InsertToolbar(IDR_TOOLBAR, {ID_GO_BACK}, {QString()}, [this](int id) { ExecuteCommand(id); });
    bar.setIconSize(QSize(16, 16));
}
