#pragma once

#include <QByteArrayView>
#include <QString>

// Files written so that nothing is lost and nothing fails silently: a whole file replaced in one
// rename after every byte reached the disk, new files readable by their owner only, and the reason
// of a failure in words for the line under a message.
namespace pellix {

// The reason of a failed file operation (an errno value) as one line for the user: a full disk, a
// refused permission, a missing folder, ...
QString FileErrorReason(int error);

struct FileWriteResult
{
    enum Step
    {
        Written,
        OpenFailed,  // no file could be made beside the target
        WriteFailed, // the bytes, the flush to the disk or the final rename failed
    };
    Step step = Written;
    int error = 0;  // errno of the failing call
    QString reason; // FileErrorReason(error)
    bool Ok() const { return step == Written; }
};

// Replaces `path` with `bytes`: they go to a new file in the same folder, are flushed to the disk and
// the new file takes the name in one rename. On failure the earlier file is whole and unchanged and
// nothing is left beside it. A new file is readable by its owner only; one that replaces an earlier
// file keeps that file's permissions.
FileWriteResult WriteFileAtomically(const QString& path, QByteArrayView bytes);

// Writes every byte to an open descriptor, going on after short writes; false with errno set.
bool WriteAllBytes(int fd, QByteArrayView bytes);

// Flushes the folder of `path`, so that a rename or a new name in it survives a crash.
void SyncFolderOf(const QString& path);

} // namespace pellix
