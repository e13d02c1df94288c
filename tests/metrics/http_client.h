// A small HTTP client for the metrics tests: one request on a connection of its own,
// served by the caller's event loop (the server under test runs on the same thread).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

struct HttpResponse {
    bool closed = false;  // the server closed the connection
    int status = 0;       // 0: no status line came
    QByteArray head;      // status line and headers
    QByteArray body;
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Sends `request` as it stands and reads until the server closes or `waitMs` pass.
inline HttpResponse httpExchange(quint16 port, const QByteArray &request, int waitMs = 5000)
{
    HttpResponse response;
    QTcpSocket socket;
    QByteArray received;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        response.closed = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError || socket.state() == QAbstractSocket::UnconnectedState) {
            response.closed = true;
            loop.quit();
        }
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end >= 0) {
        response.head = received.left(end);
        response.body = received.mid(end + 4);
        const QList<QByteArray> statusLine = response.head.left(response.head.indexOf('\r')).split(' ');
        if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1."))
            response.status = statusLine[1].toInt();
    }
    return response;
}

inline HttpResponse httpGet(quint16 port, const QByteArray &path)
{
    return httpExchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: romaris-test\r\nConnection: close\r\n\r\n");
}
