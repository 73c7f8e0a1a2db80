#include "appsettings.h"
#include "constants.h"
#include "inifile.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "settingsstore.h"
#ifdef Q_OS_LINUX
#include "boundfile.h"
#include "smalldisk.h"
#endif
#include "temporarysettings.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#include "unprivileged.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cryptopp/cryptlib.h>

#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// A complete store, as the settings dialog would have saved it.
const QList<std::pair<QString, QString>> completeValues = {
    {KEY_VENDOR, "MySQL"},
    {KEY_SERVER, "127.0.0.1"},
    {KEY_PORT, "3316"},
    {KEY_USER, "root"},
    {KEY_PASSWORD, "mot de passe"},
    {KEY_DATABASES, "veldin,bd_2019_2020"},
    {KEY_DESTINATION, "/srv/Sauvegardes"},
    {KEY_PREFIXE, "BACK_"},
};

QVariantList singleton() {
    return {AppSettings::getServer(), AppSettings::getPort(),      AppSettings::getPassword(),
            AppSettings::getVendor(), AppSettings::getDatabases(), AppSettings::getDestination(),
            AppSettings::getPrefixe()};
}

#ifdef Q_OS_UNIX
// The permission bits of a file's mode, as chmod takes them.
int fileMode(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
#endif

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A value as the file on the disk holds it: read from a copy, since Qt's memory of a file, shared by every
// settings object on it, may hold values the file did not get.
QVariant valueOnDisk(const QString& path, const QString& key) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("copie.ini");
    if (!QFile::copy(path, copy))
        return QVariant();
    return QSettings(copy, QSettings::IniFormat).value(key);
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noStore();
    void incompleteStoreRefusedAndUntouched_data();
    void incompleteStoreRefusedAndUntouched();
    void olderFormatConvertedOnceAndLoaded();
    void olderFormatWithoutPrefixeConvertedByWriter();
#ifdef Q_OS_UNIX
    void storeKeepsItsMode_data();
    void storeKeepsItsMode();
#endif
    void encryptedValuesWithoutMarkerNotEncryptedTwice_data();
    void encryptedValuesWithoutMarkerNotEncryptedTwice();
    void valueThatDoesNotDecrypt_data();
    void valueThatDoesNotDecrypt();
    void loadingRules_data();
    void loadingRules();
    void isConfigured_data();
    void isConfigured();
    void settingsFileOpenedAsItStands();
    void storedValueAndVendorEncoding();
    void fileCompleteByStructure_data();
    void fileCompleteByStructure();
    void anotherProgramsChangeKept_data();
    void anotherProgramsChangeKept();
#ifdef Q_OS_UNIX
    void readOnlyStoreRefused_data();
    void readOnlyStoreRefused();
    void conversionNotWrittenKeepsStore();
#endif
#ifdef Q_OS_LINUX
    void refusedValuesNotWrittenLater_data();
    void refusedValuesNotWrittenLater();
    void nearlyFullDisk_data();
    void nearlyFullDisk();
    void storeKeptAsItIs_data();
    void storeKeptAsItIs();
#endif

private:
    void resetSingleton();
    void writeRaw(const QString& ini);
    // Writes the current format, or the values encrypted but with the given version text.
    void writeEncrypted(const QList<std::pair<QString, QString>>& values, const QVariant& version = 1);
    QString storedPlain(const QString& key);

    std::unique_ptr<TemporarySettings> m_store;
    QVariantList m_before;
};

void TestSettingsStore::init() {
    m_store = std::make_unique<TemporarySettings>();
    resetSingleton();
}

void TestSettingsStore::resetSingleton() {
    AppSettings::setServer("avant");
    AppSettings::setPort(1);
    AppSettings::setPassword("avant");
    AppSettings::setVendor(1);
    AppSettings::setDatabases({"avant"});
    AppSettings::setDestination("avant");
    AppSettings::setPrefixe("avant");
    m_before = singleton();
}

void TestSettingsStore::cleanup() {
    m_store.reset();
}

