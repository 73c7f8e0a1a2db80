#include "settingsstore.h"

#include "appsettings.h"
#include "constants.h"
#include "inifile.h"
#include "logger.h"
#include "passphrasecipher.h"

#include <cryptopp/cryptlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <memory>

namespace {

const QString DEFAULT_PREFIXE = QStringLiteral("BACK_");

// The store holds the server's password: only its owner may read the file, as with the backups.
// Windows keeps it in the user's own profile; there the call only clears the read-only flag.
void restrictToOwner(const QString& path) {
    if (QFileInfo(path).isFile())
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Writes its pending changes when deleted, as any settings object does, then closes the file to others.
class OwnerOnlySettings : public QSettings {
public:
    using QSettings::QSettings;
    ~OwnerOnlySettings() override {
        // A file that exists keeps its mode when rewritten, so it is never readable by others meanwhile.
        restrictToOwner(fileName());
        sync();
        restrictToOwner(fileName());
    }
};

// An unquoted value holding commas, as a hand edit leaves it, reads back as a list; the store means
// the text.
QString storedText(const QSettings& settings, const QString& key, const QString& fallback = QString()) {
    const QVariant value = settings.value(key, fallback);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

enum class RecordForm { NumbersAsIntegers, AllAsTexts };

void logRecord(const QSettings& settings, RecordForm form) {
    static const QList<std::pair<QString, QString>> labels = {
        {KEY_VENDOR, QStringLiteral(" vendor = ")},
        {KEY_SERVER, QStringLiteral(" server = ")},
        {KEY_PORT, QStringLiteral(" port = ")},
        {KEY_USER, QStringLiteral(" user = ")},
        {KEY_PASSWORD, QStringLiteral(" password = ")},
        {KEY_DATABASES, QStringLiteral(" databases = ")},
        {KEY_DESTINATION, QStringLiteral(" destination = ")},
        {KEY_PREFIXE, QStringLiteral(" préfixe = ")},
        {KEY_VERSION, QStringLiteral(" version = ")},
    };
    QString record;
    for (const auto& [key, label] : labels) {
        const bool asInteger =
            form == RecordForm::NumbersAsIntegers && (key == KEY_PORT || key == KEY_VERSION);
        record +=
            label + (asInteger ? QString::number(settings.value(key, 0).toInt()) : storedText(settings, key));
    }
    debugLine(record);
}

bool isComplete(const QSettings& settings) {
    for (const QString& key :
         {KEY_VENDOR, KEY_SERVER, KEY_PORT, KEY_USER, KEY_PASSWORD, KEY_DESTINATION, KEY_PREFIXE}) {
        if (storedText(settings, key).isEmpty())
            return false;
    }
    return true;
}

// A store may hold encrypted values without the marker (written by a writer that stopped short of
// it); encrypting those again would make them unreadable, so a value that already decrypts stays.
QString encrypted(const QString& text) {
    try {
        decryptString(text, CRYPTO_PASSPHRASE);
        return text;
    } catch (const CryptoPP::Exception&) {
        return encryptString(text, CRYPTO_PASSPHRASE);
    }
}

// The values of the store's own file, without those of the fallback files behind it.
QVariantHash ownValues(QSettings& settings) {
    const bool fallbacks = settings.fallbacksEnabled();
    settings.setFallbacksEnabled(false);
    QVariantHash values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    settings.setFallbacksEnabled(fallbacks);
    return values;
}

void convertOlderFormat(QSettings& settings) {
    for (const QString& key :
         {KEY_VENDOR, KEY_SERVER, KEY_PORT, KEY_USER, KEY_PASSWORD, KEY_DATABASES, KEY_DESTINATION})
        settings.setValue(key, encrypted(storedText(settings, key)));
    settings.setValue(KEY_PREFIXE, encrypted(storedText(settings, KEY_PREFIXE, DEFAULT_PREFIXE)));
    settings.setValue(KEY_VERSION, 1);
}

// Writes the store's values with the changes into a scratch file beside it, closed to others like the
// store, and checks that all of it reached the disk; the scratch file goes.
bool trialWriteSucceeds(QSettings& settings, const std::function<void(QSettings&)>& changes) {
    const QString path = settings.fileName() + QStringLiteral(".trial-") +
                         QString::number(QRandomGenerator::global()->generate64(), 36);
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile placeholder(path);
        if (!placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
    }
    restrictToOwner(path);
    bool written = false;
    {
        QSettings trial(path, QSettings::IniFormat);
        const QVariantHash values = ownValues(settings);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            trial.setValue(it.key(), it.value());
        changes(trial);
        trial.sync();
        written = trial.status() == QSettings::NoError && iniFileComplete(path, trial.allKeys());
    }
    QFile::remove(path);
    return written;
}

} // namespace

bool isConfigured() {
    return !AppSettings::getServer().isEmpty() && AppSettings::getPort() > 0 &&
           !AppSettings::getPassword().isEmpty() && !AppSettings::getDestination().isEmpty();
}

QSettings* openSettings(bool acceptIncomplete) {
    auto settings = std::make_unique<OwnerOnlySettings>(QSettings::IniFormat, QSettings::UserScope,
                                                        ORGANIZATION_NAME, APPLICATION_NAME);
    if (!acceptIncomplete && !isComplete(*settings)) {
        logRecord(*settings, RecordForm::NumbersAsIntegers);
        return nullptr;
    }
    logRecord(*settings, RecordForm::AllAsTexts);
    if (settings->value(KEY_VERSION, 0).toInt() <= 0)
        convertOlderFormat(*settings);
    logRecord(*settings, RecordForm::AllAsTexts);
    return settings.release();
}

bool changeSettingsNow(QSettings& settings, const std::function<void(QSettings&)>& changes) {
    // A trial on a scratch copy first: a store cut short by a full disk would otherwise replace a good one
    // (iniFileComplete).
    if (!trialWriteSucceeds(settings, changes))
        return false;
    const QVariantHash before = ownValues(settings);
    changes(settings);
    restrictToOwner(settings.fileName());
    settings.sync();
    restrictToOwner(settings.fileName());
    if (settings.status() == QSettings::NoError)
        return true;
    // Qt keeps values it could not write in memory, shared by every settings object on the file, and
    // writes them with the next write of the file, whoever makes it.
    const QStringList refused = ownValues(settings).keys();
    for (const QString& key : refused) {
        if (!before.contains(key))
            settings.remove(key);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        settings.setValue(it.key(), it.value());
    return false;
}

QSettings* openSettingsFile(const QString& path) {
    return new QSettings(path, QSettings::IniFormat);
}

void writeStoredValue(QSettings& settings, const QString& key, const QString& value) {
    settings.setValue(key, encryptString(value, CRYPTO_PASSPHRASE));
}

QString readStoredValue(const QSettings& settings, const QString& key) {
    return decryptString(settings.value(key).toString(), CRYPTO_PASSPHRASE);
}

QString vendorName(int vendor) {
    return vendor != VENDOR_MYSQL ? QStringLiteral("PostgreSQL") : MYSQL_VENDOR;
}

int vendorNumber(const QString& name) {
    return name == QLatin1String("PostgreSQL") ? VENDOR_POSTGRESQL : VENDOR_MYSQL;
}
