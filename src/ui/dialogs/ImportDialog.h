#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// Asks which code set an XML file replaces: a warning that the stored codes of that set are deleted,
// the five importable sets in a sorted drop-down list, "Proceed" and "Cancel". On OK the class kind of
// the chosen set is GetClassKind(); Proceed without a choice says so and keeps the dialog open.
class CImportDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 349;
    static constexpr int IDC_SETS = 1057;

    explicit CImportDialog(QWidget* parent = nullptr);

    int GetClassKind() const { return m_classKind; }
    QComboBox* GetCombo() const { return m_combo; }
    QPushButton* GetProceedButton() const { return m_proceed; }
    QPushButton* GetCancelButton() const { return m_cancel; }

    // "Proceed".
    void OnOK();
    void accept() override { OnOK(); }

private:
    QComboBox* m_combo = nullptr;
    QPushButton* m_proceed = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_classKind = 0;
};