void TestSettingsStore::writeRaw(const QString& ini) {
    QVERIFY(QDir().mkpath(QFileInfo(m_store->storePath()).path()));
    QFile file(m_store->storePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
}

void TestSettingsStore::writeEncrypted(const QList<std::pair<QString, QString>>& values,
                                       const QVariant& version) {
    QSettings settings(m_store->storePath(), QSettings::IniFormat);
    for (const auto& [key, plain] : values)
        settings.setValue(key, encryptString(plain, CRYPTO_PASSPHRASE));
    if (version.isValid())
        settings.setValue(KEY_VERSION, version);
}

QString TestSettingsStore::storedPlain(const QString& key) {
    const std::unique_ptr<QSettings> settings(openSettingsFile(m_store->storePath()));
    return decryptString(settings->value(key).toString(), CRYPTO_PASSPHRASE);
}

void TestSettingsStore::noStore() {
    QTest::ignoreMessage(QtDebugMsg, " vendor =  server =  port = 0 user =  password =  databases =  "
                                     "destination =  préfixe =  version = 0");
    QCOMPARE(openSettings(false), nullptr);
    MainWindow window;
    QCOMPARE(singleton(), m_before);
    QVERIFY(!QFile::exists(m_store->storePath()));

    QSettings* settings = openSettings(true);
    QVERIFY(settings);
    QCOMPARE(settings->parent(), nullptr);
    QCOMPARE(settings->fileName(), m_store->storePath());
    delete settings;

    const std::unique_ptr<QSettings> written(openSettingsFile(m_store->storePath()));
    for (const QString& key :
         {KEY_VENDOR, KEY_SERVER, KEY_PORT, KEY_USER, KEY_PASSWORD, KEY_DATABASES, KEY_DESTINATION}) {
        QVERIFY2(written->contains(key), qPrintable(key));
        QCOMPARE(written->value(key).toString(), QString());
    }
    QCOMPARE(storedPlain(KEY_PREFIXE), QString("BACK_"));
    QCOMPARE(written->value(KEY_VERSION).toInt(), 1);
}

void TestSettingsStore::incompleteStoreRefusedAndUntouched_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("older format without prefixe") << KEY_PREFIXE << false;
    QTest::newRow("user never loaded but required") << KEY_USER << true;
    QTest::newRow("no port") << KEY_PORT << true;
    QTest::newRow("no vendor") << KEY_VENDOR << false;
}

void TestSettingsStore::incompleteStoreRefusedAndUntouched() {
    QFETCH(QString, missing);
    QFETCH(bool, encrypted);
    QList<std::pair<QString, QString>> values = completeValues;
    values.removeIf([&](const auto& value) { return value.first == missing; });
    if (encrypted) {
        writeEncrypted(values);
    } else {
        QSettings settings(m_store->storePath(), QSettings::IniFormat);
        for (const auto& [key, plain] : values)
            settings.setValue(key, plain);
    }
    const QByteArray before = readAll(m_store->storePath());

    QCOMPARE(openSettings(false), nullptr);
    MainWindow window;
    QCOMPARE(singleton(), m_before);
    QCOMPARE(readAll(m_store->storePath()), before);
}

void TestSettingsStore::olderFormatConvertedOnceAndLoaded() {
    // As the older program left it, with a hand edit: the unquoted commas read back as a list.
    writeRaw("[General]\n"
             "vendor=PostgreSQL\n"
             "server=\" serveur.école \"\n"
             "port=5432\n"
             "user=postgres\n"
             "password=mot de passe é\n"
             "databases=veldin, bd_2019_2020\n"
             "destination=\" D:/Sauvegardes élèves \"\n"
             "prefixe=SAUVE_\n");
    { MainWindow window; }
    const QVariantList loaded = {
        " serveur.école ",       5432,    "mot de passe é", 1, QStringList{"veldin", "bd_2019_2020"},
        "D:/Sauvegardes élèves", "SAUVE_"};
    QCOMPARE(singleton(), loaded);

    const std::unique_ptr<QSettings> stored(openSettingsFile(m_store->storePath()));
    QCOMPARE(stored->value(KEY_VERSION).toInt(), 1);
    QCOMPARE(stored->value(KEY_USER).toString().size() % 2, 0);
    QCOMPARE(storedPlain(KEY_USER), QString("postgres"));
    QCOMPARE(storedPlain(KEY_DATABASES), QString("veldin,bd_2019_2020"));
    QCOMPARE(storedPlain(KEY_DESTINATION), QString(" D:/Sauvegardes élèves "));

    // The second start finds the current format: nothing is converted or written again.
    const QByteArray converted = readAll(m_store->storePath());
    resetSingleton();
    { MainWindow window; }
    QCOMPARE(singleton(), loaded);
    QCOMPARE(readAll(m_store->storePath()), converted);
}

