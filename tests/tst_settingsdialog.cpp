#include "appsettings.h"
#include "connectwarnings.h"
#include "constants.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "scripteddialogs.h"
#include "settingsdialog.h"
#include "settingsstore.h"
#include "silentserver.h"
#ifdef Q_OS_LINUX
#include "smalldisk.h"
#endif
#include "temporarysettings.h"
#include "testservers.h"

#include <QAction>
#include <QPointer>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

const QString ADMIN = QStringLiteral("xsdlg_admin");
// Databases this test creates on the fixture's MariaDB server. The blank keeps the last one out of the
// rows listed() compares.
const QStringList TEST_DATABASES = {"xsdlg_alpha", "xsdlg_beta", "xsdlg odd-name db"};

// Each run of loadDatabases logs one line; counting them counts the runs.
class LoadCounter {
public:
    LoadCounter()
        : m_saved(std::cout.rdbuf(m_out.rdbuf())) {}
    ~LoadCounter() {
        std::cout.rdbuf(m_saved);
    }
    int count() const {
        return QString::fromStdString(m_out.str()).count(QStringLiteral("[DEBUG] Loading databases.\n"));
    }

private:
    std::ostringstream m_out;
    std::streambuf* m_saved;
};

struct Field {
    std::function<void(SettingsDialog*, const QString&)> set;
    std::function<QString(SettingsDialog*)> member;
    std::function<QString(SettingsDialog*)> shown;
    const char* signal;
};

QString listTexts(SettingsDialog* d) {
    QStringList texts;
    for (int row = 0; row < d->listWidgetDatabases->count(); ++row)
        texts << d->listWidgetDatabases->item(row)->text();
    return texts.join(QLatin1Char(','));
}

const QHash<QString, Field>& fields() {
    static const QHash<QString, Field> all = {
        {"vendor",
         {&SettingsDialog::setDbVendor, &SettingsDialog::getDbVendor,
          [](SettingsDialog* d) { return d->comboTypeBd->currentText(); }, SIGNAL(dbVendorChanged())}},
        {"server",
         {&SettingsDialog::setServer, &SettingsDialog::getServer,
          [](SettingsDialog* d) { return d->txtAdresseServeur->text(); }, SIGNAL(serverChanged())}},
        {"port",
         {[](SettingsDialog* d, const QString& v) { d->setPort(v.toInt()); },
          [](SettingsDialog* d) { return QString::number(d->getPort()); },
          [](SettingsDialog* d) { return d->txtPortServeur->text(); }, SIGNAL(portChanged())}},
        {"user",
         {&SettingsDialog::setUser, &SettingsDialog::getUser,
          [](SettingsDialog* d) { return d->txtUtilisateur->text(); }, SIGNAL(userChanged())}},
        {"password",
         {&SettingsDialog::setPassword, &SettingsDialog::getPassword,
          [](SettingsDialog* d) { return d->txtMotDePasse->text(); }, SIGNAL(passwordChanged())}},
        {"databases",
         {&SettingsDialog::setDatabases, &SettingsDialog::getDatabases, listTexts,
          SIGNAL(databasesChanged())}},
        {"destination",
         {&SettingsDialog::setDestination, &SettingsDialog::getDestination,
          [](SettingsDialog* d) { return d->lineEditRepertoireDestination->text(); },
          SIGNAL(destinationChanged())}},
        {"prefixe",
         {&SettingsDialog::setPrefixe, &SettingsDialog::getPrefixe,
          [](SettingsDialog* d) { return d->lineEditPrefixeFichierBackup->text(); },
          SIGNAL(prefixeChanged())}},
    };
    return all;
}

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form();
    void formTexts_data();
    void formTexts();
    void setters_data();
    void setters();
    void languageChange();
    void reloadOnEdit_data();
    void reloadOnEdit();
    void editSetting_data();
    void editSetting();
    void chooseFolder_data();
    void chooseFolder();
    void upperCasePrefixe_data();
    void upperCasePrefixe();
    void saveChecks_data();
    void saveChecks();
    void listFromServer_data();
    void listFromServer();
    void listFromSilentServer();
    void editReplacesMarks();
    void save_data();
    void save();
    void unwritableStore_data();
    void unwritableStore();
    void oddStoreSaved_data();
    void oddStoreSaved();
#ifdef Q_OS_UNIX
    void storeNotWritten_data();
    void storeNotWritten();
#endif
    void configureFromWindow();

private:
    static void configure(const QString& destination);
    bool adminExec(const QString& sql);
    void typeServer(SettingsDialog* dialog, const QString& password);
    QStringList listed(SettingsDialog* dialog, bool all) const;
    static void check(SettingsDialog* dialog, const QStringList& names);
    // Shows the form and fills it as a user would: the fixture's server, one database ticked, a folder
    // and a prefix.
    void fillForm(SettingsDialog* dialog, const QString& database, const QString& destination,
                  const QString& prefixe);

    TestServer m_my;

    TemporarySettings* m_settings = nullptr;
    ScriptedDialogs* m_dialogs = nullptr;
};

void TestSettingsDialog::initTestCase() {
    Q_INIT_RESOURCE(resources);
    XELO_REQUIRE_SERVERS();
    m_my = TestServers::mariadb();
    const QSqlDatabase admin = TestServers::adminConnection("QMYSQL", m_my, ADMIN);
    QVERIFY2(admin.isOpen(), qPrintable(admin.lastError().text()));
    for (const QString& name : TEST_DATABASES)
        QVERIFY(adminExec("CREATE DATABASE IF NOT EXISTS `" + name + '`'));
}

void TestSettingsDialog::cleanupTestCase() {
    if (!QSqlDatabase::contains(ADMIN))
        return;
    for (const QString& name : TEST_DATABASES)
        adminExec("DROP DATABASE IF EXISTS `" + name + '`');
    QSqlDatabase::database(ADMIN).close();
    QSqlDatabase::removeDatabase(ADMIN);
}

bool TestSettingsDialog::adminExec(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(ADMIN));
    if (query.exec(sql))
        return true;
    qWarning().noquote() << sql << query.lastError().text();
    return false;
}

