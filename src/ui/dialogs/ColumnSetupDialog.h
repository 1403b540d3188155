#pragma once

#include <QDialog>

class CGridListCtrl;
class CIconButton;
class QToolButton;

// Lets the user choose which columns of a grid are shown and in which order: a check list of the
// grid's column records, moved up and down with two arrow buttons. OK writes the checks and the new
// order back into the grid's records (the caller rebuilds, marks the layout changed and saves it);
// Cancel leaves the visible flags and the record order alone. No record is ever dropped.
class CColumnSetupDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 384;
    static constexpr int IDC_LIST = 1053, IDC_SPIN = 1054, IDC_OK = 1036, IDC_CANCEL = 1016;

    explicit CColumnSetupDialog(QWidget* parent = nullptr);
    ~CColumnSetupDialog() override;

    // Not owned; set before the dialog is shown.
    void SetTargetGrid(CGridListCtrl* grid) { m_target = grid; }
    CGridListCtrl* GetTargetGrid() const { return m_target; }

    // Lists the target grid's records in their displayed order; runs once, when the dialog is shown
    // (callers that drive the dialog without showing it may call it themselves).
    void OnInitDialog();
    // Moves the selected item down (positive) or up (negative) by one, with its record's order.
    void OnDeltaPos(int delta);
    // Writes the checks and the order into the records and ends the dialog with OK.
    virtual void Apply();
    // Ends the dialog with Cancel.
    virtual void Discard();

    CGridListCtrl* GetList() const { return m_list; }
    CIconButton* GetOkButton() const { return m_ok; }
    CIconButton* GetCancelButton() const { return m_cancel; }
    QToolButton* GetUpButton() const { return m_up; }
    QToolButton* GetDownButton() const { return m_down; }

    // Enter and the window's own OK are OK; Escape and closing the window are Cancel.
    void accept() override { Apply(); }
    void reject() override { Discard(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SwapItems(int a, int b);

    CGridListCtrl* m_target = nullptr;
    CGridListCtrl* m_list = nullptr;
    CIconButton* m_ok = nullptr;
    CIconButton* m_cancel = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    bool m_initialised = false;
};
