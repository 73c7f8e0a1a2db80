#include "operationboxes.h"

#include "clientoutput.h"
#include "constants.h"
#include "dialogs.h"
#include "fileaccesserror.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scriptrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <exception>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("OperationBoxes", text);
}

} // namespace

std::unique_ptr<QTemporaryDir> temporaryFolderOrBox(QWidget* parent, const QString& title) {
    auto folder = std::make_unique<QTemporaryDir>();
    if (folder->isValid())
        return folder;
    Dialogs::critical(parent, title,
                      tr("Impossible de créer un dossier temporaire : %1").arg(folder->errorString()));
    return nullptr;
}

bool decryptOrBox(QWidget* parent, const QString& source, const QString& target, const QString& title,
                  const QString& damagedText) {
    try {
        decryptFile(source, target, CRYPTO_PASSPHRASE);
        return true;
    } catch (const FileAccessError& e) {
        debugLine(QStringLiteral("DECRYPTION FAILED: ") + QString::fromUtf8(e.what()));
        const QString reason = platform::fileErrorText(e.systemError());
        if (e.side() == FileAccessError::Reading) {
            Dialogs::critical(
                parent, title,
                tr("Impossible de lire le fichier %1 : %2.").arg(QDir::toNativeSeparators(source), reason));
        } else {
            Dialogs::critical(parent, title,
                              tr("Le fichier %1 n'a pas pu être déchiffré : impossible d'écrire dans le "
                                 "dossier %2 (%3). Le fichier lui-même n'est pas en cause.")
                                  .arg(QDir::toNativeSeparators(source),
                                       QDir::toNativeSeparators(QFileInfo(target).absolutePath()), reason));
        }
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("DECRYPTION FAILED: ") + QString::fromUtf8(e.what()));
        Dialogs::critical(parent, title, damagedText);
    }
    return false;
}

QString undecryptablePatchText(const QString& name) {
    return tr("Impossible de déchiffrer le fichier %1 : il est endommagé ou ce n'est pas un patch valide.")
        .arg(name);
}

void unpreparedScriptBox(QWidget* parent, const FileFailure& failure) {
    debugLine(QStringLiteral("Script not written: ") + failure.path + QStringLiteral(" : ") + failure.reason);
    Dialogs::critical(parent, tr("Xelo - Erreur"),
                      tr("Impossible de préparer le script %1 : %2.")
                          .arg(QDir::toNativeSeparators(failure.path), failure.reason));
}

void scriptProcessErrorBox(QWidget* parent, const QProcess& process, QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
        debugLine(QStringLiteral("Execute process failed to start "));
    debugLine(
        QStringLiteral("[processExecuteError] Une erreur est survenue lors de l'exécution du script' : ") +
        process.errorString());
    Dialogs::critical(
        parent, tr("Xelo - Erreur"),
        tr("Une erreur est survenue lors de l'exécution du script : %1").arg(process.errorString()));
}

QString clientWords(const QProcess& process) {
    const QString output = ClientOutput::errorText(process);
    return output.isEmpty() ? tr("Le programme n'a donné aucun message d'erreur.") : clientWords(output);
}

QString clientWords(const QString& words) {
    const QString shown = ClientOutput::lastWords(words);
    if (shown != words)
        debugLine(QStringLiteral("CLIENT ERROR OUTPUT : ") + words);
    return shown;
}

QString unsavedSettingsText(const QString& storePath, const QString& cause) {
    return tr("Impossible de sauvegarder les paramètres.") + QLatin1Char('\n') +
           tr("Le fichier %1 n'a pas pu être écrit : %2.").arg(QDir::toNativeSeparators(storePath), cause);
}

QString silentServerText(const QString& server, int port) {
    return tr("Le serveur %1 (port %2) accepte la connexion mais ne répond pas.").arg(server).arg(port);
}

void unlistedDatabasesBox(QWidget* parent, const QString& title, const QString& server, int port,
                          const QString& reason) {
    debugLine(QStringLiteral("LIST DATABASES ERROR : ") + reason);
    // Said while the dialog is being made: over the window that opens it, not in a corner of the screen.
    QWidget* over =
        parent && !parent->isVisible() && parent->parentWidget() ? parent->parentWidget() : parent;
    Dialogs::warning(over, title,
                     tr("Impossible d'obtenir la liste des bases de données du serveur %1 (port %2).\n"
                        "Cause : %3")
                         .arg(server, QString::number(port), reason));
}
