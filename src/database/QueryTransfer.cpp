/*
 * Copies codes and entity relations into the named parameters of a statement, and reads an entity
 * relation back from a result row. Both write functions hand the shared columns to
 * WriteCommonColumns first, and the row writer passes over columns the statement does not name.
 * Reading goes by position instead.
 */
#include "database/QueryTransfer.h"

#include "datamodel/Code.h"
#include "datamodel/EntityRel.h"

namespace pellix::db {

void WriteCode(CRowWriter& row, const CCode& code)
{
    WriteCommonColumns(row, code);
    row.Int("ID", code.GetCodeId());
    row.Int("PREVIOUSRECORD", code.GetPrevious());
    row.Int("NEXTRECORD", code.GetNext());
    row.Int("TYPE", code.GetType());
    row.Text("STRING1", code.GetString1());
    row.Text("STRING2", code.GetString2());
}

void WriteEntityRel(CRowWriter& row, const CEntityRel& relation)
{
    WriteCommonColumns(row, relation);
    row.Int("ID", relation.GetRelationId());
    row.Int("EntityType", relation.GetEntityType());
    row.Int("RelationType", relation.GetRelationType());
    row.Int("EntityKey1", relation.GetKey1());
    row.Int("EntityKey2", relation.GetKey2());
    row.Int("Int1", relation.GetInt1());
    row.Int("Int2", relation.GetInt2());
    row.Text("String1", relation.GetString1());
    row.Text("String2", relation.GetString2());
}

void ReadEntityRel(const CRowReader& row, CEntityRel& relation)
{
    // Position 0 is the first selected column, so a reordered select list must be matched here.
    relation.SetRelationId(row.Int(0));
    relation.SetEntityType(row.Int(1));
    relation.SetRelationType(row.Int(2));
    relation.SetKey1(row.Int(3));
    relation.SetKey2(row.Int(4));
    relation.SetInt1(row.Int(5));
    relation.SetInt2(row.Int(6));
    relation.SetString1(row.Text(7));
    relation.SetString2(row.Text(8));
}

} // namespace pellix::db
