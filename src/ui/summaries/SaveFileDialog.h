#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// The save-file dialog of the summaries, behind an interface so that tests can script the answer,
// and the write of the chosen file.
struct SaveFileRequest
{
    QString title;
    QString filter;        // "Text Files(*.txt)"
    QString defaultSuffix; // "txt"
    QString folder;        // a device path: "\My Documents\Pellix"
    QString fileName;      // the suggested name, may be empty
};

class ISaveFileDialog
{
public:
    virtual ~ISaveFileDialog() = default;
    // The file to write; false when the user chose none.
    virtual bool GetSaveFileName(QWidget* parent, const SaveFileRequest& request, QString& path) = 0;
};

class CQtSaveFileDialog : public ISaveFileDialog
{
public:
    bool GetSaveFileName(QWidget* parent, const SaveFileRequest& request, QString& path) override;
};

namespace pellix::ui {

// Not owned; null restores the real dialog.
void SetSaveFileDialog(ISaveFileDialog* dialog);
ISaveFileDialog& SaveFileDialogs();

// Asks for the file and replaces it with the bytes in one step, showing "Unable to open destination
// file." or "Unable to write to destination file." with the reason on a line under it on failure;
// an earlier file is then left whole. A new file is readable by its owner only. False when nothing
// was written.
bool SaveBytesAs(QWidget* parent, const SaveFileRequest& request, const QByteArray& bytes);

} // namespace pellix::ui
