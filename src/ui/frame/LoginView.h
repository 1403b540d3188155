#pragma once

#include "ui/kit/BaseFormView.h"

#include <QString>

class QLineEdit;
class QPushButton;

// The password screen. It checks nothing itself: Login hands the typed text to the frame.
class CLoginView : public CBaseFormView
{
    Q_OBJECT
public:
    explicit CLoginView(QWidget* parent = nullptr);
    ~CLoginView() override;

    int AttachDataSets() override { return 1; }
    void OnInitialUpdate() override;
    QWidget* GetFocusControl() const override;
    // The login screen has no buttons or menus on the bar.
    void SetupCommandBar(CCommandBar& bar) override;

    // The text of the last Login.
    QString GetPassword() const { return m_password; }
    // After a wrong password: an empty field with the focus, so the next try is not appended to it.
    void ResetPassword();

protected:
    bool OnCommand(int id) override;

private:
    QLineEdit* m_passwordEdit;
    QPushButton* m_loginButton;
    QString m_password;
};
