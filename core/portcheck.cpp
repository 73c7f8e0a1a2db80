#include "portcheck.h"

#include <QTcpSocket>

bool portAnswers(const QString& address, int port, std::chrono::milliseconds timeout) {
    QTcpSocket socket;
    socket.connectToHost(address, quint16(port));
    const bool answered = socket.waitForConnected(int(timeout.count()));
    socket.abort();
    return answered;
}
