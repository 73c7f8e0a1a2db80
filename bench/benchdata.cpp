/*
 * Prepares the MariaDB test server for the benchmarks and reads the process's own memory figures.
 * useBenchServer writes the connection, the two database names, the temporary folder as
 * destination and an empty prefix into AppSettings. fillBenchDatabases drops and recreates both
 * databases with a person table and a photo table, then fills only the school year, all in one SQL
 * run. statusKiB reads /proc/self/status again on each call, so every reading is current.
 */
#include "benchdata.h"

#include "appsettings.h"
#include "constants.h"
#include "suitefixture.h"
#include "testservers.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>

// Vendor 0 is paired with the MariaDB test server here, the same pairing basedata_bench.cpp sets
// by hand.
void useBenchServer(const QString& common, const QString& schoolYear) {
    const TestServer server = TestServers::mariadb();
    AppSettings::setVendor(0);
    AppSettings::setServer(server.host);
    AppSettings::setPort(server.port);
    AppSettings::setPassword(server.password);
    AppSettings::setDatabases({common, schoolYear});
    AppSettings::setDestination(QDir::tempPath());
    AppSettings::setPrefixe(QString());
}

bool fillBenchDatabases(const QString& common, const QString& schoolYear, int megabytes) {
    // Photos: 24 KiB of random bytes each, about 70 % of the size; people: text rows, the rest.
    const int photos = megabytes * 1024 * 7 / 10 / 24;
    // For 250 MB the text side gives 262144000 * 3 / 10 / 120 = 655360 people; there are never
    // fewer people than photos.
    const int people = std::max(photos, megabytes * 1024 * 1024 * 3 / 10 / 120);
    QStringList chunks;
    // Twenty-four calls of 1 KiB, joined and concatenated into the photo column, make the 24 KiB
    // of each photo.
    for (int i = 0; i < 24; ++i)
        chunks << QStringLiteral("RANDOM_BYTES(1024)");
    const QString db = schoolYear;
    QString sql =
        QStringLiteral("DROP DATABASE IF EXISTS `%1`; DROP DATABASE IF EXISTS `%2`;\n").arg(common, db);
    for (const QString& name : {common, db}) {
        sql += QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8; USE `%1`;\n"
                              "CREATE TABLE personne(mat varchar(30) NOT NULL, nom varchar(60), prenom "
                              "varchar(60), adresse varchar(120), PRIMARY KEY(mat)) ENGINE=InnoDB DEFAULT "
                              "CHARSET=utf8;\n"
                              "CREATE TABLE ")
                   .arg(name) +
               QString(PHOTOS_TABLE_DDL).replace(QStringLiteral("[DATABASE]"), name) + QStringLiteral(";\n");
    }
    sql += QStringLiteral("USE `%1`;\n"
                          "INSERT INTO personne SELECT CONCAT('E', seq), CONCAT('Nom ', MD5(seq)), "
                          "CONCAT('Prénom ', seq), CONCAT(seq, ' rue de l''École, ', MD5(seq + 1)) "
                          "FROM seq_1_to_%2;\n"
                          "INSERT INTO photos SELECT CONCAT('E', seq), CONCAT(%3) FROM seq_1_to_%4;\n")
               .arg(db)
               .arg(people)
               .arg(chunks.join(QStringLiteral(", ")))
               .arg(photos);
    QString output, error;
    if (!SuiteFixture::runSql(sql.toUtf8(), &output, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

qint64 statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   12345 kB" loses the field name, is trimmed and split at spaces, and
    // its first word gives 12345; a missing field gives -1.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
