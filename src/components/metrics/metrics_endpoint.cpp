// Where the metrics are served: "ADDRESS:PORT" from typed text, and the sentences about it.
#include "components/metrics/metrics_endpoint.h"

namespace metrics {

QString Endpoint::text() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']') : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

Endpoint parseEndpoint(const QString &typed)
{
    Endpoint endpoint;
    const QString text = typed.normalized(QString::NormalizationForm_KC).trimmed();
    const auto refuse = [&](const QString &why) {
        endpoint.error = why;
        return endpoint;
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("メトリクスのアドレスが空です。「127.0.0.1:9464」のように指定してください。"));
    QString host;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0 || text.mid(close + 1, 1) != QLatin1String(":"))
            return refuse(QStringLiteral("メトリクスのアドレス「%1」が正しくありません。IPv6 アドレスは「[::1]:9464」のように指定してください。").arg(typed));
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else {
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) {
            port = text;
        } else {
            if (text.indexOf(QLatin1Char(':')) != colon)
                return refuse(QStringLiteral("メトリクスのアドレス「%1」が正しくありません。IPv6 アドレスは「[::1]:9464」のように角かっこで囲んでください。").arg(typed));
            host = text.left(colon);
            port = text.mid(colon + 1);
        }
    }
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        host = QLatin1String(host.isEmpty() ? defaultAddress : "127.0.0.1");
    if (!endpoint.address.setAddress(host) || !endpoint.address.scopeId().isEmpty())
        return refuse(QStringLiteral("メトリクスのアドレス「%1」が正しくありません。数字のＩＰアドレスとポート番号を「127.0.0.1:9464」のように指定してください。").arg(typed));
    bool digits = !port.isEmpty() && port.size() <= 5;
    for (const QChar c : port)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int number = digits ? port.toInt() : 0;
    if (number < 1 || number > 65535)
        return refuse(QStringLiteral("メトリクスのポート番号「%1」が正しくありません。1～65535 の整数で指定してください。").arg(port));
    endpoint.port = quint16(number);
    return endpoint;
}

QString exposureWarning(const Endpoint &endpoint)
{
    if (endpoint.address.isLoopback())
        return {};
    return QStringLiteral("警告：メトリクスを %1 で公開します。ループバック以外のアドレスなので、ほかのコンピュータからも宛先と応答時間を読めます。")
        .arg(endpoint.text());
}

QString bindFailure(const Endpoint &endpoint, QAbstractSocket::SocketError error, const QString &errorString)
{
    QString why;
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        why = QStringLiteral("このポートはほかのプログラムが使っています");
        break;
    case QAbstractSocket::SocketAccessError:
        why = QStringLiteral("1024 未満のポートを使う権限がありません");
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        why = QStringLiteral("このコンピュータにないアドレスです");
        break;
    default:
        why = errorString;
        break;
    }
    return QStringLiteral("メトリクスを %1 で公開できません（%2）。別のポートを指定してください。").arg(endpoint.text(), why);
}

} // namespace metrics
