#include "constants.h"
#include "logger.h"
#include "mainwindow.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char** argv) {
    qputenv("MARIADB_TLS_DISABLE_PEER_VERIFICATION", "1");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);

    QApplication::setApplicationVersion(APPLICATION_VERSION);
    QApplication::setOrganizationName(ORGANIZATION_NAME);
    QApplication::setOrganizationDomain(ORGANIZATION_DOMAIN);
    QApplication::setApplicationName(APPLICATION_NAME);

    debugLine(QStringLiteral("applicationDirPath : ") + QCoreApplication::applicationDirPath());

    MainWindow window;
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           QGuiApplication::primaryScreen()->availableGeometry()));
    window.show();
    return app.exec();
}
