#include "suitefixture.h"

#include "constants.h"
#include "platform.h"
#include "testservers.h"

#include <QProcess>
#include <QRandomGenerator>

namespace {

const QStringList tables = {QStringLiteral("personne"), QStringLiteral("photos")};

// People whose names need escaping and UTF-8 to come back intact.
const char* const people[][3] = {
    {"Ndiaye", "Aïssatou", "2010-03-05"},  {"N'Guessan", "Élodie", "2011-11-30"},
    {"Kaboré", "Jean-Noël", "2009-01-17"}, {"Traoré", "Mariam", "2010-07-02"},
    {"Back\\slash", "Zoë", "2012-05-21"},  {"Diallo", "Ousmane", "2008-09-09"},
};

QString sqlText(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QByteArray fillScript(const QString& database, int seed) {
    QString sql = QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8;\n").arg(database);
    sql += QStringLiteral("CREATE TABLE `%1`.personne(mat varchar(30) NOT NULL, nom varchar(60) NOT NULL, "
                          "prenom varchar(60), naissance date, PRIMARY KEY(mat)) ENGINE=InnoDB DEFAULT "
                          "CHARSET=utf8;\n")
               .arg(database);
    sql += QStringLiteral("CREATE TABLE ") +
           QString(PHOTOS_TABLE_DDL).replace("[DATABASE]", "`" + database + "`") + ";\n";

    QRandomGenerator random(seed);
    const int count = int(sizeof(people) / sizeof(people[0]));
    for (int i = 0; i < count * 3; ++i) {
        const auto& person = people[i % count];
        const QString mat = QStringLiteral("E%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        sql += QStringLiteral("INSERT INTO `%1`.personne VALUES(%2, %3, %4, '%5');\n")
                   .arg(database, sqlText(mat), sqlText(QString::fromUtf8(person[0])),
                        sqlText(QString::fromUtf8(person[1])), QLatin1String(person[2]));
        if (i % 2 == 0) {
            // Bytes of every value, as in a real picture.
            QByteArray photo(8192 + i * 96, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
            sql += QStringLiteral("INSERT INTO `%1`.photos VALUES(%2, 0x%3);\n")
                       .arg(database, sqlText(mat), QString::fromLatin1(photo.toHex()));
        }
    }
    return sql.toUtf8();
}

} // namespace

SuiteFixture::SuiteFixture(const QString& common, const QStringList& schoolYears)
    : m_common(common)
    , m_schoolYears(schoolYears) {}

SuiteFixture::~SuiteFixture() {
    drop();
}

QStringList SuiteFixture::databases() const {
    return QStringList{m_common} + m_schoolYears;
}

bool SuiteFixture::create(QString* error) {
    QString sql;
    for (const QString& database : databases())
        sql += QStringLiteral("DROP DATABASE IF EXISTS `%1`;\n").arg(database);
    QByteArray script = sql.toUtf8();
    int seed = 1;
    for (const QString& database : databases())
        script += fillScript(database, seed++);
    QString output;
    return runSql(script, &output, error);
}

void SuiteFixture::drop() {
    QString sql;
    for (const QString& database : databases())
        sql += QStringLiteral("DROP DATABASE IF EXISTS `%1`;\n").arg(database);
    QString output, error;
    runSql(sql.toUtf8(), &output, &error);
}

QMap<QString, QString> SuiteFixture::checksums(QString* error) const {
    QStringList names;
    for (const QString& database : databases()) {
        for (const QString& table : tables)
            names << QStringLiteral("`%1`.`%2`").arg(database, table);
    }
    QString output;
    QMap<QString, QString> result;
    if (!runSql(QStringLiteral("CHECKSUM TABLE %1;").arg(names.join(", ")).toUtf8(), &output, error))
        return result;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        result.insert(fields.value(0), fields.value(1));
    }
    return result;
}

bool SuiteFixture::runSql(const QByteArray& sql, QString* output, QString* error) {
    const TestServer server = TestServers::mariadb();
    QProcess mysql;
    mysql.start(platform::executableName(QStringLiteral("mysql")),
                {QStringLiteral("--no-defaults"), QStringLiteral("--batch"),
                 QStringLiteral("--skip-column-names"), QStringLiteral("--default-character-set=utf8mb4"),
                 QStringLiteral("-h"), server.host, QStringLiteral("-P"), QString::number(server.port),
                 QStringLiteral("-u"), server.user, QStringLiteral("-p") + server.password});
    if (!mysql.waitForStarted()) {
        *error = mysql.errorString();
        return false;
    }
    mysql.write(sql);
    mysql.closeWriteChannel();
    mysql.waitForFinished(-1);
    *output = QString::fromUtf8(mysql.readAllStandardOutput());
    if (mysql.exitStatus() != QProcess::NormalExit || mysql.exitCode() != 0) {
        *error = QString::fromUtf8(mysql.readAllStandardError());
        return false;
    }
    return true;
}
