// The files a save makes: the private copy Qt changes, and the scratch file beside the chosen file that
// takes its place. Run as root in a folder another user owns, that user may change the folder between
// any two steps of the save; the save is held at each step to let them.

#include "clientconfig.h"
#include "constants.h"
#include "encryptedfile.h"
#include "passphrasecipher.h"
#include "savesteps.h"
#include "settingsfilewrite.h"
#include "settingsstore.h"
#include "smalldisk.h"
#include "unprivileged.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

const QByteArray SECRET = "mot de passe de root\n";

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct stat linkStatus(const QString& path) {
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Whether the ordinary user may open the file for reading.
bool readableByUser(const QString& path) {
    const std::optional<int> opened = runUnprivileged([&path] {
        const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
        return fd >= 0 ? 0 : 1;
    });
    return opened && *opened == 0;
}

// As the ordinary user: moves the file at name away and puts there a link to target.
bool swapForLink(const QString& name, const QString& target) {
    const std::optional<int> swapped = runUnprivileged([&] {
        const QByteArray path = QFile::encodeName(name);
        if (rename(path.constData(), (path + ".deplace").constData()) != 0 && errno != ENOENT)
            return 1;
        return symlink(QFile::encodeName(target).constData(), path.constData()) == 0 ? 0 : 2;
    });
    return swapped && *swapped == 0;
}

// Whether the folder's file system exchanges two names in one step, as the save does to put back a file
// that another user swapped as it took its place.
bool exchangesNames(const QString& folder) {
    const QString first = folder + "/echange-a";
    const QString second = folder + "/echange-b";
    const bool exchanged = writeFile(first, "a") && writeFile(second, "b") &&
                           renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                                     QFile::encodeName(second).constData(), RENAME_EXCHANGE) == 0;
    QFile::remove(first);
    QFile::remove(second);
    return exchanged;
}

const char* stepName(SaveStep step) {
    switch (step) {
    case SaveStep::CopyChanged:
        return "copy changed";
    case SaveStep::ScratchCreated:
        return "scratch created";
    case SaveStep::ScratchWritten:
        return "scratch written";
    case SaveStep::BeforeReplace:
        return "before replace";
    case SaveStep::Replacing:
        return "replacing";
    }
    return "";
}

} // namespace

class TestScratchFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void madeUpNamesNeverFollowed_data();
    void madeUpNamesNeverFollowed();
    void closedToOthersUntilWhole_data();
    void closedToOthersUntilWhole();
    void savedByOrdinaryUser_data();
    void savedByOrdinaryUser();
    void changeJudgedBeforeItIsSaved_data();
    void changeJudgedBeforeItIsSaved();
    void writtenInPlaceMeanwhile_data();
    void writtenInPlaceMeanwhile();
    void removalThatCannotBeSavedFails();
    void linkLoopRefused();
    void objectReadsTheSavedFile();

private:
    QString save(const QString& writer, const QString& path);

    std::optional<QTemporaryDir> m_dir;
    // A folder of the ordinary user's, where root saves; root's own file beside it.
    QString m_shared;
    QString m_secret;
};

void TestScratchFile::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_shared = m_dir->filePath("partage");
    m_secret = m_dir->filePath("secret");
    QVERIFY(QDir().mkpath(m_shared));
    QVERIFY(writeFile(m_secret, SECRET));
    QVERIFY(chmod(QFile::encodeName(m_secret).constData(), 0600) == 0);
    // The user reaches the shared folder, not the rest.
    QVERIFY(chmod(QFile::encodeName(m_dir->path()).constData(), 0711) == 0);
    if (geteuid() == 0)
        QVERIFY(chown(QFile::encodeName(m_shared).constData(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP) == 0);
}

void TestScratchFile::cleanup() {
    watchSaveSteps({});
    m_dir.reset();
}

