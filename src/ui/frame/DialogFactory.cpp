#include "ui/frame/DialogFactory.h"

#include "platform/MessageSink.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/ColumnSetupDialog.h"

namespace {

IDialogFactory* g_factory = nullptr;

} // namespace

int CWidgetDialogFactory::DoModalAbout(QWidget* parent)
{
    CAboutDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int CWidgetDialogFactory::DoModalColumnSetup(QWidget* parent, CGridListCtrl* grid)
{
    CColumnSetupDialog dialog(parent);
    dialog.SetTargetGrid(grid);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

namespace pellix::ui {

void SetDialogFactory(IDialogFactory* factory)
{
    g_factory = factory;
}

IDialogFactory& Dialogs()
{
    static CWidgetDialogFactory real;
    return g_factory != nullptr ? *g_factory : real;
}

} // namespace pellix::ui
