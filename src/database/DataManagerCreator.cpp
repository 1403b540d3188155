#include "database/DataManagerCreator.h"

#include "database/SqlCeDataManager.h"
#include "datamodel/DataManagerFactory.h"

void RegisterSqlCeDataManagerCreator()
{
    // Every kind gets a manager of its own, each with its own connection to the one file.
    SetDataManagerCreator([](int, bool& started) -> CDataManager* {
        int opened = 0;
        auto* manager = new CSqlCeDataManager(&opened);
        started = opened != 0;
        return manager;
    });
}
