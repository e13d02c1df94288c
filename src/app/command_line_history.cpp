// The command line's history: listing, export and the recording of its runs.
#include "app/command_line_history.h"

#include "app/command_line.h"
#include "app/command_line_csv.h"
#include "app/command_line_run.h"
#include "app/history_records.h"
#include "components/history/history_texts.h"

#include <QFileInfo>
#include <QSet>

namespace commandLine {
namespace {

// A request carrying only the reason; parseHistory returns it at the first problem, so its mode
// and values stay at their defaults.
HistoryRequest historyFailure(const QString &reason)
{
    HistoryRequest request;
    request.error = reason;
    return request;
}

void printNotice(std::FILE *err, const QString &sentence)
{
    print(err, QStringLiteral("romaris3：") + sentence + QLatin1Char('\n'));
}

} // namespace

// --help, -h or --version anywhere wins, even after --history, so those modes are chosen instead.
bool asksForHistory(const QStringList &arguments)
{
    bool history = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") || argument == QLatin1String("--version"))
            return false;
        if (argument == QLatin1String("--history") || argument.startsWith(QLatin1String("--history="))
            || argument == QLatin1String("--history-export") || argument.startsWith(QLatin1String("--history-export=")))
            history = true;
    }
    return history;
}

// Accepts only long options, each at most once, with the value either after '=' or in the next
// argument; it stops at the first problem and returns a request whose error says why.
HistoryRequest parseHistory(const QStringList &arguments)
{
    HistoryRequest request;
    QSet<QString> seen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        QString value;
        bool valueInline = false;
        // A word without "--" is an unknown option when it starts with a dash (a lone "-"
        // excepted), and a stray argument otherwise.
        if (!option.startsWith(QLatin1String("--")))
            return historyFailure(option.startsWith(QLatin1Char('-')) && option != QLatin1String("-")
                                      ? QStringLiteral("「%1」というオプションはありません。").arg(shortened(option))
                                      : QStringLiteral("余分な引数「%1」があります。").arg(shortened(option)));
        // Only an '=' after the first character splits: "--limit=5" gives option "--limit" and
        // value "5".
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        if (equals > 0) {
            value = option.mid(equals + 1);
            option = option.left(equals);
            valueInline = true;
        }
        // The other modes' options are checked before the known list, so the message names the
        // conflict rather than calling them unknown.
        static const QSet<QString> others{QStringLiteral("--ping"), QStringLiteral("--monitor"), QStringLiteral("--route")};
        if (others.contains(option))
            return historyFailure(QStringLiteral("--history と %1 は一緒に使えません。").arg(option));
        static const QSet<QString> known{QStringLiteral("--history"), QStringLiteral("--history-export"),
                                         QStringLiteral("--target"), QStringLiteral("--limit"), QStringLiteral("--csv")};
        if (!known.contains(option))
            return historyFailure(QStringLiteral("「%1」というオプションはありません。").arg(shortened(option)));
        if (seen.contains(option))
            return historyFailure(QStringLiteral("%1 が２回以上指定されています。").arg(option));
        seen.insert(option);
        if (option == QLatin1String("--history")) {
            if (valueInline)
                return historyFailure(QStringLiteral("--history は値をとりません。"));
            continue;
        }
        if (!valueInline) {
            if (i + 1 >= arguments.size())
                return historyFailure(option == QLatin1String("--history-export")
                                          ? QStringLiteral("--history-export のあとに実行の番号がありません。")
                                          : QStringLiteral("%1 のあとに値がありません。").arg(option));
            // The next argument is taken as it is, even when it starts with "--": "--target
            // --limit" makes "--limit" the target.
            value = arguments.at(++i);
        }
        if (option == QLatin1String("--history-export")) {
            int number = 0;
            // readNumber accepts plain decimal digits in range only, so "0", "-3" or "1e3" get the
            // range message.
            if (!readNumber(value, 1, 999999999, &number))
                return historyFailure(rangeError(option, value, 1, 999999999, QString()));
            request.mode = HistoryRequest::Mode::Export;
            request.run = number;
        } else if (option == QLatin1String("--target")) {
            if (value.isEmpty())
                return historyFailure(QStringLiteral("--target の宛先が空です。"));
            request.target = value;
        } else if (option == QLatin1String("--limit")) {
            if (!readNumber(value, 1, 999999999, &request.limit))
                return historyFailure(rangeError(option, value, 1, 999999999, QStringLiteral("件")));
        } else if (option == QLatin1String("--csv")) {
            if (value.isEmpty())
                return historyFailure(QStringLiteral("--csv のファイル名が空です。"));
            request.csvPath = value;
        }
    }
    // The combination checks run after the loop because the options may come in any order.
    if (seen.contains(QStringLiteral("--history")) && seen.contains(QStringLiteral("--history-export")))
        return historyFailure(QStringLiteral("--history と --history-export は一緒に使えません。"));
    // The mode stays List unless --history-export was seen, so --csv given with --history alone
    // ends here.
    if (request.mode == HistoryRequest::Mode::List && seen.contains(QStringLiteral("--csv")))
        return historyFailure(QStringLiteral("--csv は --history-export と一緒に使ってください（--history は一覧を表示します）。"));
    if (request.mode == HistoryRequest::Mode::Export) {
        if (seen.contains(QStringLiteral("--target")) || seen.contains(QStringLiteral("--limit")))
            return historyFailure(QStringLiteral("--target と --limit は --history と一緒にだけ使えます。"));
        if (request.csvPath.isEmpty())
            return historyFailure(QStringLiteral("--history-export には --csv で書き出すファイルを指定してください。"));
    }
    return request;
}