void TestSettingsStore::olderFormatWithoutPrefixeConvertedByWriter() {
    writeRaw("[General]\nvendor=MySQL\nserver=localhost\nport=3316\nuser=root\npassword=x\n");
    {
        // A writer such as database creation stores only its own key.
        const std::unique_ptr<QSettings> settings(openSettings(true));
        settings->setValue(KEY_DATABASES, encryptString("veldin", CRYPTO_PASSPHRASE));
    }
    QCOMPARE(storedPlain(KEY_SERVER), QString("localhost"));
    QCOMPARE(storedPlain(KEY_DESTINATION), QString());
    QCOMPARE(storedPlain(KEY_PREFIXE), QString("BACK_"));
    QCOMPARE(storedPlain(KEY_DATABASES), QString("veldin"));
}

#ifdef Q_OS_UNIX
void TestSettingsStore::storeKeepsItsMode_data() {
    QTest::addColumn<QString>("before"); // "none", "older" or "current"
    QTest::addColumn<bool>("atStart");   // written by the conversion at start-up, else by a writer
    QTest::addColumn<int>("mode");       // the store's mode before, as chmod takes it
    QTest::addColumn<int>("after");
    // A store the program makes holds the server's password: only its owner may read it.
    QTest::newRow("first write") << "none" << false << 0 << 0600;
    QTest::newRow("older store converted at start-up, closed to others") << "older" << true << 0640 << 0640;
    QTest::newRow("current store rewritten by a writer, readable by all")
        << "current" << false << 0644 << 0644;
}

// A save leaves the store's mode as its owner set it, whoever wrote it last.
void TestSettingsStore::storeKeepsItsMode() {
    QFETCH(QString, before);
    QFETCH(bool, atStart);
    QFETCH(int, mode);
    QFETCH(int, after);
    const QString path = m_store->storePath();
    if (before == "older") {
        QString ini = "[General]\n";
        for (const auto& [key, plain] : completeValues)
            ini += key + "=" + plain + "\n";
        writeRaw(ini);
    } else if (before == "current") {
        writeEncrypted(completeValues);
    }
    if (before != "none")
        QVERIFY(chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);

    const auto save = [](const QString& databases) {
        const std::unique_ptr<QSettings> settings(openSettings(true));
        return changeSettingsNow(
            *settings, [&databases](QSettings& store) { writeStoredValue(store, KEY_DATABASES, databases); });
    };
    if (atStart) {
        MainWindow window;
        QCOMPARE(AppSettings::getPassword(), QString("mot de passe"));
    } else {
        QCOMPARE(save("veldin"), QString());
    }
    QCOMPARE(storedPlain(KEY_DATABASES), atStart ? QString("veldin,bd_2019_2020") : QString("veldin"));
    QCOMPARE(fileMode(path), after);

    // And after the next write.
    QCOMPARE(save("bd_2024_2025"), QString());
    QCOMPARE(storedPlain(KEY_DATABASES), QString("bd_2024_2025"));
    QCOMPARE(fileMode(path), after);
}
#endif

void TestSettingsStore::encryptedValuesWithoutMarkerNotEncryptedTwice_data() {
    QTest::addColumn<QVariant>("version");
    QTest::newRow("no version") << QVariant();
    QTest::newRow("version 0") << QVariant(0);
    QTest::newRow("version not a number") << QVariant("un");
}

void TestSettingsStore::encryptedValuesWithoutMarkerNotEncryptedTwice() {
    QFETCH(QVariant, version);
    writeEncrypted(completeValues, version);
    { MainWindow window; }
    QCOMPARE(AppSettings::getPassword(), QString("mot de passe"));
    QCOMPARE(AppSettings::getDatabases(), QStringList({"veldin", "bd_2019_2020"}));
    for (const auto& [key, plain] : completeValues)
        QCOMPARE(storedPlain(key), plain);
    const std::unique_ptr<QSettings> stored(openSettingsFile(m_store->storePath()));
    QCOMPARE(stored->value(KEY_VERSION).toInt(), 1);
}

void TestSettingsStore::valueThatDoesNotDecrypt_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    const QString sealed = encryptString("BACK_", CRYPTO_PASSPHRASE);
    QTest::newRow("plain text under version 1") << KEY_SERVER << "localhost";
    QTest::newRow("another passphrase") << KEY_PASSWORD << encryptString("mot de passe", "autre");
    // The last key read: nothing read before it may reach the settings either.
    // One bit of the last byte flipped, so the damage never leaves the value as it was.
    const QString lastByte =
        QString("%1").arg(sealed.right(2).toInt(nullptr, 16) ^ 1, 2, 16, QChar('0')).toUpper();
    QTest::newRow("damaged") << KEY_PREFIXE << sealed.left(sealed.size() - 2) + lastByte;
}