// Types the fixture server into the form as a user would; the port is above what setPort takes.
void TestSettingsDialog::typeServer(SettingsDialog* dialog, const QString& password) {
    dialog->txtAdresseServeur->setText(m_my.host);
    dialog->txtPortServeur->setText(QString::number(m_my.port));
    dialog->txtUtilisateur->setText(m_my.user);
    dialog->txtMotDePasse->setText(password);
    // Return would also press the default button of a shown dialog.
    emit dialog->txtMotDePasse->editingFinished();
}

// The rows as "name+" (checked) or "name-"; unless all, only the names this test owns.
QStringList TestSettingsDialog::listed(SettingsDialog* dialog, bool all) const {
    QStringList rows;
    for (int row = 0; row < dialog->listWidgetDatabases->count(); ++row) {
        const QListWidgetItem* item = dialog->listWidgetDatabases->item(row);
        if (all || item->text().isEmpty() || item->text().startsWith("xsdlg_", Qt::CaseInsensitive))
            rows << item->text() + (item->checkState() == Qt::Checked ? "+" : "-");
    }
    return rows;
}

void TestSettingsDialog::fillForm(SettingsDialog* dialog, const QString& database, const QString& destination,
                                  const QString& prefixe) {
    dialog->show();
    typeServer(dialog, m_my.password);
    check(dialog, {database});
    dialog->lineEditRepertoireDestination->setText(destination);
    dialog->lineEditPrefixeFichierBackup->setText(prefixe);
}

void TestSettingsDialog::init() {
    failOnConnectWarnings();
    m_settings = new TemporarySettings;
    m_dialogs = new ScriptedDialogs;
    AppSettings::setServer(QString());
    AppSettings::setPort(0);
    AppSettings::setPassword(QString());
    AppSettings::setVendor(0);
    AppSettings::setDatabases({});
    AppSettings::setDestination(QString());
    AppSettings::setPrefixe(QString());
}

void TestSettingsDialog::cleanup() {
    QVERIFY2(m_dialogs->unanswered().isEmpty(), qPrintable(m_dialogs->unanswered().join('\n')));
    delete m_dialogs;
    delete m_settings;
}

void TestSettingsDialog::form() {
    LoadCounter loads;
    SettingsDialog dialog;
    QCOMPARE(loads.count(), 0);
    QCOMPARE(dialog.objectName(), QString("SettingsDialog"));
    QCOMPARE(dialog.windowTitle(), QString("Xelo Paramètres"));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog.size(), QSize(510, 410));
    QCOMPARE(dialog.minimumSize(), QSize(510, 410));
    QCOMPARE(dialog.maximumSize(), QSize(510, 410));
    QCOMPARE(dialog.layoutWidget1->geometry(), QRect(9, 370, 491, 26));
    QCOMPARE(dialog.layoutWidget2->geometry(), QRect(7, 12, 491, 321));
    QCOMPARE(dialog.horizontalLayout_2->spacing(), 2);

    QCOMPARE(dialog.comboTypeBd->count(), 2);
    QCOMPARE(dialog.comboTypeBd->currentIndex(), 0);
    QCOMPARE(dialog.comboTypeBd->itemText(1), QString("PostgreSQL"));
    QCOMPARE(dialog.comboTypeBd->itemData(0), QVariant(0));
    QCOMPARE(dialog.comboTypeBd->itemData(1), QVariant(1));
    QCOMPARE(dialog.listWidgetDatabases->count(), 0);
    QVERIFY(dialog.listWidgetDatabases->isSortingEnabled());
    QCOMPARE(dialog.txtMotDePasse->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.txtPortServeur->inputMethodHints(), Qt::ImhDigitsOnly);
    QVERIFY(!dialog.txtPortServeur->validator());
    QVERIFY(dialog.lineEditRepertoireDestination->isReadOnly());
    QVERIFY(dialog.lineEditPrefixeFichierBackup->isClearButtonEnabled());
    QVERIFY(dialog.lineEditPrefixeFichierBackup->toolTip().contains(
        "<span style=\" font-style:italic;\">Texte qui sera ajouté au nom du fichier de sauvegarde pour le "
        "différentier avec les fichiers de sauvegarde des autres établissements</span>"));

    for (QPushButton* button : {dialog.btnEnregistrer, dialog.btnFermer, dialog.btnParcourrir})
        QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(button->objectName()));

    QCOMPARE(dialog.lblDbType->buddy(), dialog.comboTypeBd);
    QCOMPARE(dialog.lblServerAdress->buddy(), dialog.txtAdresseServeur);
    QCOMPARE(dialog.lblServerPort->buddy(), dialog.txtPortServeur);
    QCOMPARE(dialog.lblUser->buddy(), dialog.txtUtilisateur);
    QCOMPARE(dialog.lblPassword->buddy(), dialog.txtMotDePasse);
    QCOMPARE(dialog.lblDbType->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    QCOMPARE(dialog.labelBasesDeDonnees->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignTop);

    const QList<QWidget*> order = {dialog.comboTypeBd,
                                   dialog.txtAdresseServeur,
                                   dialog.txtPortServeur,
                                   dialog.txtUtilisateur,
                                   dialog.txtMotDePasse,
                                   dialog.lineEditRepertoireDestination,
                                   dialog.btnParcourrir,
                                   dialog.listWidgetDatabases,
                                   dialog.lineEditPrefixeFichierBackup,
                                   dialog.btnEnregistrer,
                                   dialog.btnFermer};
    QList<QWidget*> chain;
    QWidget* w = dialog.comboTypeBd;
    do {
        if (order.contains(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != dialog.comboTypeBd);
    QCOMPARE(chain, order);

    // Fermer rejects.
    dialog.show();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.btnFermer->click();
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!QFile::exists(m_settings->storePath()));
}

void TestSettingsDialog::formTexts_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("save") << "btnEnregistrer"
                          << "&Enregistrer";
    QTest::newRow("close") << "btnFermer"
                           << "&Fermer";
    QTest::newRow("vendor") << "lblDbType"
                            << "Type de base de données : ";
    QTest::newRow("server") << "lblServerAdress"
                            << "Adresse du serveur : ";
    QTest::newRow("server field") << "txtAdresseServeur"
                                  << "127.0.0.1";
    QTest::newRow("port") << "lblServerPort"
                          << "Port : ";
    QTest::newRow("port field") << "txtPortServeur"
                                << "3306";
    QTest::newRow("user") << "lblUser"
                          << "Nom d'utilisateur : ";
    QTest::newRow("user field") << "txtUtilisateur"
                                << "root";
    QTest::newRow("password") << "lblPassword"
                              << "Mot de passe : ";
    QTest::newRow("password field") << "txtMotDePasse"
                                    << "";
    QTest::newRow("destination") << "labelDestination"
                                 << "Repertoire des sauvegardes : ";
    QTest::newRow("destination field") << "lineEditRepertoireDestination"
                                       << "";
    QTest::newRow("browse") << "btnParcourrir"
                            << "Parcourrir";
    QTest::newRow("databases") << "labelBasesDeDonnees"
                               << "Bases de données : ";
    QTest::newRow("prefix") << "labelPrefixeNomFichierBackup"
                            << "Préfixe du nom du fichier : ";
    QTest::newRow("prefix field") << "lineEditPrefixeFichierBackup"
                                  << "";
}

