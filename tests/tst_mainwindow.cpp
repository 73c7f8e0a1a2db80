#include "mainwindow.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void form();
    void menus_data();
    void menus();
    void busyState();
    void quitAndClose_data();
    void quitAndClose();
    void aboutBox();
    void randomStringAlphabet();

private:
    QStringList actionTexts(const QString& menuName) const;
    void startChild(QProcess* process);

    WindowTestFixture m_app;
};

void TestMainWindow::init() {
    m_app.init();
}

void TestMainWindow::cleanup() {
    m_app.cleanup();
}

QStringList TestMainWindow::actionTexts(const QString& menuName) const {
    QStringList texts;
    const auto* menu = m_app.window()->findChild<QMenu*>(menuName);
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

void TestMainWindow::form() {
    QCOMPARE(m_app.window()->windowTitle(), QString("Xelo"));
    QCOMPARE(m_app.window()->size(), QSize(520, 250));
    QCOMPARE(m_app.window()->minimumSize(), QSize(520, 250));
    QCOMPARE(m_app.window()->maximumSize(), QSize(520, 250));
    auto* bar = m_app.window()->findChild<QProgressBar*>("progressBar");
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->geometry(), QRect(40, 180, 441, 25));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(bar->format(), QString("EN COURS %p%"));
    QVERIFY(!bar->isTextVisible());

    QStringList titles;
    for (QAction* action : m_app.window()->findChild<QMenuBar*>("menuBar")->actions())
        titles << action->text();
    QCOMPARE(titles, QStringList({"&Fichier", "&Base de données", "&?"}));
}

void TestMainWindow::menus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("Fichier") << "menuFichier"
                             << QStringList{"&Paramètres",
                                            "Générer le fichier de configuration pour les clients", "--",
                                            "&Quitter"};
    QTest::newRow("Base de données") << "menuBaseDeDonnees"
                                     << QStringList{"&Installer le serveur",
                                                    "&Créer la base de données",
                                                    "&Mettre à jour la base de données",
                                                    "Mettre à niveau certaines base de données",
                                                    "&Sauvegarder la base de données",
                                                    "&Restaurer la base de données",
                                                    "--",
                                                    "&Exporter Les données de base",
                                                    "&Importer les données de base",
                                                    "Créer un patch"};
    QTest::newRow("?") << "menuAide" << QStringList{"&Aide", "A &Propos", "A Propos de &Qt"};
}

void TestMainWindow::menus() {
    QFETCH(QString, menu);
    QFETCH(QStringList, texts);
    QCOMPARE(actionTexts(menu), texts);
}

void TestMainWindow::busyState() {
    const QStringList busy = {"actionFichierParametres",        "actionFichierQuitter",
                              "actionBaseDeDonneesCreer",       "actionBaseDeDonneesMettreAJour",
                              "actionBaseDeDonneesSauvegarder", "actionBaseDeDonneesRestaurer"};
    const QList<QAction*> all = m_app.window()->findChildren<QAction*>(QRegularExpression("^action"));
    QCOMPARE(all.size(), 15);
    auto* bar = m_app.window()->findChild<QProgressBar*>("progressBar");

    m_app.window()->setActionsEnabled(false);
    for (QAction* action : all)
        QVERIFY2(action->isEnabled() != busy.contains(action->objectName()),
                 qPrintable(action->objectName()));
    QVERIFY(!bar->isHidden());

    m_app.window()->setActionsEnabled(true);
    for (QAction* action : all)
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    QVERIFY(bar->isHidden());
}

void TestMainWindow::startChild(QProcess* process) {
    m_app.window()->m_process = process;
    process->start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(process->waitForStarted());
}

void TestMainWindow::quitAndClose_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("child running") << true << false << int(QMessageBox::NoButton) << false;
    QTest::newRow("idle, No") << false << false << int(QMessageBox::No) << false;
    QTest::newRow("idle, Yes") << false << false << int(QMessageBox::Yes) << true;
    // After a backup or restore the last step's process stays behind; it must not block quitting.
    QTest::newRow("child ended, Yes") << false << true << int(QMessageBox::Yes) << true;
}

void TestMainWindow::quitAndClose() {
    QFETCH(bool, running);
    QFETCH(bool, ended);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    m_app.window()->show();
    QProcess* child = new QProcess(m_app.window());
    if (running || ended)
        startChild(child);
    if (ended) {
        child->kill();
        QVERIFY(child->waitForFinished());
    }

    // Closing the window.
    if (!running)
        m_app.dialogs().answerButton(QMessageBox::StandardButton(answer));
    QCOMPARE(m_app.window()->close(), closes);
    const ScriptedDialogs::Shown box = m_app.dialogs().shown().value(0);
    if (running) {
        QCOMPARE(box.kind, QString("warning"));
        QCOMPARE(box.title, QString("Xelo - Avertissement"));
        QCOMPARE(box.text,
                 QString("Un processus est en cours d'exécution. Veuillez attendre qu'il se termine."));
    } else {
        QCOMPARE(box.kind, QString("question"));
        QCOMPARE(box.title, QString("Xelo - Quitter?"));
        QCOMPARE(box.text, QString("Voulez-vous quitter l'application?"));
    }

    // The "Quitter" action asks the same; the event loop quits only when confirmed.
    m_app.window()->show();
    if (!running)
        m_app.dialogs().answerButton(QMessageBox::StandardButton(answer));
    QTimer::singleShot(0, m_app.window()->findChild<QAction*>("actionFichierQuitter"), &QAction::trigger);
    QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(-1); });
    const int code = qApp->exec();
    QCOMPARE(code == 0, closes);
    QCOMPARE(m_app.dialogs().shown().size(), 2);
    QCOMPARE(m_app.dialogs().shown().at(1).text, box.text);

    if (running) {
        child->kill();
        child->waitForFinished();
    }
}

void TestMainWindow::aboutBox() {
    m_app.window()->findChild<QAction*>("actionAPropos")->trigger();
    QCOMPARE(m_app.dialogs().shown().size(), 1);
    QCOMPARE(m_app.dialogs().shown().at(0).kind, QString("information"));
    QCOMPARE(m_app.dialogs().shown().at(0).title, QString("Xelo - A propos"));
    QCOMPARE(m_app.dialogs().shown().at(0).text,
             QString("Outil de sauvegarde des données pour la suite VELDIN\nVersion 2018.0.15.0"));
    m_app.window()->findChild<QAction*>("actionAide")->trigger();
    QCOMPARE(m_app.dialogs().shown().size(), 1);
}

void TestMainWindow::randomStringAlphabet() {
    QCOMPARE(randomString(0), QByteArray());
    const QByteArray text = randomString(500);
    QCOMPARE(text.size(), 500);
    static const QRegularExpression allowed(R"(^[!@#$%&*?+=;()\[\]{}0-9A-Za-z]+$)");
    QVERIFY(allowed.match(QString::fromLatin1(text)).hasMatch());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
