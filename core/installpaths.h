#pragma once

#include <QString>

// Where the maker's programs are installed; every call reads the environment afresh.

// The 32-bit program-files folder.
QString programFilesPath();
QString makerFolderPath();
// Holds the MySQL tree that the server installation copies.
QString productFolderPath();
// A sibling of the product folder, not inside it.
QString mysqlServerPath();
QString mysqlDataPath();
// 7za beside the application, else the one on the search path.
QString sevenZipExecutablePath();