void TestSettingsStore::valueThatDoesNotDecrypt() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    writeEncrypted(completeValues);
    {
        QSettings settings(m_store->storePath(), QSettings::IniFormat);
        settings.setValue(key, stored);
    }
    const QByteArray before = readAll(m_store->storePath());

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[loadSettings\\] .*" + key));
    MainWindow window;
    QCOMPARE(singleton(), m_before);
    QCOMPARE(readAll(m_store->storePath()), before);
}

void TestSettingsStore::loadingRules_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("databases: blanks vanish")
        << KEY_DATABASES << " veldin , bd_2019_2020 " << QVariant(QStringList{"veldin", "bd_2019_2020"});
    QTest::newRow("databases: a blank inside a name kept")
        << KEY_DATABASES << "  veldin ,odd-name db , bd_2019_2020"
        << QVariant(QStringList{"veldin", "odd-name db", "bd_2019_2020"});
    QTest::newRow("databases: only spaces, tabs stay")
        << KEY_DATABASES << "veldin,\tbd_2019_2020" << QVariant(QStringList{"veldin", "\tbd_2019_2020"});
    QTest::newRow("databases: adjacent commas")
        << KEY_DATABASES << "veldin,,bd_2019_2020" << QVariant(QStringList{"veldin", "", "bd_2019_2020"});
    QTest::newRow("databases: trailing comma")
        << KEY_DATABASES << "veldin," << QVariant(QStringList{"veldin", ""});
    QTest::newRow("databases: empty") << KEY_DATABASES << "" << QVariant(QStringList{""});
    QTest::newRow("destination trimmed") << KEY_DESTINATION << " \tD:/Sauvegardes élèves \n"
                                         << QVariant("D:/Sauvegardes élèves");
    QTest::newRow("server kept") << KEY_SERVER << " serveur " << QVariant(" serveur ");
    QTest::newRow("prefixe kept") << KEY_PREFIXE << " BACK_ " << QVariant(" BACK_ ");
    QTest::newRow("password kept") << KEY_PASSWORD << " mot de passe é " << QVariant(" mot de passe é ");
    QTest::newRow("vendor PostgreSQL") << KEY_VENDOR << "PostgreSQL" << QVariant(1);
    QTest::newRow("vendor postgresql") << KEY_VENDOR << "postgresql" << QVariant(0);
    QTest::newRow("vendor with a blank") << KEY_VENDOR << "PostgreSQL " << QVariant(0);
    QTest::newRow("vendor MySQL") << KEY_VENDOR << "MySQL" << QVariant(0);
    QTest::newRow("port") << KEY_PORT << "3306" << QVariant(3306);
    QTest::newRow("port at the 32-bit limit") << KEY_PORT << "2147483647" << QVariant(2147483647);
    QTest::newRow("port beyond 32 bits") << KEY_PORT << "2147483648" << QVariant(0);
    QTest::newRow("port not a number") << KEY_PORT << "33O6" << QVariant(0);
}

void TestSettingsStore::loadingRules() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QList<std::pair<QString, QString>> values = completeValues;
    for (auto& value : values) {
        if (value.first == key)
            value.second = text;
    }
    writeEncrypted(values);

    MainWindow window;
    const QMap<QString, std::function<QVariant()>> field = {
        {KEY_SERVER, [] { return QVariant(AppSettings::getServer()); }},
        {KEY_PORT, [] { return QVariant(AppSettings::getPort()); }},
        {KEY_PASSWORD, [] { return QVariant(AppSettings::getPassword()); }},
        {KEY_VENDOR, [] { return QVariant(AppSettings::getVendor()); }},
        {KEY_DATABASES, [] { return QVariant(AppSettings::getDatabases()); }},
        {KEY_DESTINATION, [] { return QVariant(AppSettings::getDestination()); }},
        {KEY_PREFIXE, [] { return QVariant(AppSettings::getPrefixe()); }},
    };
    QCOMPARE(field[key](), expected);
    // Everything else was loaded too.
    QCOMPARE(AppSettings::getServer(), key == KEY_SERVER ? text : QString("127.0.0.1"));
    QCOMPARE(AppSettings::getPrefixe(), key == KEY_PREFIXE ? text : QString("BACK_"));
}

