#pragma once

// Makes the data-manager factory hand out CSqlCeDataManager objects on the program's database file.
// Called once at start-up, before any data set asks for a manager.
void RegisterSqlCeDataManagerCreator();
