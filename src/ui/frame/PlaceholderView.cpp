/*
 * Builds a screen that shows nothing but a centred bold title at its top, and fills the command
 * bar with the main frame's menu bar alone.
 */
#include "ui/frame/PlaceholderView.h"

#include "ui/frame/CommandBar.h"
#include "ui/frame/MainFrame.h"

#include <QLabel>
#include <QVBoxLayout>

CPlaceholderView::CPlaceholderView(int templateId, const QString& title, QWidget* parent)
    : CBaseFormView(templateId, parent)
{
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("title"));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    // The stretch takes the spare height, which keeps the title at the top.
    layout->addStretch(1);
}

void CPlaceholderView::SetupCommandBar(CCommandBar& bar)
{
    bar.Clear();
    bar.InsertMenuBar(CMainFrame::IDR_MAINFRAME);
}
