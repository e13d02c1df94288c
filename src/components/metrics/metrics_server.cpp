// MetricsServer: a small HTTP server for Prometheus's scrapes.
#include "components/metrics/metrics_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace metrics {
namespace {

// What a connection keeps while its request arrives.
constexpr const char *requestProperty = "romarisRequest";
constexpr const char *answeredProperty = "romarisAnswered";

QByteArray page()
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head><meta charset=\"utf-8\"><title>ロマリス３．０ メトリクス</title></head>\n"
                          "<body>\n<h1>ロマリス３．０ メトリクス</h1>\n"
                          "<p>連続テストの宛先ごとの結果を Prometheus の形式で <a href=\"/metrics\">/metrics</a> に公開しています。</p>\n"
                          "</body>\n</html>\n")
        .toUtf8();
}

} // namespace

MetricsServer::MetricsServer(Source source, int idleMs, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_idleMs(idleMs)
{
    m_server.setMaxPendingConnections(256);
    connect(&m_server, &QTcpServer::newConnection, this, &MetricsServer::onNewConnection);
}

MetricsServer::~MetricsServer()
{
    close();
}

QString MetricsServer::listen(const Endpoint &endpoint)
{
    close();
    m_server.setListenBacklogSize(128);
    if (m_server.listen(endpoint.address, endpoint.port))
        return {};
    return bindFailure(endpoint, m_server.serverError(), m_server.errorString());
}

void MetricsServer::close()
{
    m_server.close();
    // Every open connection is a child of the server object's owner: abort them all.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_connections = 0;
}

void MetricsServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_connections >= m_maximumConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        ++m_connections;
        // Whatever the client does, the connection ends by this time.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        deadline->start(m_idleMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->disconnect(this);
            --m_connections;
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void MetricsServer::onReadyRead(QTcpSocket *socket)
{
    if (socket->property(answeredProperty).toBool()) {
        // Whatever comes after the request is read and dropped until the connection closes.
        socket->skip(socket->bytesAvailable());
        return;
    }
    QByteArray request = socket->property(requestProperty).toByteArray();
    request += socket->read(m_maximumRequestBytes + 1 - request.size());
    qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0)
        end = request.indexOf("\n\n");
    if (end >= 0 && end <= m_maximumRequestBytes) {
        socket->setProperty(requestProperty, QVariant());
        answer(socket, request.left(end));
        return;
    }
    if (request.size() > m_maximumRequestBytes) {
        respond(socket, "431 Request Header Fields Too Large", "text/plain; charset=utf-8",
                "request header too large\n");
        return;
    }
    socket->setProperty(requestProperty, request);
}

void MetricsServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    const qsizetype lineEnd = head.indexOf('\n');
    const QList<QByteArray> parts = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed().split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || !parts[1].startsWith('/')) {
        respond(socket, "400 Bad Request", "text/plain; charset=utf-8", "bad request\n");
        return;
    }
    QByteArray path = parts[1];
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    if (path != "/metrics" && path != "/") {
        respond(socket, "404 Not Found", "text/plain; charset=utf-8", "not found\n");
        return;
    }
    if (parts[0] != "GET") {
        respond(socket, "405 Method Not Allowed", "text/plain; charset=utf-8", "method not allowed\n", "Allow: GET\r\n");
        return;
    }
    ++m_scrapes;
    if (path == "/metrics")
        respond(socket, "200 OK", contentType(), m_source ? m_source() : QByteArray());
    else
        respond(socket, "200 OK", "text/html; charset=utf-8", page());
}

void MetricsServer::respond(QTcpSocket *socket, const QByteArray &status, const QByteArray &type, const QByteArray &body,
                            const QByteArray &extraHeaders)
{
    socket->setProperty(answeredProperty, true);
    socket->skip(socket->bytesAvailable());
    QByteArray response;
    response.reserve(160 + body.size());
    response += "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
    // Buffered: the socket writes as the client takes it, then closes.
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace metrics
