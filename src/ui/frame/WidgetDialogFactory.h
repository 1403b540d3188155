#pragma once

#include "ui/kit/DialogFactory.h"

// The real dialogs.
class CWidgetDialogFactory : public IDialogFactory
{
public:
    int DoModalAbout(QWidget* parent) override;
    int DoModalColumnSetup(QWidget* parent, CGridListCtrl* grid) override;
    int DoModalImport(QWidget* parent, int& kind) override;
    int DoModalOptions(QWidget* parent, CPreferences& preferences) override;
    int DoModalEditList(QWidget* parent, CPickListSet& set, bool multiple, QString& result) override;
    int DoModalProcedureDate(QWidget* parent, COleDateTime& date) override;
    int DoModalSync(QWidget* parent, CSyncClient& client) override;
    int DoModalSyncMessages(QWidget* parent, const QStringList& messages) override;
    bool GetOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                         QString& path) override;
};

namespace pellix::ui {

// Makes the real dialogs the default of Dialogs(); the frame and the application do it at start.
void InstallWidgetDialogs();

} // namespace pellix::ui