QString TestScratchFile::save(const QString& writer, const QString& path) {
    if (writer == "client file")
        return writeClientConfig(path, "nouveau.example", "3306", "motdepasse").error;
    if (writer == "store") {
        QSettings store(path, QSettings::IniFormat);
        return changeSettingsNow(
            store, [](QSettings& settings) { writeStoredValue(settings, KEY_SERVER, "nouveau"); });
    }
    const QString source = m_dir->filePath("sauvegarde.7z");
    if (!QFileInfo::exists(source) && !writeFile(source, QByteArray(300000, 's')))
        return "source non écrite";
    return writeEncryptedFile(source, path);
}

void TestScratchFile::madeUpNamesNeverFollowed_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("exists");  // the chosen file is there before the save
    QTest::addColumn<int>("step");     // where the user steps in
    QTest::addColumn<bool>("scratch"); // the scratch file is swapped, else the chosen file
    QTest::addColumn<bool>("full");    // on a full disk
    QTest::addColumn<QString>("cause");
    const QString scratchReplaced = "la copie de travail a été remplacée pendant l'enregistrement";
    const QString fileReplaced = "le fichier a été remplacé pendant l'enregistrement";
    const int created = int(SaveStep::ScratchCreated);
    const int written = int(SaveStep::ScratchWritten);
    const int before = int(SaveStep::BeforeReplace);
    // Once both names were checked: the rename itself.
    const int replacing = int(SaveStep::Replacing);
    for (const QString writer : {"client file", "backup"}) {
        const QByteArray w = writer.toUtf8();
        QTest::newRow(w + ", scratch swapped once created")
            << writer << true << created << true << false << scratchReplaced;
        // What measured a full disk once wrote through the link.
        QTest::newRow(w + ", scratch swapped once created, full disk")
            << writer << true << created << true << true << "le disque est plein";
        // Mode and owner given by name went to the link's target.
        QTest::newRow(w + ", scratch swapped once written")
            << writer << true << written << true << false << scratchReplaced;
        QTest::newRow(w + ", scratch swapped before it takes the place")
            << writer << true << before << true << false << scratchReplaced;
        QTest::newRow(w + ", file swapped before the scratch takes its place")
            << writer << true << before << false << false << fileReplaced;
        QTest::newRow(w + ", new file's name taken before the scratch takes it")
            << writer << false << before << false << false << fileReplaced;
        QTest::newRow(w + ", scratch swapped as it takes the place")
            << writer << true << replacing << true << false << scratchReplaced;
        QTest::newRow(w + ", file swapped as the scratch takes its place")
            << writer << true << replacing << false << false << fileReplaced;
        QTest::newRow(w + ", scratch swapped as it takes a new file's name")
            << writer << false << replacing << true << false << scratchReplaced;
        QTest::newRow(w + ", new file's name taken as the scratch takes it")
            << writer << false << replacing << false << false << fileReplaced;
    }
    QTest::newRow("store, scratch swapped once written")
        << "store" << true << written << true << false << scratchReplaced;
    QTest::newRow("new store's name taken") << "store" << false << before << false << false << fileReplaced;
}