void TestSettingsStore::isConfigured_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("configured");
    QTest::newRow("complete") << "localhost" << 3316 << "x"
                              << "/srv" << true;
    QTest::newRow("blanks count") << " " << 1 << " "
                                  << " " << true;
    QTest::newRow("no server") << "" << 3316 << "x"
                               << "/srv" << false;
    QTest::newRow("port 0") << "localhost" << 0 << "x"
                            << "/srv" << false;
    QTest::newRow("negative port") << "localhost" << -1 << "x"
                                   << "/srv" << false;
    QTest::newRow("no password") << "localhost" << 3316 << ""
                                 << "/srv" << false;
    QTest::newRow("no backup folder") << "localhost" << 3316 << "x"
                                      << "" << false;
}

void TestSettingsStore::isConfigured() {
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(QString, destination);
    QFETCH(bool, configured);
    AppSettings::setServer(server);
    AppSettings::setPort(port);
    AppSettings::setPassword(password);
    AppSettings::setDestination(destination);
    // Vendor, databases and prefixe play no part.
    AppSettings::setDatabases({});
    AppSettings::setPrefixe(QString());
    QCOMPARE(::isConfigured(), configured);
}

void TestSettingsStore::settingsFileOpenedAsItStands() {
    const QString path = m_store->folder() + "/config_veldin.ini";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[database]\nserver=localhost\n");
    }
    const std::unique_ptr<QSettings> settings(openSettingsFile(path));
    QCOMPARE(settings->parent(), nullptr);
    QCOMPARE(settings->format(), QSettings::IniFormat);
    QCOMPARE(settings->value("database/server").toString(), QString("localhost"));
    QVERIFY(!settings->contains(KEY_VERSION));
}

// What the dialog writes is what the window reads: an encrypted text, and the vendor by its name.
void TestSettingsStore::storedValueAndVendorEncoding() {
    {
        const std::unique_ptr<QSettings> store(openSettings(true));
        writeStoredValue(*store, KEY_PASSWORD, "mot de passe é\"$;&");
        writeStoredValue(*store, KEY_VENDOR, vendorName(VENDOR_POSTGRESQL));
    }
    QVERIFY(!readAll(m_store->storePath()).contains("mot de passe"));
    const std::unique_ptr<QSettings> store(openSettings(true));
    QCOMPARE(readStoredValue(*store, KEY_PASSWORD), QString("mot de passe é\"$;&"));
    QCOMPARE(readStoredValue(*store, KEY_VENDOR), QString("PostgreSQL"));
    QCOMPARE(vendorNumber(readStoredValue(*store, KEY_VENDOR)), VENDOR_POSTGRESQL);
    QCOMPARE(vendorName(VENDOR_MYSQL), QString("MySQL"));
    QCOMPARE(vendorNumber("MySQL"), VENDOR_MYSQL);
    store->setValue(KEY_SERVER, "not encrypted");
    QVERIFY_THROWS_EXCEPTION(CryptoPP::Exception, readStoredValue(*store, KEY_SERVER));
}

void TestSettingsStore::fileCompleteByStructure_data() {
    QTest::addColumn<int>("cut");     // bytes taken off the end of what Qt wrote
    QTest::addColumn<int>("missing"); // keys counted beyond those Qt wrote
    QTest::addColumn<bool>("crlf");   // line ends as Qt writes them on Windows
    QTest::addColumn<bool>("complete");
    QTest::newRow("whole") << 0 << 0 << false << true;
    QTest::newRow("whole, CRLF") << 0 << 0 << true << true;
    QTest::newRow("a key missing") << 0 << 1 << false << false;
    QTest::newRow("last line end missing") << 1 << 0 << false << false;
    QTest::newRow("last line cut short") << 5 << 0 << false << false;
    QTest::newRow("last line cut short, CRLF") << 5 << 0 << true << false;
}

// Keys that Qt writes escaped (blanks, accents, groups of their own) count as any other.
void TestSettingsStore::fileCompleteByStructure() {
    QFETCH(int, cut);
    QFETCH(int, missing);
    QFETCH(bool, crlf);
    QFETCH(bool, complete);
    const QString path = m_store->folder() + "/ecrit.ini";
    qsizetype keys = 0;
    {
        QSettings written(path, QSettings::IniFormat);
        written.setValue("mot de passe ecole", "x");
        written.setValue("clé", "valeur");
        written.setValue("groupe à part/nom ecole", "Lycée de la Colline");
        written.setValue(KEY_VERSION, 1);
        written.sync();
        keys = written.allKeys().size();
    }
    QByteArray text = readAll(path);
    QVERIFY(text.contains("mot%20de%20passe%20ecole=x\n"));
    if (crlf)
        text.replace("\n", "\r\n");
    text.chop(cut);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QCOMPARE(iniFileComplete(path, keys + missing), complete);
}

