// The command line's history: `--history` lists the runs, `--history-export` writes one
// run's CSV, and the runs of --ping, --monitor and --route are recorded unless
// --no-history.
#pragma once

#include "components/history/history_store.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace commandLine {

struct HistoryRequest {
    enum class Mode { List, Export };
    Mode mode = Mode::List;
    QString target;   // --target: only runs whose target or address holds it
    int limit = -1;   // --limit: at most this many runs, the newest
    qint64 run = 0;   // --history-export: the run's number
    QString csvPath;
    QString error;    // why the arguments are wrong, a Japanese sentence
};

// Whether the arguments ask for the history (--history or --history-export, and neither
// --help nor --version).
bool asksForHistory(const QStringList &arguments);
HistoryRequest parseHistory(const QStringList &arguments);
QString historyUsageError(const QString &program, const QString &reason);

// Lists the runs, newest first, one line each starting with the run's number (0; 2 when
// the history cannot be read), or writes one run's CSV (0; 1 when there is no such run; 2
// when the history or the file cannot be used).
int runHistory(const HistoryRequest &request, std::FILE *out, std::FILE *err);

// The history that a command-line run records into: none with --no-history. A history
// that cannot be opened, and a notice while recording (a full disk), say so on `err` in
// Japanese, and the run goes on.
class RunHistory {
public:
    RunHistory(bool record, std::FILE *err);
    ~RunHistory();
    RunHistory(const RunHistory &) = delete;
    RunHistory &operator=(const RunHistory &) = delete;

    // The open history, or null when nothing is recorded.
    history::HistoryStore *store() const;

private:
    std::unique_ptr<history::HistoryStore> m_store;
};

} // namespace commandLine
