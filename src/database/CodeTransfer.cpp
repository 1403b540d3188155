/*
 * Copies a row's first six columns by position into a code, so the select must keep
 * kCodeColumnList's order.
 */
#include "database/CodeTransfer.h"

#include "database/RowTransfer.h"
#include "datamodel/Code.h"

namespace pellix::db {

void ReadCode(const CRowReader& row, CCode& code)
{
    code.SetCodeId(row.Int(0));
    code.SetPrevious(row.Int(1));
    code.SetNext(row.Int(2));
    code.SetType(row.Int(3));
    code.SetString1(row.Text(4));
    code.SetString2(row.Text(5));
}

} // namespace pellix::db