// A store of the administrator's own, whose file another program changed since it was read, or with keys
// Qt reads in its own way: the save leaves them as Qt's own save of that file does.
void TestSettingsStore::anotherProgramsChangeKept_data() {
    QTest::addColumn<QByteArray>("byHand");    // lines the administrator wrote in the store
    QTest::addColumn<QByteArray>("meanwhile"); // what another program adds while the store is open
    QTest::newRow("a group added by another program")
        << QByteArray() << QByteArray("[poste]\nnom=secretariat\n");
    QTest::newRow("a key changed by another program")
        << QByteArray("[poste]\nnom=accueil\n") << QByteArray("[poste]\nnom=secretariat\n");
    QTest::newRow("keys Qt reads in its own way")
        << QByteArray("[chemins]\nchemin//double=a\n/a=b\n=x\n") << QByteArray();
}

void TestSettingsStore::anotherProgramsChangeKept() {
    QFETCH(QByteArray, byHand);
    QFETCH(QByteArray, meanwhile);
    writeEncrypted(completeValues);
    {
        QFile file(m_store->storePath());
        QVERIFY(file.open(QIODevice::Append));
        file.write(byHand);
    }
    const std::unique_ptr<QSettings> store(openSettings(true));
    QCOMPARE(store->allKeys().size(), completeValues.size() + 1 + (byHand.isEmpty() ? 0 : byHand.count('=')));
    if (!meanwhile.isEmpty()) {
        // A real other program: another settings object here would share Qt's memory of the file.
        QProcess other;
        other.start("sh", {"-c", "printf '%s' \"$1\" >> \"$2\"", "sh", QString::fromUtf8(meanwhile),
                           m_store->storePath()});
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.exitCode(), 0);
    }
    // What Qt's own save of the file as it now is gives, with the same change, but for the server's
    // value, encrypted anew at each save.
    const QString reference = m_store->folder() + "/reference.ini";
    QVERIFY(QFile::copy(m_store->storePath(), reference));
    const auto change = [](QSettings& settings) {
        settings.setValue("notes", "vues");
        writeStoredValue(settings, KEY_SERVER, "nouveau.example");
    };
    {
        QSettings qtSave(reference, QSettings::IniFormat);
        change(qtSave);
    }
    const auto withoutServer = [](const QByteArray& text) {
        QList<QByteArray> lines = text.split('\n');
        lines.removeIf([](const QByteArray& line) { return line.startsWith("server="); });
        return lines;
    };

    QCOMPARE(changeSettingsNow(*store, change), QString());
    QCOMPARE(withoutServer(readAll(m_store->storePath())), withoutServer(readAll(reference)));
    QCOMPARE(storedPlain(KEY_SERVER), QString("nouveau.example"));
    if (!meanwhile.isEmpty())
        QCOMPARE(store->value("poste/nom").toString(), QString("secretariat"));
    QCOMPARE(storedPlain(KEY_PASSWORD), QString("mot de passe"));
}

#ifdef Q_OS_UNIX
void TestSettingsStore::readOnlyStoreRefused_data() {
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<int>("mode");
    // Root may write any file: the owner's choice stands all the same.
    QTest::newRow("read-only store, saved by root") << false << 0444;
    // Another user's store that this one may read, in a folder where anyone may write.
    QTest::newRow("store of another user, saved by a user") << true << 0644;
}

