/*
 * Opens the real modal dialogs behind the factory interface. Each method builds its dialog on the
 * stack, hands over what it works on, runs it and turns the Qt result into IDOK, IDCANCEL or a
 * bool. Results are copied out before the dialog is destroyed, and output parameters are written
 * only on acceptance, so a cancelled dialog leaves the caller's value as it was.
 * InstallWidgetDialogs makes these dialogs the default.
 */
#include "ui/frame/WidgetDialogFactory.h"

#include "datamodel/PickListSet.h"
#include "platform/MessageSink.h"
#include "ui/charges/ProcedureDateDialog.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/ColumnSetupDialog.h"
#include "ui/dialogs/EditListDialog.h"
#include "ui/dialogs/ImportDialog.h"
#include "ui/dialogs/OptionsDialog.h"
#include "ui/kit/DialogPlacement.h"
#include "ui/sync/SyncDialog.h"
#include "ui/sync/SyncMessagesDialog.h"

#include <QFileDialog>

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

int CWidgetDialogFactory::DoModalImport(QWidget* parent, int& kind)
{
    CImportDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) {
        return IDCANCEL;
    }
    // The import dialog accepts only a nonzero kind, so IDOK comes with a usable one.
    kind = dialog.GetClassKind();
    return IDOK;
}

int CWidgetDialogFactory::DoModalOptions(QWidget* parent, CPreferences& preferences)
{
    COptionsDialog dialog(parent);
    dialog.SetPreferences(&preferences);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Gives IDOK however the dialog was closed, so the return value does not tell how the
// synchronisation went.
int CWidgetDialogFactory::DoModalSync(QWidget* parent, CSyncClient& client)
{
    CSyncDialog dialog(parent);
    dialog.SetClient(&client);
    dialog.exec();
    return IDOK;
}

int CWidgetDialogFactory::DoModalSyncMessages(QWidget* parent, const QStringList& messages)
{
    CSyncMessagesDialog dialog(parent);
    // The messages go in before exec(), which blocks until the user closes the dialog.
    for (const QString& message : messages) {
        dialog.AddMessage(message);
    }
    dialog.exec();
    return IDOK;
}

int CWidgetDialogFactory::DoModalProcedureDate(QWidget* parent, COleDateTime& date)
{
    CProcedureDateDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) {
        return IDCANCEL;
    }
    date = dialog.GetDate();
    return IDOK;
}

int CWidgetDialogFactory::DoModalEditList(QWidget* parent, CPickListSet& set, bool multiple, QString& result)
{
    CEditListDialog dialog(parent);
    // The list belongs to the set passed next, so an edit in the dialog is seen by the caller's
    // set, and a reload on Cancel refreshes the same list.
    dialog.SetList(set.GetList());
    dialog.SetPickListSet(&set);
    dialog.SetMultipleChoice(multiple);
    if (dialog.exec() != QDialog::Accepted) {
        return IDCANCEL;
    }
    result = dialog.GetResultText();
    return IDOK;
}

// Returns false on cancel or an empty selection and leaves path alone. ExistingFile mode lets the
// user pick a single file that exists, so the first entry is the whole choice.
bool CWidgetDialogFactory::GetOpenFileName(QWidget* parent, const QString& title, const QString& folder,
                                           const QString& filter, QString& path)
{
    QFileDialog dialog(pellix::ui::DialogParent(parent), title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    pellix::ui::FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = dialog.selectedFiles().constFirst();
    return true;
}

namespace pellix::ui {

void InstallWidgetDialogs()
{
    // Static because its address is handed over and must outlive this call; calling again passes
    // the same object.
    static CWidgetDialogFactory real;
    SetDefaultDialogFactory(&real);
}

} // namespace pellix::ui
