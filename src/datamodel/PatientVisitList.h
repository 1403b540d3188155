#pragma once

#include "datamodel/OwningList.h"
#include "datamodel/PatientVisit.h"

// The visits of a patient, in order, owned by the list, with a current visit (null at start).
class CPatientVisitList : public COwningList<CPatientVisit>
{
public:
    CPatientVisitList();
    ~CPatientVisitList() override;
};

extern template class COwningList<CPatientVisit>;
