/*
 * Polls the window through QTest::qWaitFor until its action named actionBaseDeDonneesRestaurer is
 * enabled, its progress bar is hidden and every QProcess child has stopped, and returns whether
 * all of that held within timeoutMs.
 */
#include "windowidle.h"

#include <QAction>
#include <QProcess>
#include <QProgressBar>
#include <QWidget>
#include <QtTest>

bool waitForWindowIdle(QWidget* window, int timeoutMs) {
    auto* action = window->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesRestaurer"));
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    return QTest::qWaitFor(
        [&] {
            // The two widget checks come first, so the child processes are only listed once the
            // window itself looks idle.
            if (!action->isEnabled() || !bar->isHidden())
                return false;
            const QList<QProcess*> processes = window->findChildren<QProcess*>();
            return std::all_of(processes.cbegin(), processes.cend(), [](const QProcess* process) {
                return process->state() == QProcess::NotRunning;
            });
        },
        timeoutMs);
}
