/*
 * Emits the one COwningList<CCharge> instantiation, where CCharge is complete.
 */
#include "datamodel/ChargeList.h"

#include "datamodel/Charge.h"

template class COwningList<CCharge>;

CChargeList::CChargeList() = default;

CChargeList::~CChargeList() = default;
