#include "settingsdialog.h"

#include "appsettings.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "logger.h"
#include "operationboxes.h"
#include "settingsstore.h"

#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QSettings>

#include <memory>

namespace {

// The rule shared by the text setters: blank values and values already held change nothing.
bool acceptText(QString& member, const QString& value) {
    if (value.trimmed().isEmpty() || value == member)
        return false;
    member = value;
    return true;
}

QString cleaned(const QString& text) {
    return text.simplified().remove(QLatin1Char(' '));
}

// The prefix starts the backup's file names: it must stay one name, valid on Windows too, so that
// no file is ever written outside its folder.
bool isSafeInFileName(const QString& text) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : text) {
        if (forbidden.contains(c))
            return false;
    }
    return true;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
    , m_dbVendor(MYSQL_VENDOR)
    , m_server(DEFAULT_SERVER)
    , m_port(3306) {
    setupUi(this);
    lineEditRepertoireDestination->setText(m_destination);
    lineEditPrefixeFichierBackup->setText(m_prefixe);
    setWindowTitle(APPLICATION_NAME + QLatin1Char(' ') + tr("Paramètres"));
    comboTypeBd->addItem(QIcon(), tr("MySQL"), VENDOR_MYSQL);
    comboTypeBd->addItem(QIcon(), tr("PostgreSQL"), VENDOR_POSTGRESQL);

    // Made after the combo box is filled, so building the dialog never queries the server.
    connect(btnParcourrir, &QPushButton::clicked, this, &SettingsDialog::btnParcourrirClicked);
    connect(btnEnregistrer, &QPushButton::clicked, this, &SettingsDialog::btnEnregistrerClicked);
    connect(comboTypeBd, &QComboBox::currentTextChanged, this, &SettingsDialog::loadDatabases);
    connect(txtAdresseServeur, &QLineEdit::editingFinished, this, &SettingsDialog::loadDatabases);
    connect(txtPortServeur, &QLineEdit::editingFinished, this, &SettingsDialog::loadDatabases);
    connect(txtUtilisateur, &QLineEdit::editingFinished, this, &SettingsDialog::loadDatabases);
    connect(txtMotDePasse, &QLineEdit::editingFinished, this, &SettingsDialog::loadDatabases);
    connect(this, &SettingsDialog::dbVendorChanged, this, &SettingsDialog::loadDatabases);
    connect(this, &SettingsDialog::serverChanged, this, &SettingsDialog::loadDatabases);
    connect(this, &SettingsDialog::portChanged, this, &SettingsDialog::loadDatabases);
    connect(this, &SettingsDialog::userChanged, this, &SettingsDialog::loadDatabases);
    connect(this, &SettingsDialog::passwordChanged, this, &SettingsDialog::loadDatabases);
    connect(lineEditPrefixeFichierBackup, &QLineEdit::editingFinished, this,
            &SettingsDialog::upperCasePrefixe);
}

SettingsDialog::~SettingsDialog() = default;

QString SettingsDialog::getDbVendor() const {
    return m_dbVendor;
}

QString SettingsDialog::getServer() const {
    return m_server;
}

int SettingsDialog::getPort() const {
    return m_port;
}

QString SettingsDialog::getUser() const {
    return m_user;
}

QString SettingsDialog::getPassword() const {
    return m_password;
}

QString SettingsDialog::getDatabases() const {
    return m_databases;
}

QString SettingsDialog::getDestination() const {
    return m_destination;
}

QString SettingsDialog::getPrefixe() const {
    return m_prefixe;
}

void SettingsDialog::setDbVendor(const QString& value) {
    if (!acceptText(m_dbVendor, value))
        return;
    comboTypeBd->setCurrentText(m_dbVendor);
    emit dbVendorChanged();
}

void SettingsDialog::setServer(const QString& value) {
    if (!acceptText(m_server, value))
        return;
    txtAdresseServeur->setText(m_server);
    emit serverChanged();
}

// Any TCP port: a saved port above 9999 would otherwise show as 3306 and be lost at the next save.
void SettingsDialog::setPort(const int& value) {
    if (value < 1 || value > 65535 || value == m_port)
        return;
    m_port = value;
    txtPortServeur->setText(QString::number(m_port));
    emit portChanged();
}

void SettingsDialog::setUser(const QString& value) {
    if (!acceptText(m_user, value))
        return;
    txtUtilisateur->setText(m_user);
    emit userChanged();
}

void SettingsDialog::setPassword(const QString& value) {
    if (!acceptText(m_password, value))
        return;
    txtMotDePasse->setText(m_password);
    emit passwordChanged();
}

void SettingsDialog::setDatabases(const QString& value) {
    if (value.isEmpty() || value == m_databases)
        return;
    m_databases = value;
    emit databasesChanged();
}

void SettingsDialog::setDestination(const QString& value) {
    if (!acceptText(m_destination, value))
        return;
    lineEditRepertoireDestination->setText(m_destination);
    emit destinationChanged();
}

void SettingsDialog::setPrefixe(const QString& value) {
    if (!acceptText(m_prefixe, value))
        return;
    lineEditPrefixeFichierBackup->setText(m_prefixe);
    emit prefixeChanged();
}

void SettingsDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
}

void SettingsDialog::loadDatabases() {
    logMessage(LogLevel::DEBUG, "Loading databases.");
    listWidgetDatabases->clear();
    int vendor = comboTypeBd->currentIndex() == 1 ? VENDOR_POSTGRESQL : VENDOR_MYSQL;
    const QString password = txtMotDePasse->text();
    const QString user = txtUtilisateur->text();
    int port = txtPortServeur->text().toInt(nullptr, 10);
    const QString server = txtAdresseServeur->text();
    QStringList names = listDatabases(vendor, server, port, user, password);

    // Saved names stay on offer when the server is down or does not list them.
    const QStringList saved = AppSettings::getDatabases();
    if (isConfigured() && !saved.isEmpty()) {
        for (const QString& name : saved) {
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
        }
    }
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(listWidgetDatabases);
        item->setText(name);
        item->setCheckState(Qt::Unchecked);
        if (saved.contains(name, Qt::CaseInsensitive))
            item->setCheckState(Qt::Checked);
    }
}

