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

// Empty when the whole script reached the file, else why not. The script goes out in slices so that no
// second whole copy of it is made.
QString writeScript(const QString& path, const QString& script) {
    static constexpr qsizetype slice = 1024 * 1024;
    qsizetype start = 0;
    return writeWholeFile(path, [&script, &start] {
        qsizetype length = qMin(slice, script.size() - start);
        // A character outside the basic plane stays whole.
        if (start + length < script.size() && script.at(start + length - 1).isHighSurrogate())
            ++length;
        const QByteArray piece = QStringView(script).mid(start, length).toUtf8();
        start += length;
        return piece;
    });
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
