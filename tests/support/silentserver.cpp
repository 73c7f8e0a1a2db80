#include "silentserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

SilentServer::SilentServer(std::chrono::seconds hold)
    : m_hold(hold) {
    start();
    m_listening.acquire();
}

SilentServer::~SilentServer() {
    quit();
    wait();
}

int SilentServer::port() const {
    return m_port;
}

int SilentServer::accepted() const {
    return m_accepted;
}

int SilentServer::dropped() const {
    return m_dropped;
}

void SilentServer::run() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    m_port = server.serverPort();
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++m_accepted;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(m_hold, socket, [this, socket] {
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return;
                ++m_dropped;
                socket->abort();
            });
        }
    });
    m_listening.release();
    exec();
}
