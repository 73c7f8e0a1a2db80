#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads the standard output of the import's client (each statement echoed, then its warnings) as it
// comes, and keeps what says that the server cut or changed a value to make it fit its column: how many
// and the first few columns. INSERT IGNORE turns such errors into warnings; a duplicate key is what
// IGNORE is there for and says nothing. Only the start of each line is kept: a statement echoed can be
// as long as the largest row.
class ImportWarnings {
public:
    static constexpr int NAMED_COLUMNS = 5;
    // Longer than any warning line.
    static constexpr qsizetype KEPT_LINE_BYTES = 4096;

    void read(const QByteArray& output);
    // Once the client has ended: its last statement's warnings count too.
    void finish();

    int changedValues() const;
    // "table.column", or the column alone after a statement that names no table; at most NAMED_COLUMNS.
    QStringList columns() const;
    // More columns had values changed than columns() names.
    bool moreColumns() const;

private:
    // The changes one statement made, kept until its end: a row that hit a duplicate key was not written.
    struct Changes {
        int count = 0;
        QStringList columns;
        bool moreColumns = false;
        bool duplicateKey = false;

        void addColumn(const QString& column);
    };

    void readLine(const QByteArray& line);
    void readWarning(const QByteArray& line);
    void endStatement();

    QByteArray m_line;
    bool m_inEcho = false;
    bool m_echoStarts = false;
    QString m_table;
    Changes m_statement;
    Changes m_kept;
};
