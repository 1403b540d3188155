#pragma once

class CGridListCtrl;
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
};

// The real dialogs.
class CWidgetDialogFactory : public IDialogFactory
{
public:
    int DoModalAbout(QWidget* parent) override;
    int DoModalColumnSetup(QWidget* parent, CGridListCtrl* grid) override;
};

namespace pellix::ui {

// Not owned; null restores the real dialogs.
void SetDialogFactory(IDialogFactory* factory);
IDialogFactory& Dialogs();

} // namespace pellix::ui
