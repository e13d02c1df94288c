// The history: every connection test, repeated run and route trace kept in one SQLite
// file, and found again.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QSqlDatabase;

namespace history {

enum class Kind : int { Single = 1, Continuous = 2, Route = 3 };   // 接続テスト / 連続テスト / 経路テスト
enum class Outcome : int { Reply = 0, NoReply = 1, Error = 2 };

// One run as the list shows it.
struct RunInfo {
    qint64 id = 0;            // the run's number
    Kind kind = Kind::Single;
    QDateTime startedAt, endedAt;   // local time with its offset from UTC; endedAt is invalid while a run goes on
    QString target;           // as typed / as the run names it
    QString address;          // the address the tests went to
    qint64 sent = 0, received = 0;
    double lossPercent = -1;  // -1: nothing ended
    double meanUs = -1;       // -1: no reply
    QString settingsJson;     // the run's settings (count, interval, timeout, max hops…)
    QString reportText;       // a single test's report as shown; a run's summary text
};

// One test of a run. `sentAt` keeps milliseconds and the run's offset from UTC.
struct TestRow {
    qint64 number = 0;        // from 1 for each target of a run
    int target = 0;           // the target's place among the run's targets, from 0
    QDateTime sentAt;
    Outcome outcome = Outcome::NoReply;
    QString replier;          // empty without a reply
    int ttl = -1;             // -1 without a reply
    qint64 microseconds = -1; // -1 without a reply
    QString reason;           // why an Error test failed
};

// One hop of a route trace's table.
struct HopRow {
    int number = 0;
    QStringList addresses;
    QStringList names;        // one per address, empty until known
    qint64 sent = 0, received = 0;
    qint64 lastUs = -1, bestUs = -1, worstUs = -1;
    double meanUs = 0, deviationUs = 0;
    bool isTarget = false;
    int replyTtl = -1;
    QString unreachable;
};

class HistoryStore : public QObject {
    Q_OBJECT
public:
    // The version of the file's layout that this program writes.
    static constexpr int schemaVersion = 2;
    static constexpr int busyTimeoutMs = 5000;
    static constexpr int flushIntervalMs = 1000;
    // Tests kept in memory while the file takes none (a full disk); older ones beyond are dropped.
    static constexpr int maximumPending = 200000;

    // Writes one run's CSV from its stored rows: each feature owns its CSV, and the program
    // installs the writer that turns these rows into the feature's own.
    using CsvWriter = std::function<bool(const HistoryStore &store, const RunInfo &run, QIODevice &out)>;

    static QString defaultPath();   // QStandardPaths::AppDataLocation + "/history.sqlite"
    explicit HistoryStore(QObject *parent = nullptr);
    ~HistoryStore() override;

    // Opens the file on the store's thread (a store moved to a worker thread opens there):
    // false when recording is off, and lastMessage() says why. A broken file is moved aside
    // and a new one started: true, and lastMessage() says so.
    bool open(const QString &path = defaultPath());
    QString lastMessage() const;    // the Japanese sentence of the latest open problem / notice
    bool isOpen() const;
    QString path() const;
    // Whether writes reach the file now: open, and not paused by a full disk or a write error.
    bool isRecording() const;
    void close();                   // writes what is buffered, then lets the file go

    // Recording (buffered; one transaction at most every second, and one at endRun). Call
    // these on the store's own thread. A run that could not be begun has the number 0, and
    // the calls with it do nothing.
    qint64 beginRun(Kind kind, const QString &target, const QDateTime &startedAt, const QString &settingsJson);
    void addTest(qint64 runId, const TestRow &test);
    // sent/received/loss/mean/endedAt/address/reportText, and the settings when `final` has them
    void endRun(qint64 runId, const RunInfo &final);
    qint64 recordSingle(const RunInfo &run, const TestRow &test);   // a single connection test, in one go
    void setHops(qint64 runId, const QList<HopRow> &hops);          // a route trace's table (replaces)
    void flush();                   // writes what is buffered now

    // Reading: from any thread (another thread reads through a connection of its own).
    QList<RunInfo> runs(const QString &targetFilter = {}, int limit = -1) const;   // newest first
    std::optional<RunInfo> run(qint64 id) const;
    QList<TestRow> tests(qint64 runId) const;           // by target, each in number order
    QList<HopRow> hops(qint64 runId) const;
    void setCsvWriter(CsvWriter writer);
    bool writeCsv(qint64 runId, QIODevice &out) const;  // the same CSV as the run's window writes
    int removeRuns(const QList<qint64> &ids);
    int removeOlderThan(int days);                      // 0 = keep for ever; returns runs removed

Q_SIGNALS:
    void notice(const QString &japaneseSentence);       // recording paused (disk full), etc.
    void runsChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace history

Q_DECLARE_TYPEINFO(history::TestRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(history::HopRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(history::RunInfo, Q_RELOCATABLE_TYPE);
