#pragma once

#include <QByteArray>
#include <QString>

// Tells a damaged first page from a wrong password. SQLCipher refuses both alike at the open (each
// fails the first page's authentication code), but with the right password the other pages of the
// file still carry codes that match. The check repeats SQLCipher's own key derivation and page codes
// (its default settings: 1024-byte pages, PBKDF2-HMAC-SHA1 with 64,000 rounds, HMAC-SHA1 per page).
namespace pellix::db {

// True when at least one page after the first of the file at `path` carries the authentication code
// that `password` gives it: the password is right, and the refused first page is damaged.
bool PasswordReadsOtherPages(const QString& path, const QByteArray& password);

} // namespace pellix::db