void TestSettingsDialog::formTexts() {
    QFETCH(QString, object);
    QFETCH(QString, text);
    SettingsDialog dialog;
    QObject* widget = dialog.findChild<QObject*>(object);
    QVERIFY(widget);
    QCOMPARE(widget->property("text").toString(), text);
}

void TestSettingsDialog::setters_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("loads");

    QTest::newRow("server blank") << "server"
                                  << "   " << false << "127.0.0.1"
                                  << "127.0.0.1" << 0;
    QTest::newRow("server empty") << "server"
                                  << "" << false << "127.0.0.1"
                                  << "127.0.0.1" << 0;
    QTest::newRow("server unchanged") << "server"
                                      << "127.0.0.1" << false << "127.0.0.1"
                                      << "127.0.0.1" << 0;
    QTest::newRow("server kept untrimmed") << "server"
                                           << " 127.0.0.2 " << true << " 127.0.0.2 "
                                           << " 127.0.0.2 " << 1;
    QTest::newRow("user root") << "user"
                               << "root" << true << "root"
                               << "root" << 1;
    QTest::newRow("user blank") << "user"
                                << " \t" << false << ""
                                << "root" << 0;
    QTest::newRow("password") << "password"
                              << "s3cret" << true << "s3cret"
                              << "s3cret" << 1;
    QTest::newRow("password blank") << "password"
                                    << "  " << false << ""
                                    << "" << 0;
    QTest::newRow("destination") << "destination"
                                 << "/srv/backups" << true << "/srv/backups"
                                 << "/srv/backups" << 0;
    QTest::newRow("prefix shown as given") << "prefixe"
                                           << "ecole a" << true << "ecole a"
                                           << "ecole a" << 0;
    QTest::newRow("prefix blank") << "prefixe"
                                  << "  " << false << ""
                                  << "" << 0;
    QTest::newRow("databases of spaces") << "databases"
                                         << "   " << true << "   "
                                         << "" << 0;
    QTest::newRow("databases empty") << "databases"
                                     << "" << false << ""
                                     << "" << 0;
    QTest::newRow("databases fill no list") << "databases"
                                            << "veldin,bd_2024_2025" << true << "veldin,bd_2024_2025"
                                            << "" << 0;
    // The combo box changes its selection too, which reloads a second time.
    QTest::newRow("vendor PostgreSQL") << "vendor"
                                       << "PostgreSQL" << true << "PostgreSQL"
                                       << "PostgreSQL" << 2;
    QTest::newRow("vendor unknown") << "vendor"
                                    << "Oracle" << true << "Oracle"
                                    << "MySQL" << 1;
    QTest::newRow("vendor unchanged") << "vendor"
                                      << "MySQL" << false << "MySQL"
                                      << "MySQL" << 0;
    QTest::newRow("port 0") << "port"
                            << "0" << false << "3306"
                            << "3306" << 0;
    QTest::newRow("port -1") << "port"
                             << "-1" << false << "3306"
                             << "3306" << 0;
    QTest::newRow("port 65536") << "port"
                                << "65536" << false << "3306"
                                << "3306" << 0;
    QTest::newRow("port 10000") << "port"
                                << "10000" << true << "10000"
                                << "10000" << 1;
    QTest::newRow("port 3306 unchanged") << "port"
                                         << "3306" << false << "3306"
                                         << "3306" << 0;
    QTest::newRow("port 9999") << "port"
                               << "9999" << true << "9999"
                               << "9999" << 1;
    QTest::newRow("port 1") << "port"
                            << "1" << true << "1"
                            << "1" << 1;
}

void TestSettingsDialog::setters() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(QString, member);
    QFETCH(QString, shown);
    QFETCH(int, loads);

    SettingsDialog dialog;
    QList<QSignalSpy*> spies;
    for (const Field& f : fields())
        spies << new QSignalSpy(&dialog, f.signal);
    const Field& f = fields().value(field);
    LoadCounter counter;
    // A second call with the same value changes nothing more.
    f.set(&dialog, value);
    f.set(&dialog, value);

    QCOMPARE(f.member(&dialog), member);
    QCOMPARE(f.shown(&dialog), shown);
    QCOMPARE(counter.count(), loads);
    for (QSignalSpy* spy : spies) {
        const bool own = spy->signal() == QByteArray(f.signal).mid(1);
        QCOMPARE(spy->count(), own && accepted ? 1 : 0);
    }
    qDeleteAll(spies);
}

void TestSettingsDialog::languageChange() {
    SettingsDialog dialog;
    dialog.setServer("127.0.0.2");
    dialog.setPort(3307);
    dialog.setUser("admin");
    dialog.setPassword("pw");
    dialog.setPrefixe("ECOLE");
    QSignalSpy serverChanged(&dialog, &SettingsDialog::serverChanged);
    LoadCounter loads;

    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &event);

    QCOMPARE(dialog.windowTitle(), QString("Xelo - Paramètres"));
    QCOMPARE(dialog.txtAdresseServeur->text(), QString("127.0.0.1"));
    QCOMPARE(dialog.txtPortServeur->text(), QString("3306"));
    QCOMPARE(dialog.txtUtilisateur->text(), QString("root"));
    QCOMPARE(dialog.txtMotDePasse->text(), QString("pw"));
    QCOMPARE(dialog.lineEditPrefixeFichierBackup->text(), QString("ECOLE"));
    QCOMPARE(dialog.getServer(), QString("127.0.0.2"));
    QCOMPARE(dialog.getPort(), 3307);
    QCOMPARE(serverChanged.count(), 0);
    QCOMPARE(loads.count(), 0);
}

