/*
 * Replaces a whole file in one step, so that its name leads either to the earlier bytes or to all
 * of the new ones. WriteFileAtomically resolves the target, fills a newly created file beside it
 * through WriteAllBytes, flushes, closes and renames it, and finally calls SyncFolderOf. The
 * failing step's errno is the only error channel between these parts, so it has to survive any
 * cleanup until it is copied into the result and FileErrorReason puts it into words.
 */
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {

QString FileErrorReason(int error)
{
    switch (error) {
    case 0:
        return QString();
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return QStringLiteral("The disk is full.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied: the file or its folder may not be written.");
    case EROFS:
        return QStringLiteral("The disk is read-only.");
    case ENOENT:
        return QStringLiteral("The folder does not exist.");
    case ENOTDIR:
        return QStringLiteral("A part of the path is not a folder.");
    case EISDIR:
        return QStringLiteral("A folder of that name is in the way.");
    case ENAMETOOLONG:
        return QStringLiteral("The file name is too long.");
    case EIO:
        return QStringLiteral("The disk could not be written (input/output error).");
    default:
        return qt_error_string(error);
    }
}

bool WriteAllBytes(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A zero return sets no errno, so one is supplied here; trying again could loop forever
        // without progress.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        // After a short write the rest follows: of 10 bytes with 4 taken, the next call starts at
        // byte 4 with 6 left.
        data += written;
        left -= written;
    }
    return true;
}

void SyncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

FileWriteResult WriteFileAtomically(const QString& path, QByteArrayView bytes)
{
    FileWriteResult result;
    auto fail = [&result](FileWriteResult::Step step) {
        result.step = step;
        result.error = errno;
        result.reason = FileErrorReason(result.error);
        return result;
    };
    // A link is followed: the file it names is replaced, and the link stays.
    const QFileInfo info(path);
    // A link that leads nowhere has no canonical path, so the path itself is then the target and
    // the rename takes the link's place.
    const QByteArray target = QFile::encodeName(info.isSymLink() && info.exists() ? info.canonicalFilePath() : path);
    struct stat existing = {};
    const bool replaces = ::stat(target.constData(), &existing) == 0;
    // Checked early, since the rename onto a folder would fail only after all the bytes had been
    // written.
    if (replaces && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return fail(FileWriteResult::OpenFailed);
    }
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".new-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL refuses a name that is already taken, so no other file is overwritten; only that
        // refusal (EEXIST) is worth another random name.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return fail(FileWriteResult::OpenFailed);
    }
    auto discard = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        // The close and unlink above may change errno, and fail reads it.
        errno = error;
        return fail(FileWriteResult::WriteFailed);
    };
    // The file that is replaced keeps the permissions its user gave it.
    if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return discard(errno);
    }
    // The flush has to come before the rename, or a crash could leave the target's name on a file
    // whose bytes never reached the disk.
    if (!WriteAllBytes(fd, bytes) || ::fsync(fd) != 0) {
        return discard(errno);
    }
    // A delayed write error may show up only here. The descriptor must not be closed a second
    // time, so this path cleans up without discard.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        errno = error;
        return fail(FileWriteResult::WriteFailed);
    }
    if (std::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        errno = error;
        return fail(FileWriteResult::WriteFailed);
    }
    SyncFolderOf(QFile::decodeName(target));
    return result;
}

} // namespace pellix