// A store that may not be written stays as it is, byte for byte, and the save says why.
void TestSettingsStore::readOnlyStoreRefused() {
    QFETCH(bool, unprivileged);
    QFETCH(int, mode);
    writeEncrypted(completeValues);
    const QString path = m_store->storePath();
    QVERIFY(chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    const QByteArray before = readAll(path);
    const auto save = [] {
        const std::unique_ptr<QSettings> store(openSettings(true));
        return changeSettingsNow(
            *store, [](QSettings& settings) { writeStoredValue(settings, KEY_SERVER, "autre"); });
    };
    if (unprivileged) {
        for (const QString& folder : {m_store->folder(), QFileInfo(path).path()})
            QVERIFY(chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        const std::optional<int> refused =
            runUnprivileged([&save] { return save() == "accès refusé" ? 0 : 1; });
        if (!refused)
            QSKIP("Only root may run a part of the test as another user");
        QCOMPARE(*refused, 0);
    } else {
        QCOMPARE(save(), QString("accès refusé"));
    }
    QCOMPARE(readAll(path), before);
    QCOMPARE(fileMode(path), mode);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Xelo.ini"});
}

// A store of the older format that cannot take its conversion (the disk is nearly full) stays as it was;
// the values serve the run that read them, and the next start converts the store.
void TestSettingsStore::conversionNotWrittenKeepsStore() {
    QString ini = "[General]\n";
    for (const auto& [key, plain] : completeValues)
        ini += key + "=" + plain + "\n";
    writeRaw(ini);
    const QByteArray older = readAll(m_store->storePath());
    {
        const FileSizeLimit full{rlim_t(older.size() + 200)};
        MainWindow window;
    }
    QCOMPARE(readAll(m_store->storePath()), older);
    QCOMPARE(AppSettings::getPassword(), QString("mot de passe"));
    QCOMPARE(AppSettings::getDatabases(), QStringList({"veldin", "bd_2019_2020"}));
    QCOMPARE(AppSettings::getDestination(), QString("/srv/Sauvegardes"));

    resetSingleton();
    { MainWindow window; }
    QCOMPARE(AppSettings::getPassword(), QString("mot de passe"));
    QCOMPARE(storedPlain(KEY_PASSWORD), QString("mot de passe"));
}
#endif

#ifdef Q_OS_LINUX
void TestSettingsStore::refusedValuesNotWrittenLater_data() {
    QTest::addColumn<bool>("mounted");
    QTest::newRow("a folder in the file's place") << false;
    // No file may be renamed over a file mounted over (EBUSY). The change holds a key the store did not.
    QTest::newRow("a file mounted over the store") << true;
}

// Values the file refused do not reach it later, once it can be written: Qt keeps them in memory, shared
// by every settings object on the file, for the next write whoever makes it.
void TestSettingsStore::refusedValuesNotWrittenLater() {
    QFETCH(bool, mounted);
    const QString path = m_store->storePath();
    std::optional<BoundFile> bound;
    if (mounted) {
        writeEncrypted(completeValues);
        const QString source = m_store->folder() + "/monte.ini";
        QVERIFY(QFile::copy(path, source));
        bound.emplace(source, path);
        if (!bound->mounted())
            QSKIP("No right to mount a file here");
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    const std::unique_ptr<QSettings> refused(openSettings(true));
    const QString reason = changeSettingsNow(*refused, [](QSettings& settings) {
        writeStoredValue(settings, KEY_SERVER, "refuse.example");
        settings.setValue("cle-refusee", "oui");
    });
    QCOMPARE(reason, mounted ? QString("le fichier est occupé par le système")
                             : QString("c'est un dossier et non un fichier"));
    if (mounted)
        bound.reset();
    else
        QVERIFY(QDir().rmdir(path));

    const std::unique_ptr<QSettings> next(openSettings(true));
    QCOMPARE(
        changeSettingsNow(*next, [](QSettings& settings) { writeStoredValue(settings, KEY_PORT, "3306"); }),
        QString());
    QCOMPARE(storedPlain(KEY_PORT), QString("3306"));
    QCOMPARE(storedPlain(KEY_SERVER), mounted ? QString("127.0.0.1") : QString());
    QVERIFY(!readAll(path).contains("cle-refusee"));
}

void TestSettingsStore::nearlyFullDisk_data() {
    QTest::addColumn<int>("notes"); // the length of a value of the administrator's own
    QTest::addColumn<int>("room");  // bytes left on the disk before the save
    // Room for the new file beside the old one, and no more.
    QTest::newRow("room for one copy") << 0 << 2 * 4096;
    // A store of several pages.
    QTest::newRow("room for one copy and a part") << 10000 << 4 * 4096;
}

// A disk with room for the store once more, but not twice: the save still goes through, whole.
void TestSettingsStore::nearlyFullDisk() {
    QFETCH(int, notes);
    QFETCH(int, room);
    const QString folder = QFileInfo(m_store->storePath()).path();
    QVERIFY(QDir().mkpath(folder));
    const SmallDisk disk(folder, 256 * 1024);
    if (!disk.mounted())
        QSKIP("No right to mount a disk here");
    writeEncrypted(completeValues);
    QSettings(m_store->storePath(), QSettings::IniFormat).setValue("notes", QString(notes, 'n'));
    QVERIFY(disk.fillUpTo(room));

    {
        const std::unique_ptr<QSettings> store(openSettings(true));
        QCOMPARE(changeSettingsNow(
                     *store,
                     [](QSettings& settings) { writeStoredValue(settings, KEY_SERVER, "nouveau.example"); }),
                 QString());
    }
    QCOMPARE(storedPlain(KEY_SERVER), QString("nouveau.example"));
    QCOMPARE(storedPlain(KEY_PREFIXE), QString("BACK_"));
    const QSettings saved(m_store->storePath(), QSettings::IniFormat);
    QCOMPARE(saved.value("notes").toString(), QString(notes, 'n'));
    QVERIFY(iniFileComplete(m_store->storePath(), saved.allKeys().size()));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"remplissage", "Xelo.ini"}));
}

