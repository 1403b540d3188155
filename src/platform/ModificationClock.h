#pragma once

#include "platform/OleDateTime.h"

// The time stamped on a record when it changes (its LASTMODIFIED). The upload takes the records
// changed after the last synchronisation by comparing local clock times; after a clock put back
// (the autumn hour, a correction) a change would be stamped before that synchronisation and never
// sent. Stamps therefore never fall at or before the latest synchronisation the program knows of.
// Safe to call from any thread.
namespace pellix {

// Local time, or one second after the latest synchronisation when the clock is behind it.
COleDateTime ModificationTime();
// Every later stamp falls after `lastSync` (a time that is not valid changes nothing).
void KeepModificationsAfter(const COleDateTime& lastSync);
// Forgets every synchronisation passed to KeepModificationsAfter (tests start each case afresh).
void ResetModificationFloorForTesting();

} // namespace pellix
