#include "servicecontrol.h"

#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

// The per-user service registry, in a temporary XDG_DATA_HOME: what other programs write there and
// read back must keep its layout.
class TestServiceControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startStopCycle();
    void notRegistered_data();
    void notRegistered();
    void programMissing();
    void stalePidFile_data();
    void stalePidFile();
    void homeWhenNoDataHome();

private:
    QString registry() const;
    // Registers NAME with a command line that runs a shell script from a folder holding a blank.
    void registerService(const QString& name, const QString& commandLine);
    QString sleeper();
    qint64 pidOf(const QString& name) const;
    static bool alive(qint64 pid);

    QTemporaryDir* m_dataHome = nullptr;
    QByteArray m_home;
    QList<qint64> m_started;
};

// The services start detached; their processes come back to this test, which reaps them, so that
// none is left behind as an unreaped process.
void TestServiceControl::initTestCase() {
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void TestServiceControl::init() {
    m_dataHome = new QTemporaryDir;
    m_home = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", m_dataHome->path().toUtf8());
}

void TestServiceControl::cleanup() {
    for (qint64 pid : m_started) {
        ::kill(pid_t(pid), SIGKILL);
        ::waitpid(pid_t(pid), nullptr, 0);
    }
    m_started.clear();
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", m_home);
    delete m_dataHome;
}

QString TestServiceControl::registry() const {
    return m_dataHome->path() + "/xelo-services";
}

void TestServiceControl::registerService(const QString& name, const QString& commandLine) {
    QDir().mkpath(registry());
    QFile file(registry() + "/" + name + ".cmd");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(commandLine.toUtf8() + "\n# anything after the first line is not read\n");
}

QString TestServiceControl::sleeper() {
    const QString folder = m_dataHome->path() + "/dossier avec blanc";
    QDir().mkpath(folder);
    const QString script = folder + "/sleeper.sh";
    QFile file(script);
    [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
    file.write("#!/bin/sh\necho \"$1\" > \"$2\"\nexec sleep 300\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    return script;
}

qint64 TestServiceControl::pidOf(const QString& name) const {
    QFile file(registry() + "/" + name + ".pid");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool TestServiceControl::alive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ::kill(pid_t(pid), 0) == 0;
    const QByteArray line = stat.readAll();
    return line.at(line.lastIndexOf(") ") + 2) != 'Z';
}

void TestServiceControl::startStopCycle() {
    const QString marker = m_dataHome->filePath("argument reçu");
    registerService("MySQL51", "\"" + sleeper() + "\" \"un argument\" \"" + marker + "\"");
    QVERIFY(!isServiceRunning("MySQL51"));

    QTest::ignoreMessage(QtDebugMsg, "startService: Service  \"MySQL51\"  démarré avec succès.");
    QVERIFY(startService("MySQL51"));
    const qint64 pid = pidOf("MySQL51");
    QVERIFY(pid > 0);
    m_started << pid;
    QVERIFY(alive(pid));
    QVERIFY(isServiceRunning("MySQL51"));
    const auto received = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_COMPARE(received(), QByteArray("un argument\n"));

    QTest::ignoreMessage(QtDebugMsg, "startService: Le service  \"MySQL51\"  est déjà en cours d'exécution.");
    QVERIFY(startService("MySQL51"));
    QCOMPARE(pidOf("MySQL51"), pid);

    QTest::ignoreMessage(QtDebugMsg, "stopService: Service  \"MySQL51\"  arrêté avec succès.");
    QVERIFY(stopService("MySQL51"));
    QVERIFY(!QFile::exists(registry() + "/MySQL51.pid"));
    QVERIFY(!isServiceRunning("MySQL51"));
    QTRY_VERIFY(!alive(pid));

    QTest::ignoreMessage(QtDebugMsg, "stopService: Le service  \"MySQL51\"  est déjà arrêté.");
    QVERIFY(stopService("MySQL51"));
    QVERIFY(QFile::exists(registry() + "/MySQL51.cmd"));

    QTest::ignoreMessage(QtDebugMsg, "removeService: Service  \"MySQL51\"  supprimé avec succès.");
    QVERIFY(removeService("MySQL51"));
    QCOMPARE(QDir(registry()).entryList(QDir::Files), QStringList());
    QTest::ignoreMessage(QtDebugMsg,
                         "startService: Impossible d'ouvrir le service  \"MySQL51\" . Erreur:  1060");
    QVERIFY(!startService("MySQL51"));
}

void TestServiceControl::notRegistered_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown") << "Inconnu"
                             << "1060";
    QTest::newRow("other case") << "mysql51"
                                << "1060";
    QTest::newRow("leaves the folder") << "../xelo-services/MySQL51"
                                       << "123";
    QTest::newRow("empty") << ""
                           << "123";
}

void TestServiceControl::notRegistered() {
    QFETCH(QString, name);
    QFETCH(QString, code);
    registerService("MySQL51", "\"" + sleeper() + "\"");

    const QByteArray quotedName = "\"" + name.toUtf8() + "\"";
    QTest::ignoreMessage(QtDebugMsg, "startService: Impossible d'ouvrir le service  " + quotedName +
                                         " . Erreur:  " + code.toUtf8());
    QVERIFY(!startService(name));
    QTest::ignoreMessage(QtDebugMsg, "stopService: Impossible d'ouvrir le service  " + quotedName +
                                         " . Erreur:  " + code.toUtf8());
    QVERIFY(!stopService(name));
    QTest::ignoreMessage(QtDebugMsg, "removeService: Impossible d'ouvrir le service  " + quotedName +
                                         " . Erreur:  " + code.toUtf8());
    QVERIFY(!removeService(name));
    QVERIFY(!isServiceRunning(name));
    QCOMPARE(QDir(registry()).entryList(QDir::Files), QStringList{"MySQL51.cmd"});
}

void TestServiceControl::programMissing() {
    registerService("Absent", "\"" + m_dataHome->filePath("pas de programme") + "\" --console");
    QTest::ignoreMessage(QtDebugMsg,
                         "startService: Impossible de démarrer le service  \"Absent\" . Erreur:  2");
    QVERIFY(!startService("Absent"));
    QVERIFY(!QFile::exists(registry() + "/Absent.pid"));
    QVERIFY(!isServiceRunning("Absent"));
}

void TestServiceControl::stalePidFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("ended process") << "ended";
    QTest::newRow("ended, not reaped by its parent") << "zombie";
    QTest::newRow("not a number") << "garbage";
}

// A pid file left by a service that ended on its own (or by a reboot) does not count as running.
void TestServiceControl::stalePidFile() {
    QFETCH(QString, kind);
    registerService("MySQL51", "\"" + sleeper() + "\"");
    QByteArray stale = "garbage";
    if (kind == "ended") {
        QProcess ended;
        ended.start("true");
        QVERIFY(ended.waitForStarted());
        stale = QByteArray::number(ended.processId());
        QVERIFY(ended.waitForFinished());
    } else if (kind == "zombie") {
        // The shell's child ends after the shell has become sleep, which never waits for it.
        const QString pidPath = m_dataHome->filePath("zombie.pid");
        QProcess parent;
        parent.start("sh", {"-c", "sleep 1 & echo $! > \"$0\"; exec sleep 300", pidPath});
        QVERIFY(parent.waitForStarted());
        m_started << parent.processId();
        QTRY_VERIFY(QFileInfo(pidPath).size() > 0);
        QFile file(pidPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        stale = file.readAll().trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(!alive(stale.toLongLong()), 10000);
        QVERIFY(::kill(pid_t(stale.toLongLong()), 0) == 0);
        parent.kill();
        parent.waitForFinished();
    }
    QFile pidFile(registry() + "/MySQL51.pid");
    QVERIFY(pidFile.open(QIODevice::WriteOnly));
    pidFile.write(stale + "\n");
    pidFile.close();

    QVERIFY(!isServiceRunning("MySQL51"));
    QTest::ignoreMessage(QtDebugMsg, "stopService: Le service  \"MySQL51\"  est déjà arrêté.");
    QVERIFY(stopService("MySQL51"));
    QVERIFY(!pidFile.exists());

    QVERIFY(pidFile.open(QIODevice::WriteOnly));
    pidFile.write(stale + "\n");
    pidFile.close();
    QTest::ignoreMessage(QtDebugMsg, "startService: Service  \"MySQL51\"  démarré avec succès.");
    QVERIFY(startService("MySQL51"));
    m_started << pidOf("MySQL51");
    QVERIFY(QByteArray::number(pidOf("MySQL51")) != stale);
    QVERIFY(isServiceRunning("MySQL51"));
}

void TestServiceControl::homeWhenNoDataHome() {
    qputenv("HOME", m_dataHome->path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QDir().mkpath(m_dataHome->path() + "/.local/share/xelo-services");
    QFile file(m_dataHome->path() + "/.local/share/xelo-services/Maison.cmd");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("sleep 300\n");
    file.close();

    QTest::ignoreMessage(QtDebugMsg, "startService: Service  \"Maison\"  démarré avec succès.");
    const bool started = startService("Maison");
    QFile pidFile(m_dataHome->path() + "/.local/share/xelo-services/Maison.pid");
    if (pidFile.open(QIODevice::ReadOnly))
        m_started << pidFile.readAll().trimmed().toLongLong();
    QVERIFY(started);
    QVERIFY(isServiceRunning("Maison"));
    QTest::ignoreMessage(QtDebugMsg, "stopService: Service  \"Maison\"  arrêté avec succès.");
    QVERIFY(stopService("Maison"));
}

QTEST_GUILESS_MAIN(TestServiceControl)
#include "tst_servicecontrol.moc"
