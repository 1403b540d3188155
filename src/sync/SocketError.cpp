/*
 * Translates errno values and getaddrinfo results into Windows Sockets codes, and turns those
 * codes into English text. A failure passes through in two steps: a caller converts the system's
 * error and stores the code for its thread, and a later call on the same thread looks up the
 * wording. The two lookup tables are constant, so the stored code is the one piece of changing
 * state. Text built on another thread would describe that thread's own last code instead.
 */
#include "sync/SocketError.h"

#include <cerrno>
#include <netdb.h>

namespace pellix::sync {

namespace {

// Starts at 0 in every new thread, so a thread that has recorded nothing reports "No error".
thread_local int t_lastError = WSA_NO_ERROR;

struct ErrorText
{
    int code;
    const char* text;
};

// Searched by code from the top, so the order is free. The texts are read as Latin-1, which a new
// entry has to respect.
constexpr ErrorText kTexts[] = {
    {0, "No error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Winsock version not supported"},
    {10093, "Winsock not yet initialized"},
    {10101, "Graceful disconnect in progress"},
    {10107, "System call failure"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable errors"},
    {11004, "Valid name, no data record of requested type"},
};

struct ErrnoCode
{
    int error;
    int code;
};

// Several errno values may share a code: EMFILE and ENFILE both give 10024. On platforms where two
// errno names have the same number, such as EAGAIN and EWOULDBLOCK on Linux, one row covers both.
constexpr ErrnoCode kErrnoCodes[] = {
    {0, 0},
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {EPIPE, 10058}, // a send after our own or the peer's shutdown
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
};

} // namespace

// The first matching row wins. ECONNRESET, for example, gives 10054, whose text is "Connection
// reset by peer", while 0 has its own row and so stays "no error" instead of falling through to
// the failure code.
int WsaErrorFromErrno(int error)
{
    for (const ErrnoCode& entry : kErrnoCodes) {
        if (entry.error == error) {
            return entry.code;
        }
    }
    return WSASYSCALLFAILURE;
}

int WsaErrorFromAddrInfo(int result)
{
    switch (result) {
    case 0:
        return WSA_NO_ERROR;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
#ifdef EAI_NODATA
    // Not every platform's netdb.h defines this name or EAI_ADDRFAMILY, hence the guards.
    case EAI_NODATA:
        return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
#endif
    case EAI_FAMILY:
        return 10047;
    case EAI_SOCKTYPE:
        return 10044;
    case EAI_SERVICE:
        return 10022;
    case EAI_MEMORY:
        return 10055;
    case EAI_SYSTEM:
        // The cause is in errno here, so this must run on the thread that called getaddrinfo,
        // before another call overwrites errno.
        return WsaErrorFromErrno(errno);
    default:
        return WSANO_RECOVERY;
    }
}

void SetLastSocketError(int code)
{
    t_lastError = code;
}

int LastSocketError()
{
    // Reading does not clear the code, so one failure can be reported in several messages.
    return t_lastError;
}

QString SocketErrorMessage(int code)
{
    for (const ErrorText& entry : kTexts) {
        if (entry.code == code) {
            return QString::fromLatin1(entry.text);
        }
    }
    return QStringLiteral("Unknown error");
}

QString SocketErrorText(const QString& prefix)
{
    // With the prefix "Cmd failure" and a stored 10054 the result is "Cmd failure : Connection
    // reset by peer".
    return prefix + QStringLiteral(" : ") + SocketErrorMessage(t_lastError);
}

} // namespace pellix::sync
