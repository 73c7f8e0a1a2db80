#include "importscript.h"

#include "filewrite.h"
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

// Empty when the whole script reached the file, else why not. Unbuffered, a write cut short by a full
// disk keeps its reason; the script goes out in slices so that no second whole copy of it is made.
QString writeScript(const QString& path, const QString& script) {
    QFile output(path);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return output.errorString();
    constexpr qsizetype slice = 1024 * 1024;
    for (qsizetype start = 0; start < script.size();) {
        qsizetype length = qMin(slice, script.size() - start);
        // A character outside the basic plane stays whole.
        if (start + length < script.size() && script.at(start + length - 1).isHighSurrogate())
            ++length;
        if (!writeWhole(output, QStringView(script).mid(start, length).toUtf8())) {
            const QString reason = writeFailureReason(output);
            output.remove();
            return reason;
        }
        start += length;
    }
    return QString();
}

} // namespace

ImportScriptResult writeImportScript(const QString& decryptedPath, const QStringList& tables,
                                     const QString& scriptPath, QString* writeError) {
    const std::optional<QString> script = readFiltered(decryptedPath, tables);
    if (!script)
        return ImportScriptResult::NotRead;
    if (script->trimmed().isEmpty())
        return ImportScriptResult::NothingSelected;
    const QString error = writeScript(scriptPath, *script);
    if (!error.isEmpty()) {
        if (writeError)
            *writeError = error;
        return ImportScriptResult::NotWritten;
    }
    return ImportScriptResult::Written;
}
