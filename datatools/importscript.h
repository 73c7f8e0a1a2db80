#pragma once

#include <QString>
#include <QStringList>

// How preparing the script of a base-data import ended.
enum class ImportScriptResult {
    Written,
    NotRead,
    // Nothing but blanks is left once the statements of other tables are dropped.
    NothingSelected,
    NotWritten,
};

// Keeps the statements of the deciphered patch that the import runs for the given tables
// (filterInsertStatements) and writes them to scriptPath as UTF-8 without a byte-order mark. A script
// that could not be written is not left part-written, and writeError, when given, says why.
ImportScriptResult writeImportScript(const QString& decryptedPath, const QStringList& tables,
                                     const QString& scriptPath, QString* writeError = nullptr);
