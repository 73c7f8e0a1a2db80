#include "settingsstore.h"

#include "appsettings.h"
#include "constants.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "settingsfilewrite.h"

#include <cryptopp/cryptlib.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

void convertOlderFormat(QSettings& settings) {
    for (const QString& key :
         {KEY_VENDOR, KEY_SERVER, KEY_PORT, KEY_USER, KEY_PASSWORD, KEY_DATABASES, KEY_DESTINATION})
        settings.setValue(key, encrypted(storedText(settings, key)));
    settings.setValue(KEY_PREFIXE, encrypted(storedText(settings, KEY_PREFIXE, DEFAULT_PREFIXE)));
    settings.setValue(KEY_VERSION, 1);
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
    restrictToOwner(settings.fileName());
    const QString failure = writeSettingsFile(settings, changes, restrictToOwner);
    restrictToOwner(settings.fileName());
    if (failure.isEmpty())
        return true;
    debugLine(QStringLiteral("Settings not written to ") + settings.fileName() + QStringLiteral(" : ") +
              failure);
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

QStringList databaseNames(const QString& text) {
    // Spaces only: a hand-written "veldin, bd_2024_2025" reads as two names, and a tab stays.
    static const QRegularExpression outerSpaces(QStringLiteral("^ +| +$"));
    QStringList names = text.split(QLatin1Char(','));
    for (QString& name : names)
        name.remove(outerSpaces);
    return names;
}

QString vendorName(int vendor) {
    return vendor != VENDOR_MYSQL ? QStringLiteral("PostgreSQL") : MYSQL_VENDOR;
}

int vendorNumber(const QString& name) {
    return name == QLatin1String("PostgreSQL") ? VENDOR_POSTGRESQL : VENDOR_MYSQL;
}
