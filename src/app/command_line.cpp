// The program's command line: modes, option values, usage and version texts.
#include "app/command_line.h"

#include "app_info.h"
#include "components/continuous_test/continuous_test_run.h"
#include "components/metrics/metrics_endpoint.h"
#include "shell/version_text.h"

#include <QSet>

namespace commandLine {
namespace {

// Qt's own options: with one of these first, the arguments belong to the window.
bool isQtOption(const QString &argument)
{
    static const QSet<QString> options{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),   QStringLiteral("qmljsdebugger"),      QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"),    QStringLiteral("reverse"),
        QStringLiteral("session"),  QStringLiteral("style"),              QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"), QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("name"),     QStringLiteral("title"),              QStringLiteral("visual"),
        QStringLiteral("ncols"),    QStringLiteral("cmap"),               QStringLiteral("nograb"),
        QStringLiteral("dograb"),   QStringLiteral("sync"),
    };
    QString name = argument;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return false;
    return options.contains(name.section(QLatin1Char('='), 0, 0));
}

// A word that is not an option: a further target after --monitor's.
bool isTargetWord(const QString &argument)
{
    return !argument.isEmpty() && !argument.startsWith(QLatin1Char('-'));
}

Request only(Mode mode)
{
    Request request;
    request.mode = mode;
    return request;
}

Request failure(const QString &reason)
{
    Request request;
    request.mode = Mode::Error;
    request.error = reason;
    return request;
}

} // namespace

// A whole number in plain decimal digits within [low, high].
bool readNumber(const QString &text, int low, int high, int *value)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int number = text.toInt();
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

QString intervalTooShortError(int shortest)
{
    return QStringLiteral("--interval は %1 ミリ秒以上にしてください（この利用者には ICMP ヘルパーが"
                          "使えないため、データグラムソケットで送ります）。")
        .arg(shortest);
}

QString rangeError(const QString &option, const QString &value, int low, int high, const QString &unit)
{
    return QStringLiteral("%1 の値「%2」が正しくありません。%3～%4%5の整数で指定してください。")
        .arg(option, shortened(value))
        .arg(low)
        .arg(high)
        .arg(unit);
}

