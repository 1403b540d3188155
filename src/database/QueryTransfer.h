#pragma once

#include "database/RowTransfer.h"

class CCode;
class CEntityRel;

// The transfers between the code-table rows and CCode, and between ENTITY_REL rows and CEntityRel.
namespace pellix::db {

// ID, PREVIOUSRECORD, NEXTRECORD, TYPE, STRING1, STRING2 (cut to 100 and 255) and the bookkeeping columns.
void WriteCode(CRowWriter& row, const CCode& code);

// Every column; ID only where the statement names it (the key of an update, the identity of an insert).
void WriteEntityRel(CRowWriter& row, const CEntityRel& relation);
// ID, EntityType, RelationType, EntityKey1, EntityKey2, Int1, Int2, String1, String2 by position; the
// bookkeeping columns are not read.
void ReadEntityRel(const CRowReader& row, CEntityRel& relation);

} // namespace pellix::db