void TestSettingsDialog::reloadOnEdit_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("loads");
    QTest::newRow("server") << "txtAdresseServeur" << 1;
    QTest::newRow("port") << "txtPortServeur" << 1;
    QTest::newRow("user") << "txtUtilisateur" << 1;
    QTest::newRow("password") << "txtMotDePasse" << 1;
    QTest::newRow("prefix") << "lineEditPrefixeFichierBackup" << 0;
    QTest::newRow("vendor") << "comboTypeBd" << 1;
}

void TestSettingsDialog::reloadOnEdit() {
    QFETCH(QString, field);
    QFETCH(int, loads);
    SettingsDialog dialog;
    LoadCounter counter;
    if (auto* combo = dialog.findChild<QComboBox*>(field))
        combo->setCurrentIndex(1);
    else
        QTest::keyClick(dialog.findChild<QLineEdit*>(field), Qt::Key_Return);
    QCOMPARE(counter.count(), loads);
}

void TestSettingsDialog::editSetting_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("prefixe");
    // What the dialog shows: vendor, server, port, user, password, destination, prefix, then the list.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("memberDatabases");

    QTest::newRow("no settings") << 0 << "" << 0 << "" << QStringList() << ""
                                 << "" << QStringList{"MySQL",      "127.0.0.1", "3306", "root",
                                                      "4817tamrix", "",          "",     ""}
                                 << "";
    // Nothing listens on port 1, so the list holds only the saved names.
    QTest::newRow("saved settings") << 0 << "127.0.0.1" << 1 << "pw" << QStringList{"veldin", "bd_2024_2025"}
                                    << "/srv/backups"
                                    << "ECOLE"
                                    << QStringList{"MySQL", "127.0.0.1",    "1",     "root",
                                                   "pw",    "/srv/backups", "ECOLE", "bd_2024_2025+,veldin+"}
                                    << "veldin,bd_2024_2025";
    QTest::newRow("any other vendor is PostgreSQL")
        << 7 << "127.0.0.1" << 1 << "pw" << QStringList{"veldin"} << "/srv"
        << "" << QStringList{"PostgreSQL", "127.0.0.1", "1", "root", "pw", "/srv", "", "veldin+"} << "veldin";
    QTest::newRow("port beyond 65535 not shown")
        << 0 << "127.0.0.1" << 70000 << "pw" << QStringList() << ""
        << "" << QStringList{"MySQL", "127.0.0.1", "3306", "root", "pw", "", "", ""} << "";
}

void TestSettingsDialog::editSetting() {
    QFETCH(int, vendor);
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(QStringList, databases);
    QFETCH(QString, destination);
    QFETCH(QString, prefixe);
    QFETCH(QStringList, shown);
    QFETCH(QString, memberDatabases);
    AppSettings::setVendor(vendor);
    AppSettings::setServer(server);
    AppSettings::setPort(port);
    AppSettings::setPassword(password);
    AppSettings::setDatabases(databases);
    AppSettings::setDestination(destination);
    AppSettings::setPrefixe(prefixe);

    MainWindow window;
    QPointer<SettingsDialog> opened;
    QStringList seen;
    QString held;
    bool modalChild = false;
    QString hiddenPassword;
    QTimer::singleShot(0, &window, [&] {
        opened = window.findChild<SettingsDialog*>();
        if (!opened)
            return;
        SettingsDialog* d = opened;
        modalChild = d->isVisible() && d->isModal() && d->parentWidget() == &window;
        QStringList items;
        for (int row = 0; row < d->listWidgetDatabases->count(); ++row) {
            const QListWidgetItem* item = d->listWidgetDatabases->item(row);
            items << item->text() + (item->checkState() == Qt::Checked ? "+" : "-");
        }
        seen = {d->comboTypeBd->currentText(),
                d->txtAdresseServeur->text(),
                d->txtPortServeur->text(),
                d->txtUtilisateur->text(),
                d->txtMotDePasse->text(),
                d->lineEditRepertoireDestination->text(),
                d->lineEditPrefixeFichierBackup->text(),
                items.join(',')};
        held = d->getDatabases();
        hiddenPassword = d->txtMotDePasse->displayText();
        d->reject();
    });
    LoadCounter loads;
    window.findChild<QAction*>("actionFichierParametres")->trigger();

    QVERIFY(modalChild);
    QCOMPARE(seen, shown);
    QCOMPARE(held, memberDatabases);
    QVERIFY(!hiddenPassword.contains(shown.at(4)));
    // At least the user and the password are always set, and each reloads the list.
    QVERIFY(loads.count() >= 2);
    QVERIFY(opened.isNull());
}

void TestSettingsDialog::configure(const QString& destination) {
    AppSettings::setServer("127.0.0.1");
    AppSettings::setPort(1);
    AppSettings::setPassword("pw");
    AppSettings::setDestination(destination);
}

void TestSettingsDialog::chooseFolder_data() {
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("startsIn");
    QTest::addColumn<QStringList>("answer"); // empty: cancelled
    QTest::addColumn<QString>("destination");

    QTest::newRow("home while settings incomplete")
        << false << "/srv/saved" << QDir::homePath() << QStringList{"/data/backups"} << "/data/backups";
    QTest::newRow("saved folder once configured")
        << true << "/srv/saved"
        << "/srv/saved" << QStringList{"/data/backups"} << "/data/backups";
    QTest::newRow("cancelled") << true << "/srv/saved"
                               << "/srv/saved" << QStringList() << "/before";
    QTest::newRow("blank answer counts as cancelled")
        << false << "" << QDir::homePath() << QStringList{"  "} << "/before";
}

