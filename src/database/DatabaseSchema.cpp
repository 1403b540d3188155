/*
 * Describes each table once as an array of columns and generates the create, insert, update and
 * select statements from it, so a layout change reaches all four. A TableDef joins such an array
 * to the number of leading key columns, which makes column order significant: keys come first, and
 * selected values arrive in array order. BuildCreation walks kAllTables, puts each table's indexes
 * right after it and ends with the identity counters. Index statements are written out by hand, so
 * a renamed column has to be changed there as well. Callers receive references, pointers and spans
 * into static data and own nothing.
 */
#include "database/DatabaseSchema.h"

#include <QByteArrayView>

#include <array>
#include <vector>

namespace pellix::db {

namespace {

using T = ColumnType;

// The four bookkeeping columns every table ends with.
#define PELLIX_BOOKKEEPING(volatileExtra)                                                                              \
    ColumnDef{"VOLATILE", T::Bit, 0, volatileExtra}, ColumnDef{"DATECREATED", T::DateTime},                            \
        ColumnDef{"LASTMODIFIED", T::DateTime}, ColumnDef                                                              \
    {                                                                                                                  \
        "RECORDSTATUS", T::Text, 1                                                                                     \
    }

// The account number is unique under the NOCASE collation ColumnSql adds, so "ab1" and "AB1"
// collide, and so do two empty account numbers. VOLATILE has no default here, unlike in most other
// tables, so an insert must supply it.
const ColumnDef kPatientColumns[] = {
    {"PATIENT_ID", T::Identity, 0, "PRIMARY KEY"},
    {"PATIENT_ACCT_NV", T::Text, 50, "CONSTRAINT UNIQUE_ACCOUNT UNIQUE"},
    {"LAST_NAME_NV", T::Text, 20},
    {"FIRST_NAME_NV", T::Text, 20},
    {"DOB_DT", T::DateTime},
    {"GENDER_TI", T::Bit},
    {"PATIENT_PMSH_FIELD", T::Text, 60},
    {"PHONE_NV", T::Text, 15},
    {"ALLERGIES_NV", T::Text, 60},
    {"PHYSICIAN_NAME_NV", T::Text, 20},
    {"PATIENT_PCPID_FIELD", T::Int},
    {"FLAG_BT", T::Int},
    {"PATIENT_VISIT_UNIQUE_ID", T::Int},
    {"CHARGING_PHYSICIAN_NAME_NV", T::Text, 60},
    {"EXTENDED_XML", T::LongText},
    PELLIX_BOOKKEEPING(""),
};

// VISIT_ID and PATIENT_ID must stay first, because kVisit counts two key columns. No column is a
// primary key by itself; PK_Visit makes the pair unique.
const ColumnDef kVisitColumns[] = {
    {"VISIT_ID", T::Identity},      {"PATIENT_ID", T::Int},
    {"IS_HISTORY_BT", T::Bit},      {"REFERRING_PHYSICIAN_NV", T::Text, 20},
    {"LOCATION_NV", T::Text, 20},   {"ROOM_NV", T::Text, 20},
    {"NOTES_NV", T::Text, 60},      {"DOA_DT", T::DateTime},
    {"DISCHARGE_DT", T::DateTime},  {"MEDICATION_NV", T::Text, 60},
    {"VISIT_TYPE_NV", T::Text, 20}, {"COMPLAINT_NV", T::Text, 60},
    {"IS_DELETED_BT", T::Bit},      {"VISIT_CHARGES_FIELD", T::Int},
    {"ASSISTING_NV", T::Text, 60},  PELLIX_BOOKKEEPING("DEFAULT 1"),
};

// The first three columns form the key that kCharge counts and PK_CHARGEHDR enforces, so a new
// column belongs after PATIENT_ID.
const ColumnDef kChargeColumns[] = {
    {"CHARGE_KEY", T::Identity},
    {"VISIT_ID", T::Int},
    {"PATIENT_ID", T::Int},
    {"CPT_ID", T::Int},
    {"MOD_ID", T::Int},
    {"ICD_ID1", T::Int},
    {"ICD_ID2", T::Int},
    {"ICD_ID3", T::Int},
    {"ICD_ID4", T::Int},
    {"PROC_DATE_DT", T::DateTime},
    {"CHARGE_RESPONSIBILITY_FIELD", T::Text, 60},
    {"CHARGE_ATTENDING_FIELD", T::Text, 60},
    {"SOURCE", T::Int},
    PELLIX_BOOKKEEPING("DEFAULT 1"),
};

// Five tables share this array, so a change here alters CODE, the two favorite tables, MODIFIER
// and EMCODE together. The first six columns stand in the order ReadCode expects. ID is a plain
// Int, without a counter row, so whoever inserts a code brings its ID.
const ColumnDef kCodeColumns[] = {
    {"ID", T::Int, 0, "PRIMARY KEY"}, {"PREVIOUSRECORD", T::Int}, {"NEXTRECORD", T::Int},          {"TYPE", T::Int},
    {"STRING1", T::Text, 100},        {"STRING2", T::Text, 255},  PELLIX_BOOKKEEPING("DEFAULT 1"),
};

// IKEY may repeat in different categories; the key is CATEGORY_ID and IKEY together.
const ColumnDef kPickListColumns[] = {
    {"CATEGORY_ID", T::Int},
    {"IKEY", T::Int},
    {"VALUE", T::Text, 100},
    PELLIX_BOOKKEEPING("DEFAULT 1"),
};

// The name itself is the key. It is compared without case, so two settings cannot differ only in
// capitals.
const ColumnDef kSettingColumns[] = {
    {"NAME_NV", T::Text, 50, "CONSTRAINT UNIQUE_NAME UNIQUE"},
    {"VALUE_NV", T::Text, 100},
    PELLIX_BOOKKEEPING(""),
};

const ColumnDef kEntityRelColumns[] = {
    {"ID", T::Identity},      {"EntityType", T::Int},
    {"RelationType", T::Int}, {"EntityKey1", T::Int},
    {"EntityKey2", T::Int},   {"Int1", T::Int},
    {"Int2", T::Int},         {"String1", T::Text, 60},
    {"String2", T::Text, 40}, PELLIX_BOOKKEEPING("DEFAULT 1"),
};

#undef PELLIX_BOOKKEEPING

// The last value is the key length. UpdateStatement turns that many leading columns into its WHERE
// clause, so a number too small would let one update change several rows.
const TableDef kSetting{"SETTING", kSettingColumns, 1};
const TableDef kPatient{"Patient", kPatientColumns, 1};
const TableDef kVisit{"Visit", kVisitColumns, 2};
const TableDef kCharge{"CHARGEHDR", kChargeColumns, 3};
const TableDef kCode{"CODE", kCodeColumns, 1};
const TableDef kIcdFavorite{"ICD_FAVORITE", kCodeColumns, 1};
const TableDef kCptFavorite{"CPT_FAVORITE", kCodeColumns, 1};
const TableDef kModifier{"MODIFIER", kCodeColumns, 1};
const TableDef kEmCode{"EMCODE", kCodeColumns, 1};
const TableDef kPickList{"PICKLIST", kPickListColumns, 2};
const TableDef kEntityRel{"ENTITY_REL", kEntityRelColumns, 1};

// A table left out of this list is neither created by BuildCreation nor reported by AllTables,
// even if it has an accessor.
const TableDef* const kAllTables[] = {&kSetting,     &kPatient,  &kVisit,  &kCharge,   &kCode,     &kIcdFavorite,
                                      &kCptFavorite, &kModifier, &kEmCode, &kPickList, &kEntityRel};

// Passes the lengths explicitly, since a string_view need not end in a zero byte. Case folding
// covers ASCII letters, which is enough for the names in this schema.
bool SameName(std::string_view a, std::string_view b)
{
    return QByteArrayView(a.data(), qsizetype(a.size()))
               .compare(QByteArrayView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Builds one column definition: name, type with its null rule, then the extra text. VISIT_ID
// becomes "VISIT_ID INT NOT NULL", and a VOLATILE column with a default becomes "VOLATILE BIT NOT
// NULL DEFAULT 1".
std::string ColumnSql(const ColumnDef& column)
{
    std::string sql = column.name;
    switch (column.type) {
    case T::Int:
    // SQLite generates key values by itself only for INTEGER PRIMARY KEY, not for INT, so even an
    // identity column needs its value in the insert.
    case T::Identity:
        sql += " INT NOT NULL";
        break;
    case T::Bit:
        sql += " BIT NOT NULL";
        break;
    case T::DateTime:
        sql += " DATETIME NOT NULL";
        break;
    case T::Text:
        // SQL Server CE compared texts without case; so must the keys and unique constraints here.
        sql += " NVARCHAR(" + std::to_string(column.width) + ") NOT NULL COLLATE NOCASE";
        break;
    // No NOT NULL here, so readers of such a column must expect null.
    case T::LongText:
        sql += " NTEXT";
        break;
    }
    if (*column.extra != '\0') {
        sql += ' ';
        sql += column.extra;
    }
    return sql;
}

std::string CreateTableSql(const TableDef& table)
{
    std::string sql = "CREATE TABLE ";
    sql += table.name;
    sql += " (";
    bool first = true;
    for (const ColumnDef& column : table.columns) {
        if (!first) {
            sql += ", ";
        }
        first = false;
        sql += ColumnSql(column);
    }
    sql += ')';
    return sql;
}

// Every index of the file. A new file gets them all with its tables; an open builds what is
// missing; an import rebuilds those of its table.
const IndexDef kIndexes[] = {
    {"PK_SETTING", "SETTING", "CREATE UNIQUE INDEX PK_SETTING on SETTING(NAME_NV ASC)"},
    {"PK_PATIENT", "Patient", "CREATE UNIQUE INDEX PK_PATIENT on Patient (PATIENT_ID ASC)"},
    {"PK_Visit", "Visit", "CREATE UNIQUE INDEX PK_Visit on Visit (VISIT_ID ASC, PATIENT_ID ASC)"},
    {"PK_CHARGEHDR", "CHARGEHDR", "CREATE UNIQUE INDEX PK_CHARGEHDR on CHARGEHDR (CHARGE_KEY, VISIT_ID, PATIENT_ID)"},
    {"IDX_CHARGEDHR_MODID", "CHARGEHDR", "CREATE INDEX IDX_CHARGEDHR_MODID on CHARGEHDR (MOD_ID)"},
    {"IDX_CHARGEDHR_ICDID1", "CHARGEHDR", "CREATE INDEX IDX_CHARGEDHR_ICDID1 on CHARGEHDR (ICD_ID1 ASC)"},
    {"IDX_CHARGEDHR_ICDID2", "CHARGEHDR", "CREATE INDEX IDX_CHARGEDHR_ICDID2 on CHARGEHDR (ICD_ID2 ASC)"},
    {"IDX_CHARGEDHR_ICDID3", "CHARGEHDR", "CREATE INDEX IDX_CHARGEDHR_ICDID3 on CHARGEHDR (ICD_ID3 ASC)"},
    {"IDX_CHARGEDHR_ICDID4", "CHARGEHDR", "CREATE INDEX IDX_CHARGEDHR_ICDID4 on CHARGEHDR (ICD_ID4 ASC)"},
    {"PK_CODE", "CODE", "CREATE UNIQUE INDEX PK_CODE on CODE(ID ASC)"},
    {"IX_CODE_TYPE", "CODE", "CREATE INDEX IX_CODE_TYPE ON CODE(TYPE ASC)"},
    {"IX_CODE_ID_TYPE", "CODE", "CREATE INDEX IX_CODE_ID_TYPE ON CODE(ID, TYPE ASC)"},
    {"IX_CODE_STRING1", "CODE", "CREATE INDEX IX_CODE_STRING1 ON CODE(STRING1 ASC)"},
    {"IX_CODE_STRING1_STRING2", "CODE", "CREATE INDEX IX_CODE_STRING1_STRING2 ON CODE(STRING1, STRING2 ASC)"},
    {"UL_CODE", "CODE", "CREATE INDEX UL_CODE on CODE(LASTMODIFIED, VOLATILE)"},
    {"PK_ICD_FAVORITE", "ICD_FAVORITE", "CREATE UNIQUE INDEX PK_ICD_FAVORITE on ICD_FAVORITE(ID ASC)"},
    {"IX_ICD_FAVORITE_STRING1", "ICD_FAVORITE", "CREATE INDEX IX_ICD_FAVORITE_STRING1 ON ICD_FAVORITE(STRING1 ASC)"},
    {"IX_ICD_FAVORITE_STRING1_STRING2", "ICD_FAVORITE",
     "CREATE INDEX IX_ICD_FAVORITE_STRING1_STRING2 ON ICD_FAVORITE(STRING1, STRING2 ASC)"},
    {"PK_CPT_FAVORITE", "CPT_FAVORITE", "CREATE UNIQUE INDEX PK_CPT_FAVORITE on CPT_FAVORITE(ID ASC)"},
    {"IX_CPT_FAVORITE_STRING1", "CPT_FAVORITE", "CREATE INDEX IX_CPT_FAVORITE_STRING1 ON CPT_FAVORITE(STRING1 ASC)"},
    {"IX_CPT_FAVORITE_STRING1_STRING2", "CPT_FAVORITE",
     "CREATE INDEX IX_CPT_FAVORITE_STRING1_STRING2 ON CPT_FAVORITE(STRING1, STRING2 ASC)"},
    {"PK_MODIFIER", "MODIFIER", "CREATE UNIQUE INDEX PK_MODIFIER on MODIFIER(ID ASC)"},
    {"IX_MODIFIER_STRING1", "MODIFIER", "CREATE INDEX IX_MODIFIER_STRING1 ON MODIFIER(STRING1 ASC)"},
    {"IX_MODIFIER_STRING1_STRING2", "MODIFIER",
     "CREATE INDEX IX_MODIFIER_STRING1_STRING2 ON MODIFIER(STRING1, STRING2 ASC)"},
    {"PK_EMCODE", "EMCODE", "CREATE UNIQUE INDEX PK_EMCODE on EMCODE(ID ASC)"},
    {"IX_EMCODE_STRING1", "EMCODE", "CREATE INDEX IX_EMCODE_STRING1 ON EMCODE(STRING1 ASC)"},
    {"IX_EMCODE_STRING1_STRING2", "EMCODE", "CREATE INDEX IX_EMCODE_STRING1_STRING2 ON EMCODE(STRING1, STRING2 ASC)"},
    {"PK_PICKLIST", "PICKLIST", "CREATE UNIQUE INDEX PK_PICKLIST on PICKLIST(CATEGORY_ID, IKEY)"},
    {"PK_ENTITY_REL", "ENTITY_REL", "CREATE UNIQUE INDEX PK_ENTITY_REL on ENTITY_REL(ID ASC)"},
};

// Each table must exist before its indexes can be created, and the counter table before its rows
// are inserted, so the statements have to run in this order.
std::vector<std::string> BuildCreation()
{
    std::vector<std::string> s;
    for (const TableDef* table : kAllTables) {
        s.push_back(CreateTableSql(*table));
        for (const IndexDef& index : kIndexes) {
            if (SameName(index.table, table->name)) {
                s.emplace_back(index.sql);
            }
        }
    }
    s.push_back(std::string("CREATE TABLE ") + kIdentityTable +
                " (TABLE_NAME NVARCHAR(30) NOT NULL COLLATE NOCASE PRIMARY KEY, LAST_ID INT NOT NULL)");
    // These are the four tables with an Identity column; another one would need its row here too.
    // Starting at 0 makes -1 the first value drawn.
    for (const char* table : {"Patient", "Visit", "CHARGEHDR", "ENTITY_REL"}) {
        s.push_back(std::string("INSERT INTO ") + kIdentityTable + " (TABLE_NAME, LAST_ID) VALUES ('" + table +
                    "', 0)");
    }
    return s;
}

} // namespace

// The pointer leads into the table's static column array, so it stays valid; null means there is
// no such column.
const ColumnDef* TableDef::Find(std::string_view column) const
{
    const int index = IndexOf(column);
    return index < 0 ? nullptr : &columns[std::size_t(index)];
}

// The result is also the column's position in a row read with SelectStatement, because both follow
// the array order.
int TableDef::IndexOf(std::string_view column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (SameName(columns[i].name, column)) {
            return int(i);
        }
    }
    return -1;
}

const TableDef& PatientTable()
{
    return kPatient;
}
const TableDef& VisitTable()
{
    return kVisit;
}
const TableDef& ChargeTable()
{
    return kCharge;
}
const TableDef& SettingTable()
{
    return kSetting;
}
const TableDef& PickListTable()
{
    return kPickList;
}
const TableDef& EntityRelTable()
{
    return kEntityRel;
}

// Matches the four special code tables without case, so "emcode" gives EMCODE. CODE itself is not
// in the list and is reached through the fallback.
const TableDef& CodeTable(std::string_view name)
{
    for (const TableDef* table : {&kIcdFavorite, &kCptFavorite, &kModifier, &kEmCode}) {
        if (SameName(table->name, name)) {
            return *table;
        }
    }
    // An unknown name ends here too and gets CODE rather than an error, so a misspelled table name
    // goes unnoticed.
    return kCode;
}

std::span<const TableDef* const> AllTables()
{
    return kAllTables;
}

// The list is built on the first call and kept for the rest of the program, so the returned span
// stays valid.
std::span<const std::string> CreationStatements()
{
    static const std::vector<std::string> statements = BuildCreation();
    return statements;
}

std::span<const IndexDef> AllIndexes()
{
    return kIndexes;
}

// Lists every column, identity and bookkeeping included, so a column default never takes effect
// through this statement and the caller must bind each value. Placeholders use the spelling of the
// column array.
std::string InsertStatement(const TableDef& table)
{
    std::string names;
    std::string values;
    for (const ColumnDef& column : table.columns) {
        if (!names.empty()) {
            names += ',';
            values += ',';
        }
        names += column.name;
        values += ':';
        values += column.name;
    }
    return std::string("INSERT INTO ") + table.name + " (" + names + ") VALUES (" + values + ")";
}

// Splits the columns into key terms for WHERE and the rest for SET. For PICKLIST the condition is
// "CATEGORY_ID=:CATEGORY_ID AND IKEY=:IKEY". Skipped columns keep their stored values; at least
// one column after the key must remain, since SQL does not accept an empty SET.
std::string UpdateStatement(const TableDef& table, std::span<const std::string_view> skip)
{
    std::string sets;
    std::string where;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        const std::string term = std::string(column.name) + "=:" + column.name;
        // Key columns are handled before the skip list is consulted, so naming one in skip cannot
        // widen the condition.
        if (int(i) < table.keyCount) {
            where += where.empty() ? "" : " AND ";
            where += term;
            continue;
        }
        bool skipped = false;
        for (std::string_view name : skip) {
            skipped = skipped || SameName(name, column.name);
        }
        if (!skipped) {
            sets += sets.empty() ? "" : ",";
            sets += term;
        }
    }
    return std::string("UPDATE ") + table.name + " SET " + sets + " WHERE " + where;
}

// Naming the columns instead of using * keeps value positions tied to the array, even if the
// file's table has its columns in another order. Without ORDER BY, callers cannot rely on row
// order.
std::string SelectStatement(const TableDef& table)
{
    std::string names;
    for (const ColumnDef& column : table.columns) {
        names += names.empty() ? "" : ",";
        names += column.name;
    }
    return "SELECT " + names + " FROM " + table.name;
}

} // namespace pellix::db
