#include "portcheck.h"

#include <QElapsedTimer>
#include <QTcpSocket>

bool portAnswers(const QString& address, int port, std::chrono::milliseconds timeout) {
    QTcpSocket socket;
    socket.connectToHost(address, quint16(port));
    const bool answered = socket.waitForConnected(int(timeout.count()));
    socket.abort();
    return answered;
}

bool serverStaysSilent(const QString& address, int port, std::chrono::milliseconds timeout) {
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(address, quint16(port));
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    const qint64 left = qMax<qint64>(1, timeout.count() - clock.elapsed());
    const bool silent = socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(left)) &&
                        socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return silent;
}
