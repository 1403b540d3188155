#pragma once

#include <QDialog>

class QLineEdit;

// "Go To" (template 1028): asks for a line number, 1 at the start, exchanged with edit 32809.
class CGoToDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 1028, IDC_LINE = 32809;

    explicit CGoToDialog(QWidget* parent = nullptr);

    int GetLine() const { return m_line; }
    void SetLine(int line);
    QLineEdit* GetLineEdit() const { return m_edit; }

    // Takes the typed number into the line; false (and the line kept) when it is not a number.
    bool UpdateData();
    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
    int m_line = 1;
};