Request parse(const QStringList &arguments)
{
    if (arguments.isEmpty() || isQtOption(arguments.first()))
        return Request{};
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return only(Mode::Help);
    }
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--version"))
            return only(Mode::Version);
    }

    Request request;
    request.mode = Mode::Window;
    QSet<QString> seen;
    bool countGiven = false;
    bool monitorOnlyGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        QString value;
        bool valueInline = false;
        if (!option.startsWith(QLatin1Char('-')) || option == QLatin1String("-"))
            return failure(QStringLiteral("余分な引数「%1」があります。").arg(shortened(option)));
        if (!option.startsWith(QLatin1String("--")))
            return failure(QStringLiteral("「%1」というオプションはありません。").arg(shortened(option)));
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        if (equals > 0) {
            value = option.mid(equals + 1);
            option = option.left(equals);
            valueInline = true;
        }
        if (option == QLatin1String("--no-history")) {
            if (valueInline)
                return failure(QStringLiteral("--no-history は値をとりません。"));
            request.recordHistory = false;
            continue;
        }
        static const QSet<QString> known{QStringLiteral("--ping"), QStringLiteral("--monitor"),
                                         QStringLiteral("--timeout"), QStringLiteral("--count"),
                                         QStringLiteral("--interval"), QStringLiteral("--csv"),
                                         QStringLiteral("--metrics"), QStringLiteral("--alert-losses")};
        if (!known.contains(option))
            return failure(QStringLiteral("「%1」というオプションはありません。").arg(shortened(option)));
        if (seen.contains(option))
            return failure(QStringLiteral("%1 が２回以上指定されています。").arg(option));
        seen.insert(option);
        if (!valueInline) {
            if (i + 1 >= arguments.size()) {
                const bool isAddress = option == QLatin1String("--ping") || option == QLatin1String("--monitor");
                return failure(isAddress ? QStringLiteral("%1 のあとに宛先（ホスト名またはＩＰアドレス）がありません。").arg(option)
                                         : QStringLiteral("%1 のあとに値がありません。").arg(option));
            }
            value = arguments.at(++i);
        }

        if (option == QLatin1String("--ping") || option == QLatin1String("--monitor")) {
            const Mode mode = option == QLatin1String("--ping") ? Mode::Ping : Mode::ContinuousTest;
            if (request.mode != Mode::Window)
                return failure(QStringLiteral("--ping と --monitor は一緒に使えません。"));
            if (value.trimmed().isEmpty())
                return failure(QStringLiteral("%1 の宛先が空です。").arg(option));
            request.mode = mode;
            request.address = value;
            // The repeated test takes more targets as the words that follow, up to the next
            // option: each word is split as the one after --monitor is.
            if (mode == Mode::ContinuousTest) {
                while (i + 1 < arguments.size() && isTargetWord(arguments.at(i + 1)))
                    request.address += QLatin1Char(' ') + arguments.at(++i);
                const qsizetype targets = continuous_test::ContinuousTestRun::splitTargets(request.address).size();
                if (targets > continuous_test::maximumTargets)
                    return failure(continuous_test::tooManyTargetsSentence(int(targets)));
            }
        } else if (option == QLatin1String("--timeout")) {
            if (!readNumber(value, continuous_test::minimumTimeoutMs, continuous_test::maximumTimeoutMs, &request.timeoutMs))
                return failure(rangeError(option, value, continuous_test::minimumTimeoutMs, continuous_test::maximumTimeoutMs,
                                          QStringLiteral("ミリ秒")));
        } else if (option == QLatin1String("--count")) {
            if (!readNumber(value, continuous_test::minimumCount, continuous_test::maximumCount, &request.count))
                return failure(rangeError(option, value, continuous_test::minimumCount, continuous_test::maximumCount,
                                          QStringLiteral("回")));
            countGiven = true;
        } else if (option == QLatin1String("--interval")) {
            if (!readNumber(value, continuous_test::rawMinimumIntervalMs, continuous_test::maximumIntervalMs, &request.intervalMs))
                return failure(rangeError(option, value, continuous_test::rawMinimumIntervalMs, continuous_test::maximumIntervalMs,
                                          QStringLiteral("ミリ秒")));
            request.intervalGiven = true;
        } else if (option == QLatin1String("--csv")) {
            if (value.isEmpty())
                return failure(QStringLiteral("--csv のファイル名が空です。"));
            request.csvPath = value;
        } else if (option == QLatin1String("--metrics")) {
            const metrics::Endpoint endpoint = metrics::parseEndpoint(value);
            if (!endpoint.isValid())
                return failure(QStringLiteral("--metrics：") + endpoint.error);
            request.metrics = value;
            monitorOnlyGiven = true;
        } else if (option == QLatin1String("--alert-losses")) {
            if (!readNumber(value, alerts::minimumLosses, alerts::maximumLosses, &request.alertLosses))
                return failure(rangeError(option, value, alerts::minimumLosses, alerts::maximumLosses, QStringLiteral("回")));
            monitorOnlyGiven = true;
        }
    }
    if (request.mode == Mode::Window)
        return failure(QStringLiteral("--ping または --monitor で宛先を指定してください。"));
    if (request.mode == Mode::Ping && (countGiven || request.intervalGiven || !request.csvPath.isEmpty()))
        return failure(QStringLiteral("--count、--interval、--csv は --monitor と一緒にだけ使えます。"));
    if (request.mode == Mode::Ping && monitorOnlyGiven)
        return failure(QStringLiteral("--metrics と --alert-losses は --monitor と一緒にだけ使えます。"));
    return request;
}

QString shortened(const QString &text)
{
    constexpr qsizetype longest = 200;
    if (text.size() <= longest)
        return text;
    // Never cut between the two halves of a character beyond the 16-bit range.
    const qsizetype cut = text.at(longest - 1).isHighSurrogate() ? longest - 1 : longest;
    return text.left(cut) + QStringLiteral("…");
}

QString shortenedQuote(const QString &message)
{
    // The input may itself hold brackets: the quote runs from the first opening one to the
    // last closing one.
    const qsizetype open = message.indexOf(QStringLiteral("「"));
    const qsizetype close = message.lastIndexOf(QStringLiteral("」"));
    if (open < 0 || close <= open)
        return message;
    return message.left(open + 1) + shortened(message.mid(open + 1, close - open - 1)) + message.mid(close);
}

