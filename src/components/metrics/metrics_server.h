// MetricsServer: a small HTTP server for Prometheus's scrapes: GET /metrics and GET /.
#pragma once

#include "components/metrics/metrics_endpoint.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;
class QTimer;

namespace metrics {

// Serves the exposition that `source` gives at the time of each request. Everything runs
// on the event loop of the thread that made it, without ever waiting: requests are read as
// they come, responses are buffered and written as the client takes them, so a slow or
// hostile client delays nothing else. Only GET /metrics (the exposition) and GET / (a short
// page) are served; another path gets 404, another method 405, a request that is no HTTP
// 400. Each response closes its connection. Limits: a request head over
// maximumRequestBytes gets 431 and is closed; beyond maximumConnections at once, a new
// connection is closed at once; a connection that has not sent its whole request, or has
// not taken its whole response, idleMs after it opened is cut off.
class MetricsServer : public QObject {
    Q_OBJECT
public:
    using Source = std::function<QByteArray()>;
    static constexpr int defaultMaximumRequestBytes = 8192;
    static constexpr int defaultMaximumConnections = 16;
    static constexpr int defaultIdleMs = 5000;

    explicit MetricsServer(Source source, int idleMs = defaultIdleMs, QObject *parent = nullptr);
    ~MetricsServer() override;

    // Starts serving: an empty string, or why not (a Japanese sentence). Serving again
    // closes the earlier listener and its connections first.
    QString listen(const Endpoint &endpoint);
    void close();
    bool isListening() const { return m_server.isListening(); }
    // The port listened on (the one chosen when 0 was asked for).
    quint16 port() const { return m_server.serverPort(); }

    int connectionCount() const { return m_connections; }
    // Requests answered with 200 since the start: for the tests and the benchmark.
    qint64 scrapes() const { return m_scrapes; }

    static QByteArray contentType() { return QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"); }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &status, const QByteArray &type, const QByteArray &body,
                 const QByteArray &extraHeaders = {});
    void answer(QTcpSocket *socket, const QByteArray &head);

    Source m_source;
    int m_idleMs;
    int m_maximumRequestBytes = defaultMaximumRequestBytes;
    int m_maximumConnections = defaultMaximumConnections;
    QTcpServer m_server;
    int m_connections = 0;
    qint64 m_scrapes = 0;
};

} // namespace metrics
