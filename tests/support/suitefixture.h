#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A small copy of the suite on the MariaDB test server: the common database and school-year
// databases, each with a `personne` table (key `mat`) and a `photos` table holding rows.
// Tests choose the names so that two test programs never share a database.
class SuiteFixture {
public:
    SuiteFixture(const QString& common, const QStringList& schoolYears);
    // Drops the databases.
    ~SuiteFixture();

    // Drops what an earlier run may have left, then creates and fills the databases.
    bool create(QString* error);
    void drop();
    // The common database first, then the school years.
    QStringList databases() const;

    // "database.table" -> CHECKSUM TABLE value, for every table of the fixture.
    QMap<QString, QString> checksums(QString* error) const;

    // Feeds SQL to the mysql client connected to the test server; its tab-separated output.
    static bool runSql(const QByteArray& sql, QString* output, QString* error);

private:
    QString m_common;
    QStringList m_schoolYears;
};
