// MetricsRegistry: every target's figures in the Prometheus text exposition format.
#include "components/metrics/metrics_registry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace metrics {

void MetricsRegistry::record(const QString &target, const Sample &sample)
{
    auto found = m_targets.find(target);
    if (found == m_targets.end()) {
        m_order.push_back(target);
        found = m_targets.insert(target, Figures{});
    }
    Figures &f = *found;
    ++f.sent;
    f.latestReplied = sample.replied;
    if (!sample.replied)
        return;
    ++f.received;
    if (sample.ttl >= 0)
        f.lastTtl = sample.ttl;
    const qint64 microseconds = std::max<qint64>(0, sample.microseconds);
    f.rttMicroseconds += microseconds;
    const double seconds = double(microseconds) / 1e6;
    std::size_t bucket = 0;
    while (bucket < bucketBounds.size() && seconds > bucketBounds[bucket])
        ++bucket;
    ++f.buckets[bucket];
}

MetricsRegistry::Figures MetricsRegistry::figures(const QString &target) const
{
    return m_targets.value(target);
}

void MetricsRegistry::clear()
{
    m_order.clear();
    m_targets.clear();
}

QString escapeLabelValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            escaped += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else
            escaped += c;
    }
    return escaped;
}

QString numberText(double value)
{
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // Plain decimals where they stay short ("0.0001", not "1e-04"): the bounds read as
    // people and other exporters write them.
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-9 && magnitude < 1e15))
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray MetricsRegistry::render() const
{
    QString text;
    text.reserve(256 + int(m_order.size()) * 1600);
    const auto family = [&text](const char *name, const char *type, const char *help) {
        text += QLatin1String("# HELP ") + QLatin1String(name) + QLatin1Char(' ') + QLatin1String(help) + QLatin1Char('\n');
        text += QLatin1String("# TYPE ") + QLatin1String(name) + QLatin1Char(' ') + QLatin1String(type) + QLatin1Char('\n');
    };
    std::vector<QString> labels;
    labels.reserve(m_order.size());
    for (const QString &target : m_order)
        labels.push_back(QStringLiteral("target=\"") + escapeLabelValue(target) + QLatin1Char('"'));
    const auto each = [&](const char *name, auto value) {
        for (std::size_t i = 0; i < m_order.size(); ++i) {
            const QString figure = value(m_targets[m_order[i]]);
            if (figure.isNull())
                continue;
            text += QLatin1String(name) + QLatin1Char('{') + labels[i] + QLatin1String("} ") + figure + QLatin1Char('\n');
        }
    };

    family("probe_success", "gauge", "Whether the latest test of the target got a reply (1) or not (0).");
    each("probe_success", [](const Figures &f) { return QString::number(f.latestReplied ? 1 : 0); });
    family("romaris_ping_sent_total", "counter", "ICMP echo requests sent to the target.");
    each("romaris_ping_sent_total", [](const Figures &f) { return QString::number(f.sent); });
    family("romaris_ping_received_total", "counter", "ICMP echo replies received from the target.");
    each("romaris_ping_received_total", [](const Figures &f) { return QString::number(f.received); });

    family("romaris_ping_rtt_seconds", "histogram", "Response time of the target's replies in seconds.");
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        const Figures &f = m_targets[m_order[i]];
        qint64 cumulative = 0;
        for (std::size_t b = 0; b <= bucketBounds.size(); ++b) {
            cumulative += f.buckets[b];
            const QString bound = b < bucketBounds.size() ? numberText(bucketBounds[b]) : QStringLiteral("+Inf");
            text += QLatin1String("romaris_ping_rtt_seconds_bucket{") + labels[i] + QLatin1String(",le=\"") + bound
                + QLatin1String("\"} ") + QString::number(cumulative) + QLatin1Char('\n');
        }
        text += QLatin1String("romaris_ping_rtt_seconds_sum{") + labels[i] + QLatin1String("} ")
            + numberText(double(f.rttMicroseconds) / 1e6) + QLatin1Char('\n');
        text += QLatin1String("romaris_ping_rtt_seconds_count{") + labels[i] + QLatin1String("} ")
            + QString::number(f.received) + QLatin1Char('\n');
    }

    family("romaris_ping_last_ttl", "gauge", "TTL of the target's latest reply.");
    each("romaris_ping_last_ttl", [](const Figures &f) { return f.lastTtl < 0 ? QString() : QString::number(f.lastTtl); });
    return text.toUtf8();
}

} // namespace metrics
