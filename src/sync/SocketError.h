#pragma once

#include <QString>

// Socket errors in the Windows Sockets numbering, since the user sees their texts. Every socket call
// records its failure for the calling thread, as the last error did on the handheld.
namespace pellix::sync {

constexpr int WSA_NO_ERROR = 0;
constexpr int WSAEINTR = 10004;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEDISCON = 10101;
constexpr int WSASYSCALLFAILURE = 10107;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The Windows Sockets code for an errno value; errno values without one give WSASYSCALLFAILURE.
int WsaErrorFromErrno(int error);
// The code for a getaddrinfo result (EAI_SYSTEM uses errno).
int WsaErrorFromAddrInfo(int result);

// The calling thread's last socket error.
void SetLastSocketError(int code);
int LastSocketError();

// "No error", "Connection refused", ...; "Unknown error" for codes outside the table.
QString SocketErrorMessage(int code);
// The prefix, " : ", and the text of the calling thread's last socket error.
QString SocketErrorText(const QString& prefix);

} // namespace pellix::sync
