#pragma once

#include <QDialog>

class CPreferences;
class QCheckBox;
class QLineEdit;
class QPushButton;

// Edits the settings of the preferences: the login password (stored only as its digest, so the field
// always opens empty), the synchronisation server and port, and AES encryption. OK stores them into
// the preferences, which the dialog does not own; writing the file is the caller's. An empty password
// is stored only after the user confirms the security risk.
class COptionsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 1031;

    explicit COptionsDialog(QWidget* parent = nullptr);

    // Not owned; set before the dialog is shown.
    void SetPreferences(CPreferences* preferences) { m_preferences = preferences; }

    // Fills the fields from the preferences; runs when the dialog is shown.
    void OnInitDialog();
    // OK: stores the fields into the preferences and ends the dialog, unless the user declines an
    // empty password.
    void OnOK();
    void accept() override { OnOK(); }

    QLineEdit* GetPasswordEdit() const { return m_password; }
    QLineEdit* GetServerEdit() const { return m_server; }
    QLineEdit* GetPortEdit() const { return m_port; }
    QCheckBox* GetAesCheck() const { return m_aes; }
    QPushButton* GetOkButton() const { return m_ok; }
    QPushButton* GetCancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CPreferences* m_preferences = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_aes = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_initialised = false;
};
