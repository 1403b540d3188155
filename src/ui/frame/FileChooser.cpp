/*
 * Asks for a file to open through the dialog factory, starting in the install folder, or in the
 * home folder if none is known.
 */
#include "ui/frame/FileChooser.h"

#include "platform/DevicePath.h"
#include "ui/frame/PellixApp.h"
#include "ui/kit/DialogFactory.h"

#include <QDir>

QString CQtFileChooser::DesktopFilter(const QString& filter)
{
    const qsizetype open = filter.indexOf(u'(');
    // Covers no parenthesis (-1) and one at the very start (0), which also keeps open - 1 a valid
    // index.
    if (open <= 0 || filter.at(open - 1) == u' ') {
        return filter;
    }
    // "Codes(*.xml)" has its parenthesis at 5 and becomes "Codes (*.xml)". Only the first
    // parenthesis is looked at.
    return filter.left(open) + u' ' + filter.mid(open);
}

bool CQtFileChooser::ChooseOpenFile(const QString& title, const QString& filter, QString& path)
{
    const QString installDir = CPellixApp::GetInstallDir();
    const QString folder = installDir.isEmpty() ? QDir::homePath() : pellix::DevicePath(installDir);
    return pellix::ui::Dialogs().GetOpenFileName(m_parent, title, folder, DesktopFilter(filter), path);
}
