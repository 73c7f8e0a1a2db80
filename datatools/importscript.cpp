#include "importscript.h"

#include "insertfilter.h"

#include <QFile>
#include <QTextStream>

#include <optional>

namespace {

// The filtered script; the whole deciphered one is gone when this returns.
std::optional<QString> readFiltered(const QString& path, const QStringList& tables) {
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    QTextStream in(&input);
    in.setEncoding(QStringConverter::Utf8);
    return filterInsertStatements(in.readAll(), tables);
}

bool writeScript(const QString& path, const QString& script) {
    QFile output(path);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&output);
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(false);
    out << script;
    out.flush();
    return out.status() == QTextStream::Ok;
}

} // namespace

ImportScriptResult writeImportScript(const QString& decryptedPath, const QStringList& tables,
                                     const QString& scriptPath) {
    const std::optional<QString> script = readFiltered(decryptedPath, tables);
    if (!script)
        return ImportScriptResult::NotRead;
    if (script->trimmed().isEmpty())
        return ImportScriptResult::NothingSelected;
    if (!writeScript(scriptPath, *script))
        return ImportScriptResult::NotWritten;
    return ImportScriptResult::Written;
}