// Root saves in a folder the ordinary user owns; that user puts links to root's own file in place of the
// names the save made up, or of the chosen file. Root's file is neither written nor given away nor
// opened up, and the save stops with its cause, renaming nothing.
void TestScratchFile::madeUpNamesNeverFollowed() {
    QFETCH(QString, writer);
    QFETCH(bool, exists);
    QFETCH(int, step);
    QFETCH(bool, scratch);
    QFETCH(bool, full);
    QFETCH(QString, cause);
    if (geteuid() != 0)
        QSKIP("Only root may save in another user's folder as another user");
    std::optional<SmallDisk> disk;
    if (full) {
        disk.emplace(m_shared, 256 * 1024);
        if (!disk->mounted())
            QSKIP("No right to mount a disk here");
        QVERIFY(chown(QFile::encodeName(m_shared).constData(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP) == 0);
        QVERIFY(chmod(QFile::encodeName(m_shared).constData(), 0755) == 0);
    }
    if (step == int(SaveStep::Replacing) && exists && !scratch && !exchangesNames(m_shared))
        QSKIP("This file system cannot put the swapped file back");
    const QString path = m_shared + "/config_veldin.ini";
    const QByteArray original = "[database]\nserver=ancien\n";
    // The user's own file, as in a folder of theirs: its owner is what the save gives the scratch file.
    if (exists) {
        QVERIFY(writeFile(path, original));
        QVERIFY(chown(QFile::encodeName(path).constData(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP) == 0);
    }
    if (full)
        QVERIFY(disk->fillUpTo(0));

    bool swapped = false;
    watchSaveSteps([&](SaveStep reached, const QString& file) {
        if (int(reached) == step && !swapped)
            swapped = swapForLink(scratch ? file : path, m_secret);
    });
    const QString reason = save(writer, path);
    watchSaveSteps({});
    QVERIFY(swapped);
    QVERIFY2(reason.contains(cause), qPrintable(reason));

    QCOMPARE(readAll(m_secret), SECRET);
    const struct stat secret = linkStatus(m_secret);
    QCOMPARE(secret.st_uid, uid_t(0));
    QCOMPARE(secret.st_mode & 07777, mode_t(0600));
    // Nothing the user put at the scratch name takes the chosen name, where a later save would follow it.
    if (scratch) {
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readAll(path), exists ? original : QByteArray());
        QCOMPARE(QFileInfo::exists(path), exists);
    }
    // The user's links stay theirs; no file of the save's is left but the one the user moved away.
    for (const QString& name : QDir(m_shared).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString entry = m_shared + '/' + name;
        QVERIFY2(name == "config_veldin.ini" || name == "remplissage" || name.endsWith(".deplace") ||
                     QFileInfo(entry).isSymLink(),
                 qPrintable(name));
    }
}

void TestScratchFile::closedToOthersUntilWhole_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("mode");  // the chosen file's, -1 when the save creates it
    QTest::addColumn<int>("saved"); // the mode it has once saved
    const int anyNewFile = 0666 & ~[] {
        const mode_t mask = umask(0);
        umask(mask);
        return int(mask);
    }();
    // The root password under the fixed key.
    QTest::newRow("client file closed to others") << "client file" << 0640 << 0640;
    QTest::newRow("new client file") << "client file" << -1 << anyNewFile;
    QTest::newRow("new store") << "store" << -1 << 0600;
    QTest::newRow("store") << "store" << 0600 << 0600;
    QTest::newRow("backup closed to others") << "backup" << 0640 << 0640;
}

// At every step of the save, the files it made hold values no other user may read: the private copy in a
// folder closed to others, the scratch file 0600 until it holds all its bytes; only then does it take the
// chosen file's mode. Nothing else is written in the chosen file's folder.
void TestScratchFile::closedToOthersUntilWhole() {
    QFETCH(QString, writer);
    QFETCH(int, mode);
    QFETCH(int, saved);
    const QString path = m_shared + "/config_veldin.ini";
    if (mode >= 0) {
        QVERIFY(writeFile(path, "[database]\nserver=ancien\n"));
        QVERIFY(chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    }
    QStringList steps;
    watchSaveSteps([&](SaveStep step, const QString& file) {
        const QString name = QFileInfo(file).fileName();
        const int fileMode = int(linkStatus(file).st_mode & 07777);
        const bool whole = step == SaveStep::BeforeReplace || step == SaveStep::Replacing;
        if (step == SaveStep::CopyChanged) {
            QCOMPARE(linkStatus(QFileInfo(file).path()).st_mode & 07777, mode_t(0700));
        } else {
            QCOMPARE(fileMode, whole ? saved : 0600);
            QStringList expected{name};
            if (mode >= 0)
                expected << "config_veldin.ini";
            expected.sort();
            QCOMPARE(QDir(m_shared).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                     expected);
        }
        if (!whole && geteuid() == 0)
            QVERIFY2(!readableByUser(file), qPrintable(file));
        steps << stepName(step);
    });
    QCOMPARE(save(writer, path), QString());
    watchSaveSteps({});
    QStringList expected{"scratch created", "scratch written", "before replace", "replacing"};
    if (writer != "backup")
        expected.prepend("copy changed");
    QCOMPARE(steps, expected);
    QCOMPARE(int(linkStatus(path).st_mode & 07777), saved);
    QCOMPARE(QDir(m_shared).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"config_veldin.ini"});
}

