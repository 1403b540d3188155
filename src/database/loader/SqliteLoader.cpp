// The SQLite functions the database layer calls, opened from SQLCipher on the first call instead of
// at start: the program links this in place of the library, so its start (the login window) maps
// neither SQLCipher nor libcrypto. Each function resolves its real one once; when the library cannot
// be loaded, one line says why on stderr and every call fails as a database that does not open.
#include <sqlcipher/sqlite3.h>

#include <QLibrary>

#include <cstdio>

namespace {

// Gives the one QLibrary that each forwarder's lookup goes through, or null when SQLCipher could
// not be loaded.
QLibrary* Library()
{
    // The initializer runs on the first call, and C++ makes other threads wait until it has
    // finished. Its outcome is kept for the life of the process, failure included: a null stays
    // null, so loading is not tried again and the stderr line appears once.
    static QLibrary* library = [] {
        // Version 0 makes QLibrary look for the versioned file name on Unix, such as
        // libsqlcipher.so.0; Windows ignores it. On success the object is never deleted, because
        // later first calls of other functions still resolve through it.
        auto* loaded = new QLibrary(QStringLiteral("sqlcipher"), 0);
        if (!loaded->load()) {
#ifdef PELLIX_SQLCIPHER_PATH
            // The second attempt, at a path fixed when the program is built. If it fails too,
            // errorString() below describes this attempt and not the first.
            loaded->setFileName(QStringLiteral(PELLIX_SQLCIPHER_PATH));
            if (loaded->load()) {
                return loaded;
            }
#endif
            std::fprintf(stderr, "pellix: SQLCipher could not be loaded (%s); no database can be opened\n",
                         qPrintable(loaded->errorString()));
            // Deleted only after the message, which reads its error text from this object.
            delete loaded;
            // The cast gives this return the same type as the others; a lambda without a declared
            // return type cannot mix nullptr_t and QLibrary*.
            return static_cast<QLibrary*>(nullptr);
        }
        return loaded;
    }();
    return library;
}

// Null means either that the library is missing or that it has no function of this name; the
// forwarders treat both alike.
QFunctionPointer Resolve(const char* name)
{
    QLibrary* library = Library();
    // The lookup goes through the loaded library's own handle, so it finds SQLCipher's function
    // and not the forwarder of the same name in this program.
    return library != nullptr ? library->resolve(name) : nullptr;
}

} // namespace

// Each forwarder finds its function once (thread-safe: a function-local static).
#define PELLIX_FORWARD(ret, name, params, args, failed)                                                                \
    ret name params                                                                                                    \
    {                                                                                                                  \
        static const auto real = reinterpret_cast<decltype(&name)>(Resolve(#name));                                    \
        return real != nullptr ? real args : failed;                                                                   \
    }

extern "C" {

// Written out instead of using PELLIX_FORWARD because a failed open must also set the output
// handle, which the macro's single failure value cannot do.
int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs)
{
    static const auto real = reinterpret_cast<decltype(&sqlite3_open_v2)>(Resolve("sqlite3_open_v2"));
    if (real == nullptr) {
        // The caller gets a null handle instead of an uninitialized one. Closing that handle
        // afterwards is harmless: without the library, sqlite3_close_v2 below just returns
        // SQLITE_OK.
        if (db != nullptr) {
            *db = nullptr;
        }
        return SQLITE_CANTOPEN;
    }
    return real(filename, db, flags, vfs);
}

// The last argument is the result when the function cannot be resolved. Close and finalize report
// SQLITE_OK, as there is nothing to release; work such as step or bind reports SQLITE_ERROR;
// column reads look like a NULL column; autocommit 1 means that no transaction is open.
PELLIX_FORWARD(int, sqlite3_close_v2, (sqlite3 * db), (db), SQLITE_OK)
PELLIX_FORWARD(int, sqlite3_key, (sqlite3 * db, const void* key, int bytes), (db, key, bytes), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_exec,
               (sqlite3 * db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                char** error),
               (db, sql, callback, context, error), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_prepare_v2,
               (sqlite3 * db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail),
               (db, sql, bytes, statement, tail), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_changes, (sqlite3 * db), (db), 0)
PELLIX_FORWARD(int, sqlite3_get_autocommit, (sqlite3 * db), (db), 1)
PELLIX_FORWARD(int, sqlite3_system_errno, (sqlite3 * db), (db), 0)
PELLIX_FORWARD(int, sqlite3_limit, (sqlite3 * db, int id, int value), (db, id, value), -1)
PELLIX_FORWARD(int, sqlite3_extended_result_codes, (sqlite3 * db, int on), (db, on), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_busy_timeout, (sqlite3 * db, int ms), (db, ms), SQLITE_ERROR)
PELLIX_FORWARD(sqlite3*, sqlite3_db_handle, (sqlite3_stmt * statement), (statement), nullptr)
PELLIX_FORWARD(int, sqlite3_step, (sqlite3_stmt * statement), (statement), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_reset, (sqlite3_stmt * statement), (statement), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_finalize, (sqlite3_stmt * statement), (statement), SQLITE_OK)
PELLIX_FORWARD(int, sqlite3_clear_bindings, (sqlite3_stmt * statement), (statement), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_bind_null, (sqlite3_stmt * statement, int index), (statement, index), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_bind_int, (sqlite3_stmt * statement, int index, int value), (statement, index, value),
               SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_bind_text,
               (sqlite3_stmt * statement, int index, const char* text, int bytes, void (*destructor)(void*)),
               (statement, index, text, bytes, destructor), SQLITE_ERROR)
PELLIX_FORWARD(int, sqlite3_bind_parameter_index, (sqlite3_stmt * statement, const char* name), (statement, name), 0)
PELLIX_FORWARD(int, sqlite3_column_count, (sqlite3_stmt * statement), (statement), 0)
PELLIX_FORWARD(int, sqlite3_column_type, (sqlite3_stmt * statement, int column), (statement, column), SQLITE_NULL)
PELLIX_FORWARD(int, sqlite3_column_int, (sqlite3_stmt * statement, int column), (statement, column), 0)
PELLIX_FORWARD(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * statement, int column), (statement, column), 0)
PELLIX_FORWARD(int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column), (statement, column), 0)
PELLIX_FORWARD(int, sqlite3_column_bytes16, (sqlite3_stmt * statement, int column), (statement, column), 0)
PELLIX_FORWARD(const unsigned char*, sqlite3_column_text, (sqlite3_stmt * statement, int column), (statement, column),
               nullptr)
PELLIX_FORWARD(const void*, sqlite3_column_text16, (sqlite3_stmt * statement, int column), (statement, column), nullptr)
PELLIX_FORWARD(const char*, sqlite3_column_name, (sqlite3_stmt * statement, int column), (statement, column), nullptr)
PELLIX_FORWARD(const char*, sqlite3_column_decltype, (sqlite3_stmt * statement, int column), (statement, column),
               nullptr)

} // extern "C"
