#include "ui/summaries/SaveFileDialog.h"

#include "platform/DevicePath.h"
#include "platform/MessageSink.h"
#include "ui/kit/DialogPlacement.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

namespace {

ISaveFileDialog* g_dialog = nullptr;

} // namespace

bool CQtSaveFileDialog::GetSaveFileName(QWidget* parent, const SaveFileRequest& request, QString& path)
{
    QFileDialog dialog(pellix::ui::DialogParent(parent), request.title, pellix::DevicePath(request.folder),
                       request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    pellix::ui::FitFileDialog(dialog);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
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
    return g_dialog != nullptr ? *g_dialog : real;
}

WriteResult WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return WriteResult::OpenFailed;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return WriteResult::WriteFailed;
    }
    return file.commit() ? WriteResult::Ok : WriteResult::WriteFailed;
}

bool SaveBytesAs(QWidget* parent, const SaveFileRequest& request, const QByteArray& bytes)
{
    QString path;
    if (!SaveFileDialogs().GetSaveFileName(parent, request, path)) {
        return false;
    }
    switch (WriteFileAtomically(path, bytes)) {
    case WriteResult::Ok:
        return true;
    case WriteResult::OpenFailed:
        pellix::ShowMessage(QStringLiteral("Unable to open destination file."), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
        return false;
    case WriteResult::WriteFailed:
        pellix::ShowMessage(QStringLiteral("Unable to write to destination file."), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return false;
}

} // namespace pellix::ui
