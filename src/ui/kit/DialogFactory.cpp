/*
 * Chooses the dialog factory that callers reach through Dialogs(). One set by SetDialogFactory
 * wins, then the default one, and last a built-in factory that cancels everything, so callers need
 * no null check. Both pointers are borrowed, so a factory must outlive the time it is set here.
 */
#include "ui/kit/DialogFactory.h"

#include "platform/MessageSink.h"

namespace {

// What a program without the frame gets: every dialog cancelled, no file chosen.
class CNoDialogs : public IDialogFactory
{
public:
    int DoModalAbout(QWidget*) override { return IDCANCEL; }
    int DoModalColumnSetup(QWidget*, CGridListCtrl*) override { return IDCANCEL; }
    int DoModalImport(QWidget*, int&) override { return IDCANCEL; }
    int DoModalEditList(QWidget*, CPickListSet&, bool, QString&) override { return IDCANCEL; }
    int DoModalOptions(QWidget*, CPreferences&) override { return IDCANCEL; }
    int DoModalProcedureDate(QWidget*, COleDateTime&) override { return IDCANCEL; }
    int DoModalSync(QWidget*, CSyncClient&) override { return IDCANCEL; }
    int DoModalSyncMessages(QWidget*, const QStringList&) override { return IDCANCEL; }
    bool GetOpenFileName(QWidget*, const QString&, const QString&, const QString&, QString&) override { return false; }
};

IDialogFactory* g_factory = nullptr;
IDialogFactory* g_default = nullptr;

} // namespace

namespace pellix::ui {

void SetDialogFactory(IDialogFactory* factory)
{
    g_factory = factory;
}

void SetDefaultDialogFactory(IDialogFactory* factory)
{
    g_default = factory;
}

IDialogFactory& Dialogs()
{
    // Static, so the reference handed out stays valid after the call returns.
    static CNoDialogs none;
    if (g_factory != nullptr) {
        return *g_factory;
    }
    return g_default != nullptr ? *g_default : none;
}

} // namespace pellix::ui
