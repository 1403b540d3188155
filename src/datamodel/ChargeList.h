#pragma once

#include "datamodel/OwningList.h"

class CCharge;

// The charges of a visit, in order, owned by the list, with a current charge (null at start).
class CChargeList : public COwningList<CCharge>
{
public:
    CChargeList();
    ~CChargeList() override;
};

extern template class COwningList<CCharge>;
