// Where the metrics are served: "ADDRESS:PORT" read from typed text, and the Japanese
// sentences about it.
#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QString>

namespace metrics {

// The address the metrics are served on unless the user names another: loopback only.
constexpr const char *defaultAddress = "127.0.0.1";
constexpr quint16 defaultPort = 9464;

struct Endpoint {
    QHostAddress address;
    quint16 port = 0;
    QString error; // why the text is not an address and port, a Japanese sentence

    bool isValid() const { return error.isEmpty(); }
    // "127.0.0.1:9464", "[::1]:9464".
    QString text() const;
};

// "127.0.0.1:9464", "[::1]:9464", "localhost:9464", or a port alone ("9464", ":9464") on
// the default address. Addresses are numeric (or localhost); the port is 1 to 65535.
// Full-width digits and colons are read as their ASCII forms.
Endpoint parseEndpoint(const QString &text);

// A warning when the address is not a loopback address: anyone who reaches this machine
// can read the metrics then. Empty for a loopback address.
QString exposureWarning(const Endpoint &endpoint);

// Why the metrics cannot be served on the endpoint, from the socket error of the bind.
QString bindFailure(const Endpoint &endpoint, QAbstractSocket::SocketError error, const QString &errorString);

} // namespace metrics