void TestSettingsDialog::chooseFolder() {
    QFETCH(bool, configured);
    QFETCH(QString, saved);
    QFETCH(QString, startsIn);
    QFETCH(QStringList, answer);
    QFETCH(QString, destination);
    if (configured)
        configure(saved);
    else
        AppSettings::setDestination(saved);

    SettingsDialog dialog;
    dialog.setDestination("/before");
    QSignalSpy changed(&dialog, &SettingsDialog::destinationChanged);
    if (answer.isEmpty())
        m_dialogs->cancelFiles();
    else
        m_dialogs->answerFiles(answer);
    dialog.btnParcourrir->click();

    QCOMPARE(m_dialogs->fileRequests().size(), 1);
    const FileDialogRequest request = m_dialogs->fileRequests().at(0);
    QCOMPARE(request.directory, startsIn);
    QVERIFY(request.caption.isEmpty());
    QVERIFY(request.filter.isEmpty());
    QCOMPARE(request.fileMode, QFileDialog::Directory);
    QCOMPARE(request.acceptMode, QFileDialog::AcceptOpen);
    QVERIFY(request.setViewMode);
    QCOMPARE(request.viewMode, QFileDialog::Detail);
    QCOMPARE(request.options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                                  QFileDialog::HideNameFilterDetails);

    QCOMPARE(dialog.getDestination(), destination);
    QCOMPARE(dialog.lineEditRepertoireDestination->text(), QDir::toNativeSeparators(destination));
    QCOMPARE(changed.count(), 0);
}

void TestSettingsDialog::upperCasePrefixe_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("spaces removed, upper case") << " ecole  st Paul "
                                                << "ECOLESTPAUL";
    QTest::newRow("only spaces") << "   "
                                 << "";
    QTest::newRow("only a tab") << "\t"
                                << "";
    QTest::newRow("other white space stays") << "ab\tc d"
                                             << "AB\tCD";
    QTest::newRow("accents") << "lycée"
                             << "LYCÉE";
}

void TestSettingsDialog::upperCasePrefixe() {
    QFETCH(QString, typed);
    QFETCH(QString, normalised);
    SettingsDialog dialog;
    dialog.lineEditPrefixeFichierBackup->setText(typed);
    QTest::keyClick(dialog.lineEditPrefixeFichierBackup, Qt::Key_Return);
    QCOMPARE(dialog.lineEditPrefixeFichierBackup->text(), normalised);
}

void TestSettingsDialog::saveChecks_data() {
    // The form's server, port, user, password, destination and prefix; an empty vendor list.
    QTest::addColumn<QStringList>("form");
    QTest::addColumn<bool>("noVendor");
    QTest::addColumn<QString>("warning");

    const QStringList valid = {"127.0.0.1", "3306", "root", "pw", "/srv/backups", "ECOLE"};
    auto with = [&valid](int field, const QString& text) {
        QStringList form = valid;
        form[field] = text;
        return form;
    };
    const QString vendor = "Vous devez sélectionner le type de base de données.";
    const QString server = "Vous devez indiquer l'adresse du serveur de base de données.";
    const QString port = "Vous devez indiquer un numéro de port valide.";
    const QString user = "Vous devez indiquer un nom d'utilisateur.";
    const QString password = "Vous devez indiquer un mot de passe.";
    const QString destination = "Vous devez indiquer un repertoire pour les sauvegardes.";
    const QString prefix = "Vous devez indiquer préfixe à ajouter au nom du fichier de sauvegarde.";
    const QString unsafePrefix = "Le préfixe du nom du fichier ne doit contenir aucun des caractères "
                                 "suivants : \\ / : * ? \" < > |";

    QTest::newRow("no vendor comes first") << QStringList(6, QString()) << true << vendor;
    QTest::newRow("everything empty") << QStringList(6, QString()) << false << server;
    QTest::newRow("server of blanks") << with(0, " \t ") << false << server;
    QTest::newRow("port empty") << with(1, "") << false << port;
    QTest::newRow("port of spaces") << with(1, "   ") << false << port;
    QTest::newRow("port not a number") << with(1, "33o6") << false << port;
    QTest::newRow("port 0") << with(1, "0") << false << port;
    QTest::newRow("port negative") << with(1, "-3306") << false << port;
    QTest::newRow("port beyond 32 bits") << with(1, "4294967296") << false << port;
    QTest::newRow("user of blanks") << with(2, "  ") << false << user;
    QTest::newRow("password empty") << with(3, "") << false << password;
    QTest::newRow("destination empty") << with(4, "") << false << destination;
    QTest::newRow("destination of blanks") << with(4, "  ") << false << destination;
    QTest::newRow("prefix of blanks") << with(5, "   ") << false << prefix;
    // The prefix becomes part of a path: it must stay one name, valid on Windows too.
    for (const char* c : {"/", "\\", ":", "*", "?", "\"", "<", ">", "|"})
        QTest::addRow("prefix with %s", c) << with(5, QString("EC") + c + "OLE") << false << unsafePrefix;
    QTest::newRow("prefix climbing folders") << with(5, "../../ECOLE") << false << unsafePrefix;
    QStringList twoFaults = with(4, "");
    twoFaults[5] = "EC/OLE";
    QTest::newRow("prefix checked after the others") << twoFaults << false << destination;
}

void TestSettingsDialog::saveChecks() {
    QFETCH(QStringList, form);
    QFETCH(bool, noVendor);
    QFETCH(QString, warning);
    SettingsDialog dialog;
    if (noVendor)
        dialog.comboTypeBd->clear();
    dialog.txtAdresseServeur->setText(form.at(0));
    dialog.txtPortServeur->setText(form.at(1));
    dialog.txtUtilisateur->setText(form.at(2));
    dialog.txtMotDePasse->setText(form.at(3));
    dialog.lineEditRepertoireDestination->setText(form.at(4));
    dialog.lineEditPrefixeFichierBackup->setText(form.at(5));
    dialog.show();

    dialog.btnEnregistrer->click();

    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().at(0).kind, QString("warning"));
    QCOMPARE(m_dialogs->shown().at(0).title, QString("Xelo - Erreur"));
    QCOMPARE(m_dialogs->shown().at(0).text, warning);
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFile::exists(m_settings->storePath()));
    QCOMPARE(AppSettings::getServer(), QString());
}

void TestSettingsDialog::listFromServer_data() {
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<bool>("all"); // whether the expected rows are the whole list
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("saved names merged ignoring case")
        << true << false << true << QStringList{"XSDLG_ALPHA", "xsdlg_gone", ""} << false
        << QStringList{"+", "xsdlg_alpha+", "xsdlg_beta-", "xsdlg_gone+"};
    QTest::newRow("incomplete settings add nothing")
        << false << false << true << QStringList{"XSDLG_ALPHA", "xsdlg_gone"} << false
        << QStringList{"xsdlg_alpha+", "xsdlg_beta-"};
    QTest::newRow("nothing saved") << true << false << true << QStringList() << false
                                   << QStringList{"xsdlg_alpha-", "xsdlg_beta-"};
    QTest::newRow("wrong password: saved names only")
        << true << false << false << QStringList{"xsdlg_gone", "xsdlg_alpha"} << true
        << QStringList{"xsdlg_alpha+", "xsdlg_gone+"};
    QTest::newRow("PostgreSQL: saved names only")
        << true << true << true << QStringList{"xsdlg_gone", "xsdlg_alpha"} << true
        << QStringList{"xsdlg_alpha+", "xsdlg_gone+"};
    QTest::newRow("PostgreSQL, incomplete settings")
        << false << true << true << QStringList{"xsdlg_gone"} << true << QStringList();
}

