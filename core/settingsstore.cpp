#include "settingsstore.h"

#include "appsettings.h"
#include "constants.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "settingsfilewrite.h"

#include <cryptopp/cryptlib.h>

#include <QRegularExpression>
#include <QSettings>

#include <memory>

namespace {

const QString DEFAULT_PREFIXE = QStringLiteral("BACK_");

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

// A value of the older format read as its conversion would store it, then decrypted.
QString olderFormatValue(const QString& text) {
    try {
        return decryptString(text, CRYPTO_PASSPHRASE);
    } catch (const CryptoPP::Exception&) {
        return text;
    }
}

bool isOlderFormat(const QSettings& settings) {
    return settings.value(KEY_VERSION, 0).toInt() <= 0;
}

QString storedDefault(const QString& key) {
    return key == KEY_PREFIXE ? DEFAULT_PREFIXE : QString();
}

// Written through the checked writer: a store that cannot take it stays as it was, and its values are
// read as converted for the run that opened it (readStoredValue).
void convertOlderFormat(QSettings& settings) {
    changeSettingsNow(settings, [](QSettings& store) {
        for (const QString& key : {KEY_VENDOR, KEY_SERVER, KEY_PORT, KEY_USER, KEY_PASSWORD, KEY_DATABASES,
                                   KEY_DESTINATION, KEY_PREFIXE})
            store.setValue(key, encrypted(storedText(store, key, storedDefault(key))));
        store.setValue(KEY_VERSION, 1);
    });
}

} // namespace

bool isConfigured() {
    return !AppSettings::getServer().isEmpty() && AppSettings::getPort() > 0 &&
           !AppSettings::getPassword().isEmpty() && !AppSettings::getDestination().isEmpty();
}

QSettings* openSettings(bool acceptIncomplete) {
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, ORGANIZATION_NAME,
                                                APPLICATION_NAME);
    if (!acceptIncomplete && !isComplete(*settings)) {
        logRecord(*settings, RecordForm::NumbersAsIntegers);
        return nullptr;
    }
    logRecord(*settings, RecordForm::AllAsTexts);
    if (isOlderFormat(*settings))
        convertOlderFormat(*settings);
    logRecord(*settings, RecordForm::AllAsTexts);
    return settings.release();
}

QString changeSettingsNow(QSettings& settings, const std::function<void(QSettings&)>& changes) {
    const QString failure = writeSettingsFile(settings, changes, NewFileMode::OwnerOnly);
    if (!failure.isEmpty())
        debugLine(QStringLiteral("Settings not written to ") + settings.fileName() + QStringLiteral(" : ") +
                  failure);
    return failure;
}

QSettings* openSettingsFile(const QString& path) {
    return new QSettings(path, QSettings::IniFormat);
}

void writeStoredValue(QSettings& settings, const QString& key, const QString& value) {
    settings.setValue(key, encryptString(value, CRYPTO_PASSPHRASE));
}

QString readStoredValue(const QSettings& settings, const QString& key) {
    if (isOlderFormat(settings))
        return olderFormatValue(storedText(settings, key, storedDefault(key)));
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
