/*
 * Holds the single explicit instantiation of the list code for visits.
 */
#include "datamodel/PatientVisitList.h"

template class COwningList<CPatientVisit>;

CPatientVisitList::CPatientVisitList() = default;

CPatientVisitList::~CPatientVisitList() = default;