void TestSettingsDialog::listFromServer() {
    QFETCH(bool, configured);
    QFETCH(bool, postgres);
    QFETCH(bool, reachable);
    QFETCH(QStringList, saved);
    QFETCH(bool, all);
    QFETCH(QStringList, rows);
    if (configured)
        configure("/srv/backups");
    AppSettings::setDatabases(saved);

    SettingsDialog dialog;
    if (postgres)
        dialog.comboTypeBd->setCurrentIndex(1);
    typeServer(&dialog, reachable ? m_my.password : "wrong");
    QCOMPARE(listed(&dialog, all), rows);
}

// A port that accepts and never answers: the list gives up by itself and shows the saved names.
void TestSettingsDialog::listFromSilentServer() {
    SilentServer silent(std::chrono::seconds(30));
    configure("/srv/backups");
    AppSettings::setDatabases({"xsdlg_gone"});
    SettingsDialog dialog;
    dialog.txtPortServeur->setText(QString::number(silent.port()));
    dialog.txtMotDePasse->setText("pw");
    QTest::keyClick(dialog.txtPortServeur, Qt::Key_Return);

    QCOMPARE(listed(&dialog, true), QStringList{"xsdlg_gone+"});
    QCOMPARE(silent.accepted(), 1);
    QCOMPARE(silent.dropped(), 0);
}

void TestSettingsDialog::editReplacesMarks() {
    configure("/srv/backups");
    AppSettings::setDatabases({"xsdlg_alpha"});
    SettingsDialog dialog;
    typeServer(&dialog, m_my.password);
    QCOMPARE(listed(&dialog, false), QStringList({"xsdlg_alpha+", "xsdlg_beta-"}));
    for (int row = 0; row < dialog.listWidgetDatabases->count(); ++row) {
        QListWidgetItem* item = dialog.listWidgetDatabases->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    QCOMPARE(listed(&dialog, false), QStringList({"xsdlg_alpha-", "xsdlg_beta+"}));

    QTest::keyClick(dialog.txtAdresseServeur, Qt::Key_Return);
    QCOMPARE(listed(&dialog, false), QStringList({"xsdlg_alpha+", "xsdlg_beta-"}));
}

void TestSettingsDialog::check(SettingsDialog* dialog, const QStringList& names) {
    for (const QString& name : names) {
        const QList<QListWidgetItem*> items = dialog->listWidgetDatabases->findItems(name, Qt::MatchExactly);
        QVERIFY2(items.size() == 1, qPrintable(name));
        items.first()->setCheckState(Qt::Checked);
    }
}

void TestSettingsDialog::save_data() {
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("server"); // "*": the fixture's
    QTest::addColumn<QString>("port");   // "*": the fixture's
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("prefixe");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("portValue"); // -1: the fixture's
    QTest::addColumn<QString>("storedPrefixe");

    QTest::newRow("typical") << false << "*"
                             << "*"
                             << "pw"
                             << "  lycée sud " << QStringList{"xsdlg_alpha", "xsdlg_beta"} << -1
                             << "LYCÉESUD";
    QTest::newRow("nothing checked") << false << "*"
                                     << "*"
                                     << "pw"
                                     << "ECOLE" << QStringList() << -1 << "ECOLE";
    QTest::newRow("port 70000 passes") << false << "*"
                                       << "70000"
                                       << "pw"
                                       << "ECOLE" << QStringList{"xsdlg_beta"} << 70000 << "ECOLE";
    QTest::newRow("database name with a blank inside")
        << false << "*"
        << "*"
        << "pw"
        << "ECOLE" << QStringList{"xsdlg odd-name db"} << -1 << "ECOLE";
    // Saved as they passed the checks, without their blanks.
    QTest::newRow("address and port with blanks") << false << " 127.0. 0.1 "
                                                  << "33 06"
                                                  << "pw"
                                                  << "ECOLE" << QStringList() << 3306 << "ECOLE";
    QTest::newRow("password of spaces") << false << "*"
                                        << "*"
                                        << "   "
                                        << "ECOLE" << QStringList() << -1 << "ECOLE";
    QTest::newRow("prefix with other punctuation")
        << false << "*"
        << "*"
        << "pw"
        << "école-1.a_b (sud)" << QStringList() << -1 << "ÉCOLE-1.A_B(SUD)";
    QTest::newRow("PostgreSQL") << true << "*"
                                << "*"
                                << "pw"
                                << "ecole" << QStringList() << -1 << "ECOLE";
}

void TestSettingsDialog::save() {
    QFETCH(bool, postgres);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(QString, prefixe);
    QFETCH(QStringList, checked);
    QFETCH(int, portValue);
    QFETCH(QString, storedPrefixe);
    if (server == "*")
        server = m_my.host;
    if (port == "*")
        port = QString::number(m_my.port);
    if (portValue == -1)
        portValue = m_my.port;
    const QRegularExpression blanks("\\s");
    const QString destination = " /srv/sauvegardes";

    SettingsDialog dialog;
    dialog.show();
    if (postgres)
        dialog.comboTypeBd->setCurrentIndex(1);
    typeServer(&dialog, m_my.password);
    check(&dialog, checked);
    dialog.txtAdresseServeur->setText(server);
    dialog.txtPortServeur->setText(port);
    dialog.txtMotDePasse->setText(password);
    dialog.lineEditRepertoireDestination->setText(destination);
    dialog.lineEditPrefixeFichierBackup->setText(prefixe);
    dialog.btnEnregistrer->click();

    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().at(0).kind, QString("information"));
    QCOMPARE(m_dialogs->shown().at(0).title, QString("Xelo Paramètres"));
    QCOMPARE(m_dialogs->shown().at(0).text, QString("Paramètres enregistrés avec succès."));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    // The singleton takes the form as typed, but for the blanks of address and port; the prefix is trimmed.
    QCOMPARE(AppSettings::getVendor(), postgres ? 1 : 0);
    QCOMPARE(AppSettings::getServer(), QString(server).remove(blanks));
    QCOMPARE(AppSettings::getPort(), portValue);
    QCOMPARE(AppSettings::getPassword(), password);
    QCOMPARE(AppSettings::getDatabases(), checked);
    QCOMPARE(AppSettings::getDestination(), destination);
    QCOMPARE(AppSettings::getPrefixe(), prefixe.trimmed());

    // Every value but the version is encrypted.
    QSettings raw(m_settings->storePath(), QSettings::IniFormat);
    QCOMPARE(raw.value(KEY_VERSION).toString(), QString("1"));
    const QHash<QString, QString> plain = {{KEY_VENDOR, postgres ? "PostgreSQL" : "MySQL"},
                                           {KEY_SERVER, QString(server).remove(blanks)},
                                           {KEY_PORT, QString(port).remove(blanks)},
                                           {KEY_USER, m_my.user},
                                           {KEY_PASSWORD, password},
                                           {KEY_DATABASES, checked.join(',')},
                                           {KEY_DESTINATION, destination},
                                           {KEY_PREFIXE, storedPrefixe}};
    QCOMPARE(raw.allKeys().size(), plain.size() + 1);
#ifndef Q_OS_WIN
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(m_settings->storePath()).permissions() & others, QFile::Permissions());
#endif
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        const QString stored = raw.value(it.key()).toString();
        QVERIFY2(it.value().isEmpty() || stored != it.value(), qPrintable(it.key()));
        QCOMPARE(decryptString(stored, CRYPTO_PASSPHRASE), it.value());
    }

    // What the next start loads.
    AppSettings::setPrefixe(QString());
    AppSettings::setPort(-5);
    MainWindow window;
    QCOMPARE(AppSettings::getVendor(), postgres ? 1 : 0);
    QCOMPARE(AppSettings::getPort(), portValue);
    QCOMPARE(AppSettings::getPrefixe(), storedPrefixe);
    QCOMPARE(AppSettings::getDestination(), destination.trimmed());
    QCOMPARE(AppSettings::getDatabases(), checked.isEmpty() ? QStringList{""} : checked);
}

