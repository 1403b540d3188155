#pragma once

#include "platform/OleDateTime.h"
#include "ui/kit/FontCache.h"

#include <QDialog>

class QDateEdit;
class QPushButton;

// Asks on which day a procedure was performed: a date picker with a drop-down calendar, "OK" and
// "Cancel". The date starts as the moment of construction; OK takes the picked day and keeps the
// time of day the date had, Cancel leaves it alone. The calendar's font lives in the dialog's own
// font cache and ends with the dialog.
class CProcedureDateDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 315;
    static constexpr int IDC_DATE = 1020;

    explicit CProcedureDateDialog(QWidget* parent = nullptr);
    ~CProcedureDateDialog() override;

    COleDateTime GetDate() const { return m_date; }
    // Shown in the picker at once. A date that is not valid shows today, and OK then gives the
    // picked day at midnight.
    void SetDate(const COleDateTime& date);

    QDateEdit* GetPicker() const { return m_picker; }
    QPushButton* GetOkButton() const { return m_ok; }
    QPushButton* GetCancelButton() const { return m_cancel; }

    void accept() override;

private:
    QDateEdit* m_picker = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    COleDateTime m_date;
    CFontCache m_fonts;
};
