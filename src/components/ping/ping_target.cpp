// PingTarget: typed text turned into the address or name a ping goes to, or the reason why not.
#include "components/ping/ping_target.h"

#include "platform/visible_text.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

#include <limits>

#include <net/if.h>

namespace {

// Typed text echoed in a sentence is cut at this many characters and ends with "…".
constexpr qsizetype longestEcho = 200;

QString echoed(const QString &text)
{
    if (text.size() <= longestEcho)
        return text;
    // Never cut between the two halves of a character beyond the 16-bit range.
    const qsizetype cut = text.at(longestEcho - 1).isHighSurrogate() ? longestEcho - 1 : longestEcho;
    return text.left(cut) + QStringLiteral("…");
}

QString unusableText(const QString &typed)
{
    return QStringLiteral("「%1」はアドレスにもホスト名にも使えない文字列です。").arg(visibleControls(echoed(typed)));
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

int adaptBias(qint64 delta, qint64 points, bool first)
{
    delta = first ? delta / 700 : delta / 2;
    delta += delta / points;
    int k = 0;
    while (delta > ((36 - 1) * 26) / 2) {
        delta /= 35;
        k += 36;
    }
    return int(k + (36 * delta) / (delta + 38));
}

// The length of a label in its ASCII form: itself when it is ASCII, else "xn--" and its
// Punycode, counted as the encoder would write it (the encoder itself refuses a label
// that comes out too long, and would not say by how much).
qsizetype asciiLabelLength(const QString &label)
{
    const QList<uint> points = label.normalized(QString::NormalizationForm_KC).toLower().toUcs4();
    qsizetype basic = 0;
    for (const uint c : points)
        basic += c < 0x80 ? 1 : 0;
    if (basic == points.size())
        return basic;
    qsizetype length = basic + (basic > 0 ? 1 : 0);
    qint64 n = 0x80;
    qint64 delta = 0;
    int bias = 72;
    qsizetype handled = basic;
    while (handled < points.size()) {
        qint64 next = std::numeric_limits<qint64>::max();
        for (const uint c : points) {
            if (c >= n && c < next)
                next = c;
        }
        delta += (next - n) * (handled + 1);
        n = next;
        for (const uint c : points) {
            if (c < n)
                ++delta;
            if (c != n)
                continue;
            qint64 q = delta;
            for (int k = 36;; k += 36) {
                const int t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
                if (q < t)
                    break;
                ++length;
                q = (q - t) / (36 - t);
            }
            ++length;
            bias = adaptBias(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return 4 + length;
}

// Why a host name is too long for the resolver; empty when it is not.
QString nameLengthProblem(const QString &name)
{
    if (name.size() > PingTarget::maximumNameLength)
        return QStringLiteral("宛先が長すぎます（%1文字）。ホスト名は%2文字までです。")
            .arg(name.size())
            .arg(PingTarget::maximumNameLength);
    const QStringList labels = name.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const qsizetype bytes = asciiLabelLength(labels.at(i));
        if (bytes > PingTarget::maximumLabelBytes)
            return QStringLiteral("宛先の%1番目のラベル（点で区切られた部分）が長すぎます（%2バイト）。ラベルは%3バイトまでです。")
                .arg(i + 1)
                .arg(bytes)
                .arg(PingTarget::maximumLabelBytes);
    }
    return {};
}

// Why the zone of an IPv6 address names no interface of this computer; empty when it does
// or when the address needs none.
QString zoneProblem(const QHostAddress &address, const QString &text)
{
    const QString zone = address.scopeId();
    if (zone.isEmpty()) {
        if (address.isLinkLocal() && address.protocol() == QAbstractSocket::IPv6Protocol)
            return QStringLiteral("リンクローカルアドレス「%1」には、使うネットワークインターフェースを「%」のあとに付けてください（例：%1%eth0）。")
                .arg(text);
        return {};
    }
    bool numeric = false;
    const uint index = zone.toUInt(&numeric);
    char name[IF_NAMESIZE] = {};
    const bool exists = numeric ? index != 0 && if_indextoname(index, name) != nullptr
                                : zone.size() < IF_NAMESIZE && if_nametoindex(zone.toLocal8Bit().constData()) != 0;
    if (exists)
        return {};
    return QStringLiteral("アドレス「%1」のゾーン「%2」に当たるネットワークインターフェースがこのコンピュータにありません。")
        .arg(text, echoed(zone));
}

} // namespace

QString PingTarget::fold(const QString &typed)
{
    // Compatibility folding turns full-width letters, digits and "．" into ASCII; the
    // ideographic full stop (also what the half-width one folds to) is a dot in a host name.
    QString folded = typed.normalized(QString::NormalizationForm_KC);
    folded.replace(QChar(0x3002), QLatin1Char('.'));
    return folded.trimmed();
}

QHostAddress PingTarget::usualAddress(QHostAddress address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (address.isEqual(QHostAddress(QHostAddress::AnyIPv6), QHostAddress::StrictConversion))
        address = QHostAddress(QHostAddress::LocalHostIPv6);
    else if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        address = QHostAddress(v4);
    if (address == QHostAddress(QHostAddress::AnyIPv4))
        address = QHostAddress(QHostAddress::LocalHost);
    return address;
}

PingTarget PingTarget::fromText(const QString &typed)
{
    PingTarget target;
    const auto refuse = [&target](const QString &reason) {
        target.reason = reason;
        return target;
    };
    // A control character (a pasted line break, tab or NUL) belongs to no address or host
    // name: refused before anything else, wherever it stands in the text.
    if (hasControlCharacter(typed))
        return refuse(unusableText(typed));

    QString text = fold(typed);
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.isEmpty())
        return refuse(QStringLiteral("テストするアドレスが空です。"));

    QHostAddress address;
    if (address.setAddress(text)) {
        address = usualAddress(address);
        const QString zone = zoneProblem(address, text);
        if (!zone.isEmpty())
            return refuse(zone);
        target.text = text;
        target.host = address.toString();
        target.family = address.protocol() == QAbstractSocket::IPv4Protocol ? Family::V4 : Family::V6;
        return target;
    }

    const QString tooLong = nameLengthProblem(text);
    if (!tooLong.isEmpty())
        return refuse(tooLong);

    const QByteArray ace = QUrl::toAce(text);
    if (ace.isEmpty() || ace.contains('\0'))
        return refuse(unusableText(typed));

    // Names under the reserved top-level domain "invalid" never exist: they fail at once,
    // without asking any resolver.
    const QByteArray lower = ace.toLower();
    if (lower == "invalid" || lower == "invalid." || lower.endsWith(".invalid") || lower.endsWith(".invalid."))
        return refuse(QStringLiteral("ホスト名「%1」は存在しない名前のために予約されています。").arg(text));

    target.text = text;
    target.host = QString::fromLatin1(ace);
    target.family = Family::Name;
    return target;
}