void TestSettingsDialog::unwritableStore_data() {
    QTest::addColumn<QString>("store"); // what is where the store should be
    QTest::addColumn<QString>("cause");
    // None of these can be written, even by root.
    QTest::newRow("a folder") << "folder"
                              << "c'est un dossier et non un fichier";
    QTest::newRow("a read-only file") << "read-only file"
                                      << "accès refusé";
    QTest::newRow("a file on a read-only disk") << "file on a read-only disk"
                                                << "le dossier est en lecture seule";
    QTest::newRow("nothing, on a read-only disk") << "nothing on a read-only disk"
                                                  << "le dossier est en lecture seule";
}

// The box says why; the store stays as it is, and so do the program's settings.
void TestSettingsDialog::unwritableStore() {
    QFETCH(QString, store);
    QFETCH(QString, cause);
    const QString path = m_settings->storePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
#ifdef Q_OS_LINUX
    std::optional<SmallDisk> disk;
    if (store.endsWith("read-only disk")) {
        disk.emplace(QFileInfo(path).path(), 64 * 1024);
        if (!disk->mounted())
            QSKIP("No right to mount a disk here");
    }
#else
    if (store.endsWith("read-only disk"))
        QSKIP("A disk of the test's own is made on Linux");
#endif
    if (store == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (!store.startsWith("nothing")) {
        QSettings(path, QSettings::IniFormat)
            .setValue(KEY_SERVER, encryptString("avant.example", CRYPTO_PASSPHRASE));
    }
    if (store == "read-only file")
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
#ifdef Q_OS_LINUX
    if (disk)
        QVERIFY(disk->makeReadOnly());
#endif
    QFile file(path);
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    SettingsDialog dialog;
    fillForm(&dialog, "xsdlg_alpha", "/srv/sauvegardes", "ECOLE");
    dialog.btnEnregistrer->click();

    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().at(0).kind, QString("warning"));
    QCOMPARE(m_dialogs->shown().at(0).title, QString("Xelo"));
    QCOMPARE(m_dialogs->shown().at(0).text, "Impossible de sauvegarder les paramètres.\nLe fichier " + path +
                                                " n'a pas pu être écrit : " + cause + ".");
    QVERIFY(dialog.isVisible());
    QCOMPARE(AppSettings::getServer(), QString());
    QCOMPARE(AppSettings::getDatabases(), QStringList());
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             store.startsWith("nothing") ? QStringList() : QStringList{"Xelo.ini"});
    if (store == "folder") {
        QVERIFY(QFileInfo(path).isDir());
        // Only a store file is closed to others: the folder in its place keeps its mode.
        QVERIFY(QFileInfo(path).permissions() & QFile::ExeOwner);
    } else if (!store.startsWith("nothing")) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
}

void TestSettingsDialog::oddStoreSaved_data() {
    QTest::addColumn<QByteArray>("store");
    // A key of the administrator's own, with its value after the save; none when empty.
    QTest::addColumn<QString>("ownKey");
    QTest::addColumn<QString>("ownValue");

    QTest::newRow("key with a blank")
        << QByteArray("[General]\nmot de passe ecole=x\n") << "mot de passe ecole"
        << "x";
    QTest::newRow("key with an accent") << QByteArray("clé=valeur\n") << "clé"
                                        << "valeur";
    QTest::newRow("line without =") << QByteArray("[General]\nune ligne sans egal\nsite=ecole\n") << "site"
                                    << "ecole";
    QTest::newRow("section without ]") << QByteArray("[ecole\nnom=Colline\n") << "ecole/nom"
                                       << "Colline";
    QTest::newRow("stray bytes") << QByteArrayLiteral("[General]\n\xff\xfe\x01\x00\nsite=ecole\n\x80\x02")
                                 << "site"
                                 << "ecole";
    QByteArray noise(4096, 0);
    QRandomGenerator(24).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes only") << noise << QString() << QString();
    QTest::newRow("last line cut short") << QByteArray("[General]\nsite=ecole\nvendor=4F1") << "site"
                                         << "ecole";
}

