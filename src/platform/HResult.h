/*
 * Defines the result codes passed between layers as signed 32-bit numbers whose sign bit marks
 * failure, so SUCCEEDED and FAILED need only compare with zero. Win32 error numbers are a
 * separate, positive set and go through HRESULT_FROM_WIN32 before those tests mean anything.
 */
#pragma once

#include <cstdint>

// COM-style result codes: negative values are failures, everything else success.
using HRESULT = std::int32_t;

// Failure codes have the top bit set and do not fit a positive int32, so they are written unsigned
// and cast: 0x80004005 becomes -2147467259.
constexpr HRESULT MakeHResult(std::uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}

constexpr HRESULT S_OK = 0;
// Also passes SUCCEEDED; only a comparison with S_OK tells the two apart.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);

// OLE DB results the database layer reports.
constexpr HRESULT DB_S_ENDOFROWSET = MakeHResult(0x00040EC6u);
constexpr HRESULT DB_E_NOTFOUND = MakeHResult(0x80040E19u);
constexpr HRESULT DB_E_INTEGRITYVIOLATION = MakeHResult(0x80040E2Fu);
constexpr HRESULT DB_E_NOCOMMAND = MakeHResult(0x80040E0Cu);
constexpr HRESULT DB_E_ERRORSOCCURRED = MakeHResult(0x80040E21u);
constexpr HRESULT DB_SEC_E_AUTH_FAILED = MakeHResult(0x80040E4Du);

// Win32 error numbers that the platform services report.
constexpr std::int32_t ERROR_SUCCESS = 0;
constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::int32_t ERROR_ACCESS_DENIED = 5;
constexpr std::int32_t ERROR_INVALID_HANDLE = 6;
constexpr std::int32_t ERROR_INVALID_DATA = 13;
constexpr std::int32_t ERROR_LOCK_VIOLATION = 33;
constexpr std::int32_t ERROR_INVALID_PASSWORD = 86;
constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::int32_t ERROR_OPEN_FAILED = 110;
constexpr std::int32_t ERROR_DISK_FULL = 112;
constexpr std::int32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr std::int32_t ERROR_MORE_DATA = 234;
constexpr std::int32_t ERROR_CANTWRITE = 1013;
constexpr std::int32_t ERROR_IO_DEVICE = 1117;
constexpr std::int32_t ERROR_FILE_CORRUPT = 1392;
constexpr std::int32_t ERROR_INVALID_USER_BUFFER = 1784;

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// A Win32 error as an HRESULT of facility 7; 0 stays S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(std::int32_t error)
{
    // Zero and negative values pass through, so a failure HRESULT converted again stays the same.
    // Positive ones keep their low 16 bits: 87 (0x57) gives 0x80070057, which equals E_INVALIDARG.
    return error <= 0 ? static_cast<HRESULT>(error)
                      : MakeHResult((static_cast<std::uint32_t>(error) & 0x0000FFFFu) | 0x80070000u);
}
