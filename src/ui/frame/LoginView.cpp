/*
 * Shows a password field and a button and passes each login try on to the main frame. A click and
 * the Enter key both run ID_LOGIN, whose handler copies the field into m_password and then sends
 * the frame an event. The frame reads the copy through GetPassword and, after a wrong try, calls
 * ResetPassword.
 */
#include "ui/frame/LoginView.h"

#include "ui/controls/CommandBar.h"
#include "ui/frame/MainFrame.h"
#include "ui/kit/Commands.h"
#include "ui/kit/InputPanel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

CLoginView::CLoginView(QWidget* parent)
    : CBaseFormView(IDD_LOGIN, parent), m_passwordEdit(new QLineEdit(this)), m_loginButton(new QPushButton(this))
{
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("bmp358"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap(QStringLiteral(":/pellix/358.png")));
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // An explicit minimum lets the label shrink below the size of its pixmap in a small window.
    picture->setMinimumSize(1, 1);

    m_passwordEdit->setObjectName(QStringLiteral("ctl1002"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setAccessibleName(QStringLiteral("Password"));
    m_passwordEdit->setPlaceholderText(QStringLiteral("Password"));

    m_loginButton->setObjectName(QStringLiteral("ctl1000"));
    m_loginButton->setText(QStringLiteral("Login"));
    m_loginButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addWidget(m_passwordEdit);
    layout->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_loginButton, &QPushButton::clicked, this, [this] { ExecuteCommand(ID_LOGIN); });
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, [this] { ExecuteCommand(ID_LOGIN); });
}

CLoginView::~CLoginView() = default;

void CLoginView::OnInitialUpdate()
{
    CBaseFormView::OnInitialUpdate();
    m_passwordEdit->setFocus();
    pellix::ui::ShowInputPanel(true);
}

QWidget* CLoginView::GetFocusControl() const
{
    return m_passwordEdit;
}

void CLoginView::ResetPassword()
{
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}

void CLoginView::SetupCommandBar(CCommandBar& bar)
{
    bar.Clear();
}

bool CLoginView::OnCommand(int id)
{
    if (id != ID_LOGIN) {
        return CBaseFormView::OnCommand(id);
    }
    // Stored before the event goes out: sendEvent runs the frame's handler at once, and that
    // handler reads GetPassword.
    m_password = m_passwordEdit->text();
    if (auto* frame = qobject_cast<CMainFrame*>(window())) {
        CLoginAttemptEvent attempt;
        // The frame may show message boxes and ask for another screen in here, so nothing of this
        // view is touched afterwards.
        QCoreApplication::sendEvent(frame, &attempt);
    }
    return true;
}
