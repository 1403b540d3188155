#pragma once

#include "database/SqlCeDataManager.h"
#include "datamodel/ClassKind.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <sqlcipher/sqlite3.h>

// The table that stores the codes of an importable kind.
inline const char* CodeTableName(int kind)
{
    switch (kind) {
    case KindModifier:
        return "MODIFIER";
    case KindEMCode:
        return "EMCODE";
    case KindFavoriteICD:
        return "ICD_FAVORITE";
    case KindFavoriteCPT:
        return "CPT_FAVORITE";
    default:
        return "CODE";
    }
}

// Overwrites 64 bytes in the middle of one page (1-based, of SQLCipher's 1024 bytes) of the database
// file, as a failing disk would.
inline bool DamageDatabasePage(int page)
{
    QFile file(CSqlCeDataManager::DatabasePath());
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(page - 1) * 1024 + 300)) {
        return false;
    }
    return file.write(QByteArray(64, '\x5a')) == 64;
}

// A device root of its own for each test, and SQLCipher's own view of the database file.
class CTestDevice
{
public:
    CTestDevice() { qputenv("PELLIX_DEVICE_ROOT", m_root.path().toUtf8()); }
    ~CTestDevice() { qunsetenv("PELLIX_DEVICE_ROOT"); }
    QString Root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

// A direct connection to the file, keyed with the given password; rows come back as texts.
class CRawDatabase
{
public:
    explicit CRawDatabase(const QString& password = QStringLiteral("qorvel"))
    {
        const QByteArray path = CSqlCeDataManager::DatabasePath().toUtf8();
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            const QByteArray key = password.toUtf8();
            sqlite3_key(m_db, key.constData(), int(key.size()));
        }
    }
    ~CRawDatabase() { sqlite3_close_v2(m_db); }
    CRawDatabase(const CRawDatabase&) = delete;
    CRawDatabase& operator=(const CRawDatabase&) = delete;

    // Every row of the query, columns joined by '|' (NULL as "<null>"); "ERROR: ..." on failure.
    QStringList Rows(const char* sql) const
    {
        QStringList rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            return {QStringLiteral("ERROR: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        }
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                columns << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                                ? QStringLiteral("<null>")
                                : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
            }
            rows << columns.join(u'|');
        }
        if (rc != SQLITE_DONE) {
            rows << QStringLiteral("ERROR: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    QString Value(const char* sql) const
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? QString() : rows.first();
    }
    bool Exec(const char* sql) const { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};
