#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;

// Rides on a client's process: drops its standard output as it comes (what a step's own slot did not
// read) and keeps the end of its standard error, so that a client printing hundreds of megabytes costs
// no memory and its last words are still there for a box.
class ClientOutput : public QObject {
    Q_OBJECT

public:
    // The last bytes of standard error kept: enough for any box.
    static constexpr qsizetype KEPT_ERROR_BYTES = 64 * 1024;

    // Attach once the step's own slots are connected: they read first.
    static void attach(QProcess& process);
    // At most this much of a client's words goes in a box, so that it fits on the screen.
    static constexpr int BOX_LINES = 20;
    static constexpr qsizetype BOX_CHARACTERS = 2000;

    // What the process wrote on its standard error so far, decoded and trimmed; empty when nothing.
    static QString errorText(const QProcess& process);
    // The end of a client's words that a box shows: the last BOX_LINES lines, whole lines within
    // BOX_CHARACTERS (the end of a single longer line otherwise), with "…" first when anything was cut.
    static QString lastWords(const QString& words);

private:
    explicit ClientOutput(QProcess& process);
    void dropOutput();
    void keepError();

    QProcess& m_process;
    QByteArray m_error;
};