void TestSettingsStore::storeKeptAsItIs_data() {
    QTest::addColumn<bool>("link");    // the store is a link to a file in another folder
    QTest::addColumn<QString>("disk"); // "nearly full": that file on a disk with room for one copy of it,
                                       // not two; "read-only": the link on a disk no one may write
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("owned"); // that file belongs to another user
    QTest::newRow("a link to a file elsewhere") << true << "" << 0600 << false;
    QTest::newRow("a link to a file on a nearly full disk") << true << "nearly full" << 0600 << false;
    // Nothing is written beside the link.
    QTest::newRow("a link on a read-only disk") << true << "read-only" << 0600 << false;
    QTest::newRow("closed to others, on a nearly full disk") << false << "nearly full" << 0640 << false;
    QTest::newRow("another user's, saved by root") << false << "" << 0660 << true;
    QTest::newRow("another user's behind a link, on a nearly full disk")
        << true << "nearly full" << 0640 << true;
}

// A save leaves the file what it was: a link stays a link and the file it points at takes the change,
// which keeps its mode and owner.
void TestSettingsStore::storeKeptAsItIs() {
    QFETCH(bool, link);
    QFETCH(QString, disk);
    QFETCH(int, mode);
    QFETCH(bool, owned);
    const QString storeFolder = QFileInfo(m_store->storePath()).path();
    const QString targetFolder = link ? m_store->folder() + "/partage" : storeFolder;
    const QString target = targetFolder + "/Xelo.ini";
    QVERIFY(QDir().mkpath(targetFolder));
    QVERIFY(QDir().mkpath(storeFolder));
    std::optional<SmallDisk> small;
    if (!disk.isEmpty()) {
        small.emplace(disk == "read-only" ? storeFolder : targetFolder, 256 * 1024);
        if (!small->mounted())
            QSKIP("No right to mount a disk here");
    }
    if (owned && geteuid() != 0)
        QSKIP("Only root may give a file to another user");
    if (link)
        QVERIFY(QFile::link(target, m_store->storePath()));
    writeEncrypted(completeValues);
    QSettings(target, QSettings::IniFormat).setValue("notes", QString(3000, 'n'));
    QVERIFY(chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
    if (owned)
        QVERIFY(chown(QFile::encodeName(target).constData(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP) == 0);
    if (disk == "nearly full")
        QVERIFY(small->fillUpTo(2 * 4096));
    else if (disk == "read-only")
        QVERIFY(small->makeReadOnly());

    {
        const std::unique_ptr<QSettings> store(openSettings(true));
        QCOMPARE(changeSettingsNow(
                     *store,
                     [](QSettings& settings) { writeStoredValue(settings, KEY_SERVER, "nouveau.example"); }),
                 QString());
    }
    QCOMPARE(QFileInfo(m_store->storePath()).isSymLink(), link);
    QCOMPARE(decryptString(valueOnDisk(target, KEY_SERVER).toString(), CRYPTO_PASSPHRASE),
             QString("nouveau.example"));
    QCOMPARE(decryptString(valueOnDisk(target, KEY_PASSWORD).toString(), CRYPTO_PASSPHRASE),
             QString("mot de passe"));
    QCOMPARE(valueOnDisk(target, "notes").toString(), QString(3000, 'n'));
    QCOMPARE(fileMode(target), mode);
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(info.st_uid, owned ? UNPRIVILEGED_USER : geteuid());
    QCOMPARE(info.st_gid, owned ? UNPRIVILEGED_GROUP : getegid());
    const QStringList files = QDir(targetFolder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files,
             disk == "nearly full" ? QStringList({"remplissage", "Xelo.ini"}) : QStringList{"Xelo.ini"});
    if (link)
        QCOMPARE(QDir(storeFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"Xelo.ini"});
}
#endif

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
