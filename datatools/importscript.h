#pragma once

#include <QString>
#include <QStringList>

// How preparing the script of a base-data import ended.
enum class ImportScriptResult {
    Written,
    // The patch does not decipher: damaged, under another key or no patch at all.
    NotDeciphered,
    NotRead,
    // Nothing but blanks is left once the statements of other tables are dropped.
    NothingSelected,
    NotWritten,
};

// Deciphers the patch into decryptedPath, keeps the statements the import runs for the given tables
// (filterInsertStatements) and writes them to scriptPath as UTF-8 without a byte-order mark.
ImportScriptResult writeImportScript(const QString& patchPath, const QStringList& tables,
                                     const QString& decryptedPath, const QString& scriptPath);
