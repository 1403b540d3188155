#pragma once

#include "platform/OleDateTime.h"

#include <QString>
#include <QStringList>

class CGridListCtrl;
class CSyncClient;
class CPickListSet;
class CPreferences;
class QWidget;

// The modal dialogs the frame and the application open, behind one interface so that tests can
// script the answers. Each returns the dialog's result (IDOK, IDCANCEL, ...).
class IDialogFactory
{
public:
    virtual ~IDialogFactory() = default;
    virtual int DoModalAbout(QWidget* parent) = 0;
    // The column setup of `grid`: IDOK when its records were written back.
    virtual int DoModalColumnSetup(QWidget* parent, CGridListCtrl* grid) = 0;
    // Which code set to import: IDOK with its class kind in `kind`.
    virtual int DoModalImport(QWidget* parent, int& kind) = 0;
    // The Edit List dialog on the entries of `set`, one or several choices: IDOK with the text of the
    // choice in `result` (the entries carry their marks).
    virtual int DoModalEditList(QWidget* parent, CPickListSet& set, bool multiple, QString& result) = 0;
    // The options on `preferences`: IDOK when they were stored into it.
    virtual int DoModalOptions(QWidget* parent, CPreferences& preferences) = 0;
    // The day of a procedure: IDOK with the picked day at the time of day of the question in `date`;
    // IDCANCEL leaves `date` alone.
    virtual int DoModalProcedureDate(QWidget* parent, COleDateTime& date) = 0;
    // The synchronisation dialog running `client`; IDOK once it was closed.
    virtual int DoModalSync(QWidget* parent, CSyncClient& client) = 0;
    // The message list of a synchronisation.
    virtual int DoModalSyncMessages(QWidget* parent, const QStringList& messages) = 0;
    // An existing file to open, starting in `folder`; `filter` as "XML Files (*.xml)". False when the
    // user chose none.
    virtual bool GetOpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                                 QString& path) = 0;
};

namespace pellix::ui {

// Not owned; null restores the default dialogs.
void SetDialogFactory(IDialogFactory* factory);
// The dialogs used while no factory is set: the real ones, which the frame installs (not owned).
// Before that, every dialog answers IDCANCEL and no file is chosen.
void SetDefaultDialogFactory(IDialogFactory* factory);
IDialogFactory& Dialogs();

} // namespace pellix::ui
