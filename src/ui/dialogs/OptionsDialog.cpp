/*
 * Moves settings between the preferences object and the dialog's fields. Showing the dialog fills
 * the fields once through OnInitDialog; OnOK writes them back in one go and closes, while Cancel
 * leaves the preferences untouched. The password goes one way only: it is turned into a digest on
 * OK and does not come back to the field. SetPreferences has to come before the first showing,
 * because the fields are not filled again later.
 */
#include "ui/dialogs/OptionsDialog.h"

#include "datamodel/Preferences.h"
#include "platform/MessageSink.h"
#include "ui/kit/Md5Digest.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

COptionsDialog::COptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD));
    setWindowTitle(QStringLiteral("Options"));

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("ctl1033"));
    m_password->setEchoMode(QLineEdit::Password);
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("ctl1034"));
    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("ctl1035"));
    m_aes = new QCheckBox(QStringLiteral("Use 128 bit AES encryption"), this);
    m_aes->setObjectName(QStringLiteral("ctl1058"));

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("ctl1"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("ctl2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // Each pair decays to a char pointer and an edit pointer, so texts of different lengths fit
    // one list. The list order is the order on screen.
    for (const auto& [text, edit] :
         {std::pair{"Login Password:", m_password}, std::pair{"Synchronization Server:", m_server},
          std::pair{"Synchronization Port:", m_port}}) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
    }
    layout->addWidget(m_aes);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(300, 260);
}

void COptionsDialog::showEvent(QShowEvent* event)
{
    // The fields are filled before the base class handles the event.
    OnInitDialog();
    QDialog::showEvent(event);
}

void COptionsDialog::OnInitDialog()
{
    // A dialog that is hidden and shown again keeps what the user typed instead of reloading the
    // stored values.
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    if (m_preferences != nullptr) {
        m_server->setText(m_preferences->GetSyncServer());
        m_port->setText(m_preferences->GetSyncPort());
        m_aes->setChecked(m_preferences->GetAes() != 0);
    }
    // Only the digest of the password is kept, so there is nothing to show.
    m_password->clear();
    m_password->setFocus();
}

void COptionsDialog::OnOK()
{
    const QString password = m_password->text();
    QString digest = pellix::ui::PasswordDigest(password);
    // As the field opens blank, leaving it alone also leads here, even if a password was set
    // before. Any answer but Yes returns before the first setter, so the dialog stays open with
    // nothing changed.
    if (password.isEmpty()) {
        const int answer = pellix::ShowMessage(
            QStringLiteral("Warning: You did not specify a password.  Are you sure you want to do this ? (Increased "
                           "Security Risk)"),
            QStringLiteral("Security Risk!"), MB_YESNO | MB_ICONEXCLAMATION);
        if (answer != IDYES) {
            return;
        }
        // Hashing an empty text still gives a digest, so it is cleared to store an empty value for
        // "no password".
        digest.clear();
    }
    // Without preferences the dialog still closes as accepted, but nothing is stored.
    if (m_preferences != nullptr) {
        m_preferences->SetUserPassword(digest);
        m_preferences->SetSyncServer(m_server->text());
        m_preferences->SetSyncPort(m_port->text());
        m_preferences->SetAes(m_aes->isChecked() ? 1 : 0);
        // The dialog has no field for this; each OK sets it to 2, whatever it was.
        m_preferences->SetVerbosity(2);
    }
    done(QDialog::Accepted);
}
