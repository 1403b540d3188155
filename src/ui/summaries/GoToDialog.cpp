/*
 * Asks for a line number in a small dialog. SetLine writes both the stored line and the edit,
 * while typed text reaches the stored line through UpdateData, which accept calls before it lets
 * the dialog close.
 */
#include "ui/summaries/GoToDialog.h"

#include "platform/MessageSink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CGoToDialog::CGoToDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("goToDialog"));
    setWindowTitle(QStringLiteral("Go To"));
    auto* label = new QLabel(QStringLiteral("Line:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("ctl%1").arg(IDC_LINE));
    label->setBuddy(m_edit);
    auto* button = new QPushButton(QStringLiteral("Go To"), this);
    button->setObjectName(QStringLiteral("ctl1"));
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &CGoToDialog::accept);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(button);
    // Comes after the edit is created, because SetLine writes into it.
    SetLine(1);
}

void CGoToDialog::SetLine(int line)
{
    m_line = line;
    m_edit->setText(QString::number(line));
}

bool CGoToDialog::UpdateData()
{
    bool ok = false;
    // " 12 " gives 12; an empty text, "1.5" or a number too large for int is refused. Zero and
    // negative numbers pass, as no range is checked.
    const int line = m_edit->text().trimmed().toInt(&ok);
    if (!ok) {
        return false;
    }
    m_line = line;
    return true;
}

void CGoToDialog::accept()
{
    if (!UpdateData()) {
        pellix::ShowMessage(QStringLiteral("Please enter an integer."), QStringLiteral("Pellix"), MB_OK);
        // The dialog stays open with the text selected, so typing replaces it.
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    QDialog::accept();
}