QString usageText(const QString &program)
{
    return QStringLiteral(
               "使い方：\n"
               "  %1                 ロマリス３．０のウインドウを開きます\n"
               "  %1 --ping 宛先 [--timeout ミリ秒] [--no-history]\n"
               "  %1 --monitor 宛先 [--count 回数] [--interval ミリ秒] [--timeout ミリ秒] [--csv ファイル] [--no-history]\n"
               "                     [--metrics アドレス:ポート] [--alert-losses 回数]\n"
               "  %1 --route 宛先 [--count 回数] [--max-hops 数] [--interval ミリ秒] [--timeout ミリ秒] [--csv ファイル] [--no-history]\n"
               "  %1 --history [--target 宛先] [--limit 件数]\n"
               "  %1 --history-export 番号 --csv ファイル\n"
               "  %1 --version | --help\n"
               "\n"
               "宛先はホスト名、ドメイン名またはＩＰアドレス（IPv4、IPv6）です。日本語ドメイン名も使えます。\n"
               "\n"
               "  --ping 宛先         接続テストを１回行い、ウインドウと同じレポートを表示します。\n"
               "                      終了コード：0 応答あり、1 応答なし、2 エラー（名前が見つからない、\n"
               "                      ICMP が許されていないなど。理由は標準エラーに出ます）\n"
               "  --monitor 宛先      連続テストを行い、テストごとに１行、最後に集計を表示します。\n"
               "                      Ctrl+C で止めると、それまでの集計を表示します。\n"
               "                      宛先は %12 個まで指定できます（空白、コンマ、「、」で区切るか、引数を続けて書きます）。\n"
               "                      宛先が複数のときは、各行の先頭に宛先を付け、集計は宛先ごとに表示します。\n"
               "                      --alert-losses を付けると、宛先が続けて応答しなくなったときと応答を再開したときに、\n"
               "                      そのことを１行で表示します。\n"
               "                      終了コード：0 応答が１回以上、1 応答なし、2 エラー\n"
               "                      （宛先が複数のときは、宛先ごとのコードのうち最も大きいもの）\n"
               "  --route 宛先        経路テストを行い、最後（Ctrl+C で止めたときも）に中継ごとの表を表示します。\n"
               "                      --count は回数（既定 10）、--timeout の既定は 2000 です。\n"
               "                      終了コード：0 宛先が応答、1 応答なし、2 エラー\n"
               "  --max-hops 数       経路テストの最大中継数（1～64、既定 30）\n"
               "  --count 回数        連続テストの宛先ごとの回数（%2～%3、既定 %4）\n"
               "  --interval ミリ秒   連続テストの間隔（%5～%6、既定 %7。ICMP データグラムソケットでは %8 以上）\n"
               "  --timeout ミリ秒    応答を待つ時間（%9～%10、既定 %11）\n"
               "  --csv ファイル      連続テストの全結果を CSV（UTF-8）で書き出します\n"
               "  --no-history        この実行を履歴に記録しません（記録しないときも実行はします）\n"
               "  --history           履歴の実行を新しい順に１行ずつ表示します：番号、種類、開始、宛先、\n"
               "                      送信、受信、損失率、平均\n"
               "  --target 宛先       --history で、宛先またはアドレスにこの文字を含む実行だけを表示します\n"
               "  --limit 件数        --history で表示する実行の数（新しい方から）\n"
               "  --history-export 番号\n"
               "                      履歴の番号の実行を --csv のファイルに、そのウインドウと同じ CSV で書き出します。\n"
               "                      終了コード：0 書き出した、1 その番号の実行がない、2 エラー\n"
               "  --metrics アドレス:ポート\n"
               "                      連続テストの間、結果を Prometheus の形式で http://アドレス:ポート/metrics に\n"
               "                      公開します（例 127.0.0.1:9464。ポートだけなら 127.0.0.1）\n"
               "  --alert-losses 回数 何回続けて応答がないと「応答しません」とするか（1～100）\n"
               "  --version           バージョンを表示します\n"
               "  --help              この説明を表示します\n"
               "\n"
               "オプションなしで起動するとウインドウを開きます。--ping、--monitor と --route は画面（ディスプレイ）がなくても動きます。\n")
        .arg(program)
        .arg(continuous_test::minimumCount)
        .arg(continuous_test::maximumCount)
        .arg(continuous_test::defaultCount)
        .arg(continuous_test::rawMinimumIntervalMs)
        .arg(continuous_test::maximumIntervalMs)
        .arg(continuous_test::defaultIntervalMs)
        .arg(continuous_test::datagramMinimumIntervalMs)
        .arg(continuous_test::minimumTimeoutMs)
        .arg(continuous_test::maximumTimeoutMs)
        .arg(continuous_test::defaultTimeoutMs)
        .arg(continuous_test::maximumTargets);
}

QString usageError(const QString &program, const QString &reason)
{
    return program + QStringLiteral("：") + reason + QLatin1Char('\n')
        + QStringLiteral("使い方：%1 --ping 宛先 [--timeout ミリ秒] [--no-history]\n"
                         "　　　　%1 --monitor 宛先 [--count 回数] [--interval ミリ秒] [--timeout ミリ秒] [--csv ファイル] [--no-history]\n"
                         "くわしくは %1 --help を見てください。\n")
              .arg(program);
}

QString versionLine()
{
    return QString::fromUtf16(ROMARIS_TITLE) + QLatin1Char(' ')
        + versionText(ROMARIS_VERSION_MAJOR, ROMARIS_VERSION_MINOR, ROMARIS_VERSION_REVISION) + QLatin1Char('\n');
}

} // namespace commandLine