void TestScratchFile::savedByOrdinaryUser_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("mode");
    QTest::newRow("client file closed to others") << "client file" << 0640;
    QTest::newRow("store") << "store" << 0600;
    QTest::newRow("backup, read-only") << "backup" << 0440;
}

// An ordinary user saves their own file in their own folder: it keeps its mode and owner, and nothing
// else stays beside it.
void TestScratchFile::savedByOrdinaryUser() {
    QFETCH(QString, writer);
    QFETCH(int, mode);
    if (geteuid() != 0)
        QSKIP("Only root may run a part of the test as another user");
    const QString path = m_shared + "/config_veldin.ini";
    QVERIFY(writeFile(path, "[database]\nserver=ancien\n"));
    QVERIFY(chown(QFile::encodeName(path).constData(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP) == 0);
    QVERIFY(chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    if (writer == "backup")
        QVERIFY(writeFile(m_dir->filePath("sauvegarde.7z"), QByteArray(300000, 's')));
    const std::optional<int> saved = runUnprivileged([&] { return save(writer, path).isEmpty() ? 0 : 1; });
    QCOMPARE(saved, std::optional<int>(0));
    const struct stat info = linkStatus(path);
    QCOMPARE(int(info.st_mode & 07777), mode);
    QCOMPARE(info.st_uid, UNPRIVILEGED_USER);
    QCOMPARE(info.st_gid, UNPRIVILEGED_GROUP);
    QVERIFY(readAll(path) != "[database]\nserver=ancien\n");
    QCOMPARE(QDir(m_shared).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"config_veldin.ini"});
}

void TestScratchFile::changeJudgedBeforeItIsSaved_data() {
    QTest::addColumn<QByteArray>("from"); // what the copy Qt changed holds, replaced
    QTest::addColumn<QByteArray>("to");   // by this
    // A line the change left as it was.
    QTest::newRow("the last line cut short") << QByteArray("note=bonjour\n") << QByteArray("note=bon");
    // The same line, in another group.
    QTest::newRow("the changed key under another group") << QByteArray("[database]") << QByteArray("[autre]");
    QTest::newRow("the changed value not the one set")
        << QByteArray("server=nouveau") << QByteArray("server=ancien");
    QTest::newRow("a removed key still there")
        << QByteArray("[database]\n") << QByteArray("[database]\nuser=root\n");
}

// The copy Qt changed is judged as it is on the disk: whole, holding each key set with its value in its
// group, and none of those removed. Qt may write less than it was given; the file then stays as it was.
void TestScratchFile::changeJudgedBeforeItIsSaved() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QString path = m_shared + "/reglages.ini";
    const QByteArray original = "[database]\nserver=ancien\nuser=root\n\n[zz]\nnote=bonjour\n";
    QVERIFY(writeFile(path, original));
    watchSaveSteps([&](SaveStep step, const QString& file) {
        if (step == SaveStep::CopyChanged) {
            QByteArray changed = readAll(file);
            QVERIFY2(changed.contains(from), changed.constData());
            QVERIFY(writeFile(file, changed.replace(from, to)));
        }
    });
    QSettings settings(path, QSettings::IniFormat);
    const QString reason = writeSettingsFile(settings, [](QSettings& file) {
        file.setValue("database/server", "nouveau");
        file.setValue("database/port", 3306);
        file.remove("database/user");
    });
    QVERIFY2(reason.startsWith("la copie de travail n'a pas pu être écrite en entier"), qPrintable(reason));
    QCOMPARE(readAll(path), original);
    QCOMPARE(QDir(m_shared).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"reglages.ini"});
}

