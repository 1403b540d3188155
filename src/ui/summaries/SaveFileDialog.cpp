/*
 * Asks for a destination file and writes bytes to it, reporting a failed write to the user.
 * SaveBytesAs gets the path through SaveFileDialogs(), which hands out either a replacement set
 * beforehand or the Qt dialog. A cancelled choice ends quietly, while a failure to open or write
 * shows a message.
 */
#include "ui/summaries/SaveFileDialog.h"

#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "platform/SafeFile.h"
#include "ui/kit/DialogPlacement.h"

#include <QDir>
#include <QFileDialog>

namespace {

// Null means the Qt dialog. A replacement must outlive its use or be reset to null first.
ISaveFileDialog* g_dialog = nullptr;

} // namespace

bool CQtSaveFileDialog::GetSaveFileName(QWidget* parent, const SaveFileRequest& request, QString& path)
{
    QFileDialog dialog(pellix::ui::DialogParent(parent), request.title, pellix::DevicePath(request.folder),
                       request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    pellix::ui::FitFileDialog(dialog);
    // Added when the user types a name without a suffix: "smith" becomes "smith.txt" with the
    // suffix "txt".
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    // On cancel the caller's path is left untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = dialog.selectedFiles().constFirst();
    return true;
}

namespace pellix::ui {

void SetSaveFileDialog(ISaveFileDialog* dialog)
{
    g_dialog = dialog;
}

ISaveFileDialog& SaveFileDialogs()
{
    static CQtSaveFileDialog real;
    // Looked up on each call, so a replacement takes effect with the next save.
    return g_dialog != nullptr ? *g_dialog : real;
}

bool SaveBytesAs(QWidget* parent, const SaveFileRequest& request, const QByteArray& bytes)
{
    QString path;
    if (!SaveFileDialogs().GetSaveFileName(parent, request, path)) {
        return false;
    }
    const pellix::FileWriteResult result = pellix::WriteFileAtomically(path, bytes);
    if (result.Ok()) {
        return true;
    }
    // A failure at any step other than opening gets the write message.
    QString text = result.step == pellix::FileWriteResult::OpenFailed
                       ? QStringLiteral("Unable to open destination file.")
                       : QStringLiteral("Unable to write to destination file.");
    if (!result.reason.isEmpty()) {
        text += QLatin1Char('\n') + result.reason;
    }
    pellix::ShowMessage(text, QStringLiteral("Error"), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

} // namespace pellix::ui