void SettingsDialog::btnParcourrirClicked() {
    QString start = QDir::homePath();
    if (isConfigured() && !AppSettings::getDestination().isEmpty())
        start = AppSettings::getDestination();

    FileDialogRequest request;
    request.directory = start;
    request.options =
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::HideNameFilterDetails;
    request.fileMode = QFileDialog::Directory;
    request.setViewMode = true;
    request.viewMode = QFileDialog::Detail;
    request.acceptMode = QFileDialog::AcceptOpen;
    const std::optional<QStringList> chosen = Dialogs::current().chooseFiles(this, request);
    if (!chosen || chosen->isEmpty() || chosen->first().trimmed().isEmpty())
        return;
    lineEditRepertoireDestination->setText(QDir::toNativeSeparators(chosen->first()));
    m_destination = chosen->first();
}

void SettingsDialog::upperCasePrefixe() {
    const QString text = lineEditPrefixeFichierBackup->text();
    if (text.trimmed().isEmpty())
        lineEditPrefixeFichierBackup->setText(QString());
    else
        lineEditPrefixeFichierBackup->setText(QString(text).remove(QLatin1Char(' ')).toUpper());
}

void SettingsDialog::btnEnregistrerClicked() {
    logMessage(LogLevel::DEBUG, "Saving settings");

    bool portOk = false;
    const QString port = cleaned(txtPortServeur->text());
    const int portValue = port.toInt(&portOk, 10);
    QString problem;
    if (comboTypeBd->currentIndex() == -1)
        problem = tr("Vous devez sélectionner le type de base de données.");
    else if (cleaned(txtAdresseServeur->text()).isEmpty())
        problem = tr("Vous devez indiquer l'adresse du serveur de base de données.");
    else if (port.isEmpty() || !portOk || portValue < 1)
        problem = tr("Vous devez indiquer un numéro de port valide.");
    else if (cleaned(txtUtilisateur->text()).isEmpty())
        problem = tr("Vous devez indiquer un nom d'utilisateur.");
    else if (txtMotDePasse->text().isEmpty())
        problem = tr("Vous devez indiquer un mot de passe.");
    else if (cleaned(lineEditRepertoireDestination->text()).isEmpty())
        problem = tr("Vous devez indiquer un repertoire pour les sauvegardes.");
    else if (cleaned(lineEditPrefixeFichierBackup->text()).isEmpty())
        problem = tr("Vous devez indiquer préfixe à ajouter au nom du fichier de sauvegarde.");
    else if (!isSafeInFileName(lineEditPrefixeFichierBackup->text()))
        problem = tr("Le préfixe du nom du fichier ne doit contenir aucun des caractères suivants : \\ / : * "
                     "? \" < > |");
    if (!problem.isEmpty()) {
        Dialogs::warning(this, tr("Xelo - Erreur"), problem);
        return;
    }

    QStringList checked;
    for (int row = 0; row < listWidgetDatabases->count(); ++row) {
        const QListWidgetItem* item = listWidgetDatabases->item(row);
        if (item->checkState() == Qt::Checked)
            checked << item->text();
    }

    // Saved as checked, without blanks: as typed, "33 06" would read back as port 0 (settings
    // incomplete after a save reported as done) and a spaced address would never connect.
    const QString server = cleaned(txtAdresseServeur->text());
    const QString password = txtMotDePasse->text();
    const QString destination = lineEditRepertoireDestination->text();
    const QString prefixe = lineEditPrefixeFichierBackup->text().trimmed();

    std::unique_ptr<QSettings> store(openSettings(true));
    const int vendor = comboTypeBd->currentIndex() != 0 ? VENDOR_POSTGRESQL : VENDOR_MYSQL;
    // The writer asks whether the store may be written, and says why not.
    const QString failure = changeSettingsNow(*store, [&](QSettings& settings) {
        writeStoredValue(settings, KEY_VENDOR, vendorName(vendor));
        writeStoredValue(settings, KEY_SERVER, server);
        writeStoredValue(settings, KEY_PORT, port);
        writeStoredValue(settings, KEY_USER, txtUtilisateur->text());
        writeStoredValue(settings, KEY_PASSWORD, password);
        writeStoredValue(settings, KEY_DATABASES, checked.join(QLatin1Char(',')));
        writeStoredValue(settings, KEY_DESTINATION, destination);
        writeStoredValue(settings, KEY_PREFIXE, QString(prefixe).remove(QLatin1Char(' ')).toUpper());
        settings.setValue(KEY_VERSION, 1);
    });
    // A full disk: the program keeps the settings it had, and the dialog what was typed, to save again.
    if (!failure.isEmpty()) {
        logMessage(LogLevel::DEBUG, "Settings not written to " + store->fileName().toStdString());
        Dialogs::warning(this, tr("Xelo"), unsavedSettingsText(store->fileName(), failure));
        return;
    }
    store.reset();

    AppSettings::setServer(server);
    AppSettings::setPort(portValue);
    AppSettings::setVendor(vendor);
    AppSettings::setPassword(password);
    AppSettings::setDatabases(checked);
    AppSettings::setDestination(destination);
    AppSettings::setPrefixe(prefixe);

    Dialogs::information(this, APPLICATION_NAME + QLatin1Char(' ') + tr("Paramètres"),
                         tr("Paramètres enregistrés avec succès."));
    accept();
}