QString historyUsageError(const QString &program, const QString &reason)
{
    // The reason line comes first, then both usage forms, with %1 standing for the program name in
    // all three lines.
    return program + QStringLiteral("：") + reason + QLatin1Char('\n')
        + QStringLiteral("使い方：%1 --history [--target 宛先] [--limit 件数]\n"
                         "　　　　%1 --history-export 番号 --csv ファイル\n"
                         "くわしくは %1 --help を見てください。\n")
              .arg(program);
}

int runHistory(const HistoryRequest &request, std::FILE *out, std::FILE *err)
{
    const QString path = history::HistoryStore::defaultPath();
    // Listing a history that was never recorded makes no file.
    if (request.mode == HistoryRequest::Mode::List && !path.isEmpty() && !QFileInfo::exists(path))
        return replied;
    history::HistoryStore store;
    store.setCsvWriter(&historyRecords::writeCsv);
    // A store that cannot be opened ends the command as failed; a message after a successful open
    // is only a notice, and the command goes on.
    if (!store.open(path)) {
        printNotice(err, store.lastMessage());
        return failed;
    }
    if (!store.lastMessage().isEmpty())
        printNotice(err, store.lastMessage());

    if (request.mode == HistoryRequest::Mode::List) {
        QString text;
        // Each run's line is built with its target shortened, and the whole list is printed in one
        // piece.
        for (const history::RunInfo &run : store.runs(request.target, request.limit))
            text += history::listLine(run, shortened(run.target)) + QLatin1Char('\n');
        print(out, text);
        return replied;
    }

    // The run number is checked before the CSV file is opened, so an unknown number leaves no new
    // file behind and returns noReply.
    if (!store.run(request.run)) {
        printNotice(err, QStringLiteral("番号 %1 の実行は履歴にありません。").arg(request.run));
        return noReply;
    }
    CsvFile csv(request.csvPath);
    QString problem = csv.open();
    if (!problem.isEmpty()) {
        print(err, QStringLiteral("romaris3：CSV ファイル「%1」を書き込めません：%2\n").arg(shortened(request.csvPath), problem));
        return failed;
    }
    // Only a complete export is committed. On any failure the CsvFile destructor removes the new
    // file, and the named one stays as it was.
    if (!store.writeCsv(request.run, csv.device()))
        problem = csv.writeProblem().isEmpty() ? QStringLiteral("履歴を読めませんでした。") : csv.writeProblem();
    else
        problem = csv.commit();
    if (!problem.isEmpty()) {
        print(err, QStringLiteral("romaris3：CSV ファイル「%1」を書き込めませんでした：%2\n").arg(shortened(request.csvPath), problem));
        return failed;
    }
    return replied;
}

RunHistory::RunHistory(bool record, std::FILE *err)
{
    // With recording off, no store is made, and store() returns null, which the runs take as
    // "record nothing".
    if (!record)
        return;
    m_store = std::make_unique<history::HistoryStore>();
    // A history that cannot be opened is dropped after its notice, so the run continues unrecorded
    // instead of failing.
    if (!m_store->open()) {
        printNotice(err, m_store->lastMessage());
        m_store.reset();
        return;
    }
    if (!m_store->lastMessage().isEmpty())
        printNotice(err, m_store->lastMessage());
    // The store is the connection's context, so the notice handler goes away with it; `err` is
    // captured by value.
    QObject::connect(m_store.get(), &history::HistoryStore::notice, m_store.get(),
                     [err](const QString &sentence) { printNotice(err, sentence); });
}

RunHistory::~RunHistory() = default;

history::HistoryStore *RunHistory::store() const
{
    return m_store.get();
}

} // namespace commandLine