// A store that Qt reads with an error, or with keys that it writes escaped, saves as a clean one would:
// the box says so, the file holds the typed values for the next start, and the administrator's own keys
// stay.
void TestSettingsDialog::oddStoreSaved() {
    QFETCH(QByteArray, store);
    QFETCH(QString, ownKey);
    QFETCH(QString, ownValue);
    QVERIFY(QDir().mkpath(m_settings->folder() + "/" + ORGANIZATION_NAME));
    {
        QFile file(m_settings->storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(store), store.size());
    }

    SettingsDialog dialog;
    fillForm(&dialog, "xsdlg_alpha", "/srv/sauvegardes", "ECOLE");
    dialog.btnEnregistrer->click();

    QCOMPARE(m_dialogs->kinds(), QStringList{"information"});
    QCOMPARE(m_dialogs->texts(), QStringList{"Paramètres enregistrés avec succès."});
    const QSettings saved(m_settings->storePath(), QSettings::IniFormat);
    QCOMPARE(decryptString(saved.value(KEY_SERVER).toString(), CRYPTO_PASSPHRASE), m_my.host);
    QCOMPARE(decryptString(saved.value(KEY_DATABASES).toString(), CRYPTO_PASSPHRASE), QString("xsdlg_alpha"));
    if (!ownKey.isEmpty())
        QCOMPARE(saved.value(ownKey).toString(), ownValue);

    // The next start.
    AppSettings::setServer(QString());
    AppSettings::setDatabases({});
    AppSettings::setPrefixe(QString());
    MainWindow window;
    QCOMPARE(AppSettings::getServer(), m_my.host);
    QCOMPARE(AppSettings::getPort(), m_my.port);
    QCOMPARE(AppSettings::getPassword(), m_my.password);
    QCOMPARE(AppSettings::getDatabases(), QStringList{"xsdlg_alpha"});
    QCOMPARE(AppSettings::getDestination(), QString("/srv/sauvegardes"));
    QCOMPARE(AppSettings::getPrefixe(), QString("ECOLE"));
}

#ifdef Q_OS_UNIX
void TestSettingsDialog::storeNotWritten_data() {
    QTest::addColumn<int>("room");
    QTest::newRow("no room") << 64;
    // The first write goes through in part: Qt would put the shortened file in place and report no error.
    QTest::newRow("room for a part") << 300;
}

// The store could not be written (as on a full disk): nothing is said saved, nothing changes, not even
// later, and the dialog keeps what was typed for a second try.
void TestSettingsDialog::storeNotWritten() {
    QFETCH(int, room);
    SettingsDialog first;
    fillForm(&first, "xsdlg_alpha", "/srv/sauvegardes", "ECOLE");
    first.btnEnregistrer->click();
    QFile store(m_settings->storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    const QByteArray saved = store.readAll();
    store.close();

    SettingsDialog dialog;
    fillForm(&dialog, "xsdlg_beta", "/srv/autres", "LYCEE");
    {
        const FileSizeLimit full{rlim_t(room)};
        dialog.btnEnregistrer->click();
    }

    QCOMPARE(m_dialogs->kinds(), QStringList({"information", "warning"}));
    QCOMPARE(m_dialogs->shown().at(1).title, QString("Xelo"));
    QCOMPARE(m_dialogs->shown().at(1).text,
             "Impossible de sauvegarder les paramètres.\nLe fichier " + m_settings->storePath() +
                 " n'a pas pu être écrit : le fichier dépasse la taille permise.");
    QVERIFY(dialog.isVisible());
    QCOMPARE(AppSettings::getDatabases(), QStringList{"xsdlg_alpha"});
    QCOMPARE(AppSettings::getPrefixe(), QString("ECOLE"));
    // The next program part that opens the store, once there is room again, neither finds nor writes
    // the refused values.
    AppSettings::setDestination(QString());
    const auto window = std::make_unique<MainWindow>();
    QCOMPARE(AppSettings::getDestination(), QString("/srv/sauvegardes"));
    QCOMPARE(AppSettings::getDatabases(), QStringList{"xsdlg_alpha"});
    QVERIFY(store.open(QIODevice::ReadOnly));
    QCOMPARE(store.readAll(), saved);
    store.close();

    dialog.btnEnregistrer->click();
    QCOMPARE(m_dialogs->texts().last(), QString("Paramètres enregistrés avec succès."));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(AppSettings::getDestination(), QString("/srv/autres"));
    const QSettings raw(m_settings->storePath(), QSettings::IniFormat);
    QCOMPARE(decryptString(raw.value(KEY_PREFIXE).toString(), CRYPTO_PASSPHRASE), QString("LYCEE"));
}
#endif

// A new user configures Xelo from the window alone, then opens the settings again.
void TestSettingsDialog::configureFromWindow() {
    MainWindow window;
    QAction* action = window.findChild<QAction*>("actionFichierParametres");
    QTemporaryDir backups;
    m_dialogs->answerFiles({backups.path()});
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<SettingsDialog*>();
        typeServer(dialog, m_my.password);
        check(dialog, {"xsdlg_beta"});
        dialog->btnParcourrir->click();
        dialog->lineEditPrefixeFichierBackup->setText("ecole");
        emit dialog->lineEditPrefixeFichierBackup->editingFinished();
        dialog->btnEnregistrer->click();
    });
    action->trigger();
    QVERIFY(!window.findChild<SettingsDialog*>());
    QCOMPARE(m_dialogs->texts().last(), QString("Paramètres enregistrés avec succès."));
    QVERIFY(isConfigured());
    QCOMPARE(AppSettings::getDestination(), backups.path());
    QCOMPARE(AppSettings::getDatabases(), QStringList{"xsdlg_beta"});
    QCOMPARE(AppSettings::getPrefixe(), QString("ECOLE"));

    // Reopened on the saved server: its port shown whole, the list from the server with the saved mark.
    QStringList rows;
    QString port;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<SettingsDialog*>();
        rows = listed(dialog, true);
        port = dialog->txtPortServeur->text();
        dialog->reject();
    });
    action->trigger();
    QCOMPARE(port, QString::number(m_my.port));
    QCOMPARE(rows.filter(QRegularExpression("\\+$")), QStringList{"xsdlg_beta+"});
    QVERIFY(rows.size() > 1);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
