#pragma once

class CCode;

namespace pellix::db {

class CRowReader;

// The six code columns every code load selects, in the order ReadCode takes them.
inline constexpr char kCodeColumnList[] = "ID,PREVIOUSRECORD,NEXTRECORD,TYPE,STRING1,STRING2";

// ID, PREVIOUSRECORD, NEXTRECORD, TYPE, STRING1, STRING2 from the row's first six columns, through the
// code's setters; the caller brackets it with StateLoading and StateLoaded.
void ReadCode(const CRowReader& row, CCode& code);

} // namespace pellix::db