void TestScratchFile::writtenInPlaceMeanwhile_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("while Qt changes the copy") << int(SaveStep::CopyChanged);
    QTest::newRow("before the scratch file takes its place") << int(SaveStep::BeforeReplace);
}

// Another program writes the file in place while it is saved: the save, whose copy lacks that change,
// stops and says why, and the other program's change stays.
void TestScratchFile::writtenInPlaceMeanwhile() {
    QFETCH(int, step);
    const QString path = m_shared + "/config_veldin.ini";
    const QByteArray original = "[database]\nserver=ancien\n";
    const QByteArray added = "[poste]\nnom=secretariat\n";
    QVERIFY(writeFile(path, original));
    watchSaveSteps([&](SaveStep reached, const QString&) {
        if (int(reached) == step) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append) && file.write(added) == added.size());
        }
    });
    QCOMPARE(
        writeClientConfig(path, "nouveau.example", "3306", "motdepasse").error,
        QString("Le fichier n'a pas pu être écrit : le fichier a été modifié par un autre programme pendant "
                "l'enregistrement."));
    QCOMPARE(readAll(path), original + added);
    QCOMPARE(QDir(m_shared).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"config_veldin.ini"});
}

// A change that only removes a key is judged as any other: when it cannot reach the disk, the save says
// so and the key stays.
void TestScratchFile::removalThatCannotBeSavedFails() {
    const SmallDisk disk(m_shared, 256 * 1024);
    if (!disk.mounted())
        QSKIP("No right to mount a disk here");
    const QString path = m_shared + "/reglages.ini";
    const QByteArray original = "[database]\nserver=ancien\nuser=root\n";
    QVERIFY(writeFile(path, original));
    QVERIFY(disk.fillUpTo(0));
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(writeSettingsFile(settings, [](QSettings& file) { file.remove("database/user"); }),
             QString("le disque est plein"));
    QCOMPARE(readAll(path), original);
    QCOMPARE(settings.value("database/user").toString(), QString("root"));
}

// Links that lead back to themselves name no file: the save says so and they stay links.
void TestScratchFile::linkLoopRefused() {
    const QString first = m_shared + "/config_veldin.ini";
    const QString second = m_shared + "/autre.ini";
    QVERIFY(QFile::link(second, first));
    QVERIFY(QFile::link(first, second));
    QCOMPARE(
        writeClientConfig(first, "nouveau.example", "3306", "motdepasse").error,
        QString("Le fichier n'a pas pu être écrit : le chemin passe par une boucle de liens symboliques."));
    QVERIFY(QFileInfo(first).isSymLink());
    QVERIFY(QFileInfo(second).isSymLink());
    QCOMPARE(QDir(m_shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"autre.ini", "config_veldin.ini"}));
}

// The object the save was made through reads the saved file, even one of the same size saved within the
// same millisecond as the file it read, which Qt would take for unchanged.
void TestScratchFile::objectReadsTheSavedFile() {
    const QString path = m_shared + "/reglages.ini";
    QVERIFY(writeFile(path, "[database]\nserver=ancien\n"));
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value("database/server").toString(), QString("ancien"));
    const struct stat original = linkStatus(path);
    watchSaveSteps([&](SaveStep step, const QString& file) {
        if (step == SaveStep::ScratchWritten) {
            const timespec times[2] = {original.st_atim, original.st_mtim};
            QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
        }
    });
    QCOMPARE(writeSettingsFile(settings, [](QSettings& file) { file.setValue("database/server", "autres"); }),
             QString());
    QCOMPARE(settings.value("database/server").toString(), QString("autres"));
}

QTEST_MAIN(TestScratchFile)
#include "tst_scratchfile.moc"
