#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// "About Pellix": the product and version lines, the program icon and the maker's notice.
class CAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);

    QString GetProductLine() const { return m_productLine; }
    QString GetVersionLine() const { return m_versionLine; }

private:
    QString m_productLine;
    QString m_versionLine;
};
