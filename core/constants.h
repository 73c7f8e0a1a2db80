#pragma once

#include "platform.h"

#include <QDir>
#include <QString>

// Every source file holds its own copy of these, built before main runs.

static const QString KEY_VENDOR = QStringLiteral("vendor");
static const QString KEY_SERVER = QStringLiteral("server");
static const QString KEY_PORT = QStringLiteral("port");
static const QString KEY_USER = QStringLiteral("user");
static const QString KEY_PASSWORD = QStringLiteral("password");
static const QString KEY_DATABASES = QStringLiteral("databases");
static const QString KEY_DESTINATION = QStringLiteral("destination");
static const QString KEY_PREFIXE = QStringLiteral("prefixe");
static const QString KEY_VERSION = QStringLiteral("version");
static const QString DB_ROOT_PASSWORD = QStringLiteral("4817tamrix");
static const QString CLIENT_CONFIG_PATH = platform::clientConfigPath();
static const QString DB_FILE_NAME = QStringLiteral("VELDIN.DB");
static const QString PHOTOS_TABLE_DDL = QStringLiteral(
    "[DATABASE].photos(matricule varchar(30) NOT NULL, photo longblob, PRIMARY KEY(matricule), CONSTRAINT "
    "photos_personne_matricule_fk FOREIGN KEY(matricule) REFERENCES [DATABASE].personne(mat)) ENGINE=InnoDB "
    "DEFAULT CHARSET=utf8");
static const QString ORGANIZATION_NAME = QStringLiteral("TORQUEL Technologies");
static const QString ORGANIZATION_DOMAIN = QStringLiteral("torquel.example");
static const QString APPLICATION_NAME = QStringLiteral("Xelo");
static const QString APPLICATION_VERSION = QStringLiteral("2018.0.13");
static const QString CONFIG_FILE_BASE = QStringLiteral("config_veldin");
static const QString ARCHIVE_PASSWORD = QStringLiteral("Rk4TqW8nVz2LpX6mHc9J");
static const QString CRYPTO_PASSPHRASE = QStringLiteral("Rk4TqW8nVz2LpX6mHc9J");
static const QString SERVICE_NAME = QStringLiteral("MYSQLVELDIN");
static const QString DB_USER_NAME = QStringLiteral("veldinuser");
static const QString MYSQL_DIR_NAME = QStringLiteral("mysql");
static const QString MYSQL_VENDOR = QStringLiteral("MySQL");
static const QString MAIN_DATABASE = QStringLiteral("veldin");
static const QString DEFAULT_SERVER = QStringLiteral("127.0.0.1");
static const QString ROOT_USER = QStringLiteral("root");
static const QString POSTGRES_USER = QStringLiteral("postgres");
static const QString DB_ROOT_PASSWORD_2 = QStringLiteral("4817tamrix");
static const QString BACKUP_PREFIX = QStringLiteral("BACKUP_VELDIN");
static const QString SQL_EXTENSION = QStringLiteral("SQL");
static const QString ARCHIVE_EXTENSION = QStringLiteral("7Z");
static const QString BACKUP_EXTENSION = QStringLiteral("XELO");
static const QString PSQL_PATH =
    QDir::toNativeSeparators(platform::postgresClientPath(QStringLiteral("psql")));
