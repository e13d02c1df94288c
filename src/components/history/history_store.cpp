// The history's file: opening it (a newer, broken or unwritable file included), the
// buffered recording and the reading.
#include "components/history/history_store.h"

#include "components/history/history_schema.h"

#include <QAtomicInteger>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace history {
namespace {

// SQLite's own result codes, as Qt's driver hands them on.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteFull = 13;
constexpr int sqliteCantOpen = 14;
constexpr int sqliteNotADatabase = 26;
constexpr int sqliteReadOnly = 8;
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;

// Extended codes carry the primary code in their low byte: 267 & 0xff gives 11, the corrupt code.
// A native code that is not a number gives -1, which matches none of the constants above.
int sqliteCode(const QSqlError &error)
{
    // Extended codes carry the primary code in their low byte.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// Prefers the database's own wording, then the driver's, then a fixed sentence, so every message
// built from it has a reason to show.
QString why(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("原因は不明です") : text;
}

// Atomic because connections are also named from reading threads. Each name it hands out is new
// within the process, so two connections never share one.
QAtomicInteger<quint64> connectionSerial;

QString newConnectionName()
{
    return QStringLiteral("romaris_history_%1").arg(connectionSerial.fetchAndAddRelaxed(1));
}

// -1 (or the given `none`) means "no value" and becomes a NULL typed as qint64. For example, a ttl
// of -1 is stored as NULL, and the readers turn NULL back into -1.
QVariant nullable(qint64 value, qint64 none = -1)
{
    return value == none ? QVariant(QMetaType::fromType<qint64>()) : QVariant(value);
}

// Any negative figure becomes NULL. runFrom() reads a NULL loss or mean back as -1.
QVariant nullableReal(double value)
{
    return value < 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(value);
}

// A text for a NOT NULL column: Qt binds a null QString as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// The stored milliseconds are UTC and the offset is the one in force when the time was taken, so a
// time reads back with its own local clock.
QDateTime fromStored(qint64 ms, int offsetSeconds)
{
    // A fixed offset, not a QTimeZone: a time zone object per test costs four times as much.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetSeconds);
}

// The columns of a run, in the order runFrom() reads them.
const QString runColumns = QStringLiteral(
    "id, kind, started_ms, offset_s, ended_ms, ended_offset_s, target, address, sent, received, loss, mean_us, settings, "
    "report");

// Reads by position, so it depends on runColumns keeping this exact order. A NULL end leaves
// endedAt invalid, meaning the run never ended. A NULL loss or mean gives -1, the same marker
// nullableReal() turns into NULL.
RunInfo runFrom(const QSqlQuery &query)
{
    RunInfo run;
    run.id = query.value(0).toLongLong();
    run.kind = Kind(query.value(1).toInt());
    run.startedAt = fromStored(query.value(2).toLongLong(), query.value(3).toInt());
    if (!query.isNull(4))
        run.endedAt = fromStored(query.value(4).toLongLong(), query.value(5).toInt());
    run.target = query.value(6).toString();
    run.address = query.value(7).toString();
    run.sent = query.value(8).toLongLong();
    run.received = query.value(9).toLongLong();
    run.lossPercent = query.isNull(10) ? -1 : query.value(10).toDouble();
    run.meanUs = query.isNull(11) ? -1 : query.value(11).toDouble();
    run.settingsJson = query.value(12).toString();
    run.reportText = query.value(13).toString();
    return run;
}

// Hop addresses and names are kept as one text each, a line per entry.
QString joined(const QStringList &list)
{
    return list.join(QLatin1Char('\n'));
}

// Pads the names to `count` so that names line up with addresses by index. With a count of 3,
// "a\nb" gives "a", "b" and an empty name. A count of 0 returns nothing, because splitting an
// empty text would still give one empty entry. A longer text is not cut.
QStringList split(const QString &text, qsizetype count)
{
    if (count == 0)
        return {};
    QStringList list = text.split(QLatin1Char('\n'));
    while (list.size() < count)
        list.append(QString());
    return list;
}

} // namespace

// Holds the open connection and everything buffered between writes. The buffers are filled by
// addTest(), setHops() and endRun(), and emptied by flush() only after its transaction commits.
struct HistoryStore::Private {
    // A test waiting for the next write.
    struct Pending {
        qint64 run;
        int target;
        qint64 number;
        // Milliseconds since the run started, not since the epoch, so that it fits the tests
        // table's at_ms.
        qint64 sentMs;
        Outcome outcome;
        int ttl;
        qint64 microseconds;
        QString replier;
        QString reason;
    };
    // What the store knows of a run it records: its start, for the tests' times, and its
    // figures so far, written with each batch so that a run cut short lists what it had.
    struct Active {
        qint64 startedMs = 0;
        qint64 sent = 0, received = 0;
        // The sum of reply times in microseconds, divided by `received` when the mean is written.
        double sumUs = 0;
        // Set by addTest(), cleared after a commit. flush() updates a run's figures only while
        // this is set.
        bool changed = false;
    };

    QString path;
    QString connection;      // the store's own, on its thread
    bool open = false;
    bool paused = false;     // writes fail for now; batches wait and are tried again
    // The latest notice or refusal, read through lastMessage().
    QString message;
    QTimer *timer = nullptr; // a child of the store: it moves with it to another thread
    CsvWriter csvWriter;

    // Capped at maximumPending by addTest(). Tests beyond the cap are still counted in the run's
    // figures but are not stored.
    std::vector<Pending> pending;
    // One entry per run from beginRun() until the flush carrying its end commits. A run absent
    // here takes no tests, hops or end.
    QHash<qint64, Active> active;
    // Only the latest hop list per run is kept. flush() replaces the run's stored hops with it.
    QHash<qint64, QList<HopRow>> pendingHops;
    QHash<qint64, RunInfo> pendingEnds;
    // A cache from text to its row number in the texts table. flush() drops entries made in a
    // transaction that rolled back.
    QHash<QString, qint64> textIds;

    // The `false` argument fetches the existing connection without trying to open it.
    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }
};

// A connection for one call: the store's own on its thread, else one made for the call
// (a connection belongs to the thread that made it).
class HistoryConnection {
public:
    // On a closed store, m_db stays invalid and isValid() is false. On the store's thread, it
    // borrows the store's connection and leaves m_name empty, so the destructor leaves that
    // connection alone. On any other thread, it opens a private connection to the same file with
    // the same busy timeout.
    HistoryConnection(const HistoryStore &store, const QString &own, const QString &path, bool open)
    {
        if (!open)
            return;
        if (QThread::currentThread() == store.thread()) {
            m_db = QSqlDatabase::database(own, false);
            return;
        }
        m_name = newConnectionName();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(HistoryStore::busyTimeoutMs));
        m_db.open();
    }
    // m_db is reset before removeDatabase() so that no handle to the connection is still alive
    // when Qt removes it.
    ~HistoryConnection()
    {
        if (m_name.isEmpty())
            return;
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Copies are refused because two copies would each remove the same named connection.
    HistoryConnection(const HistoryConnection &) = delete;
    HistoryConnection &operator=(const HistoryConnection &) = delete;

    bool isValid() const { return m_db.isOpen(); }
    const QSqlDatabase &db() const { return m_db; }

private:
    QSqlDatabase m_db;
    QString m_name;
};

// Empty when the platform gives no writable data folder. open() turns an empty path into its "no
// folder" message.
QString HistoryStore::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/history.sqlite");
}

// The single-shot timer starts only when the first item of a batch is buffered (addTest() and
// setHops() check isActive()). A batch is therefore written about flushIntervalMs after its first
// item, however many follow.
HistoryStore::HistoryStore(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    d->timer->setInterval(flushIntervalMs);
    connect(d->timer, &QTimer::timeout, this, &HistoryStore::flush);
}

HistoryStore::~HistoryStore()
{
    close();
}

QString HistoryStore::lastMessage() const
{
    return d->message;
}

bool HistoryStore::isOpen() const
{
    return d->open;
}

QString HistoryStore::path() const
{
    return d->path;
}

bool HistoryStore::isRecording() const
{
    // A paused store is still open: tests are buffered and retried, so recording only counts as
    // running while writes succeed.
    return d->open && !d->paused;
}

void HistoryStore::close()
{
    // Buffered tests are written before the state is cleared. Whatever a failed flush leaves
    // behind is discarded below, not kept for a later open().
    if (d->open)
        flush();
    d->timer->stop();
    d->open = false;
    d->paused = false;
    d->pending.clear();
    d->active.clear();
    d->pendingHops.clear();
    d->pendingEnds.clear();
    d->textIds.clear();
    // The inner block ends the QSqlDatabase copy before removeDatabase(), which needs no live
    // handle to the connection.
    if (!d->connection.isEmpty()) {
        {
            QSqlDatabase db = d->database();
            db.close();
        }
        QSqlDatabase::removeDatabase(d->connection);
        d->connection.clear();
    }
}

namespace {

// MovedAside asks open() to move the broken file aside and try once more on a fresh file.
enum class Opening { Opened, Refused, MovedAside };

QString unwritableSentence(const QString &folder)
{
    return QStringLiteral("履歴のフォルダー「%1」に書き込めないため、履歴は記録しません。").arg(folder);
}

// One try at the file on an open connection; `sentence` says why it was refused or where a
// broken file went.
Opening prepare(const QString &connection, const QString &path, bool mayMoveAside, QString *sentence)
{
    // The steps run in order: open, read the stored version, switch to WAL, migrate, compact a
    // first-layout file, and probe for a write lock. Each failure maps SQLite's code to a
    // sentence. Can't-open and read-only always become the unwritable-folder sentence, since they
    // come from the folder or mount rather than the file's content.
    const QString folder = QFileInfo(path).absolutePath();
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(HistoryStore::busyTimeoutMs));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        const int code = sqliteCode(error);
        *sentence = code == sqliteCantOpen || code == sqliteReadOnly
            ? unwritableSentence(folder)
            : QStringLiteral("履歴のファイル「%1」を開けないため、履歴は記録しません：%2").arg(path, why(error));
        return Opening::Refused;
    }

    // Nothing is written before the version is known: a file of a newer program or of
    // another one stays byte for byte as it was.
    const StoredVersion stored = storedVersion(db);
    if (stored.kind == StoredVersion::Kind::Unreadable) {
        const int code = sqliteCode(stored.error);
        // Only a corrupt file or a non-database may be moved aside, and only on the first try. On
        // the second try, the same codes are refused instead.
        if ((code == sqliteCorrupt || code == sqliteNotADatabase) && mayMoveAside)
            return Opening::MovedAside;
        *sentence = code == sqliteCantOpen || code == sqliteReadOnly
            ? unwritableSentence(folder)
            : QStringLiteral("履歴のファイル「%1」を読めないため、履歴は記録しません：%2").arg(path, why(stored.error));
        return Opening::Refused;
    }
    if (stored.kind == StoredVersion::Kind::Foreign) {
        *sentence = QStringLiteral("「%1」は履歴のファイルではないため、そのままにして、履歴は記録しません。").arg(path);
        return Opening::Refused;
    }
    // A file from a newer program is left untouched, since migrate() only knows layouts up to
    // schemaVersion.
    if (stored.version > HistoryStore::schemaVersion) {
        *sentence = QStringLiteral("履歴のファイル「%1」はこの版より新しいロマリスの形式（%2）のため、そのままにして、履歴は記録しません。")
                        .arg(path)
                        .arg(stored.version);
        return Opening::Refused;
    }

    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()
        || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        const QSqlError error = query.lastError();
        const int code = sqliteCode(error);
        *sentence = code == sqliteReadOnly || code == sqliteCantOpen || !error.isValid()
            ? unwritableSentence(folder)
            : QStringLiteral("履歴のファイル「%1」を開けないため、履歴は記録しません：%2").arg(path, why(error));
        return Opening::Refused;
    }
    // Commits reach the disk at checkpoints: a killed program loses nothing it committed,
    // a power cut at most its latest commits.
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    QSqlError error;
    // migrate() may fail on a file that looked readable until now. Corruption found here still
    // leads to a move aside on the first try.
    if (!migrate(db, migrations(), &error)) {
        const int code = sqliteCode(error);
        if ((code == sqliteCorrupt || code == sqliteNotADatabase) && mayMoveAside)
            return Opening::MovedAside;
        *sentence = code == sqliteReadOnly || code == sqliteCantOpen ? unwritableSentence(folder)
            : code == sqliteFull ? QStringLiteral("ディスクがいっぱいのため、履歴は記録しません。")
                                 : QStringLiteral("履歴のファイル「%1」を準備できないため、履歴は記録しません：%2").arg(path, why(error));
        return Opening::Refused;
    }
    // Bringing a file of the first layout up rewrites its tests: the room the old ones took
    // goes back to the disk once. Where it cannot now (another process is reading, the disk
    // is full), the file keeps that room for the tests to come.
    if (stored.version == 1)
        query.exec(QStringLiteral("VACUUM"));
    // A file that can be read but not written (a read-only mount) takes no write lock.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *sentence = unwritableSentence(folder);
        return Opening::Refused;
    }
    // The probe transaction is ended at once, so opening leaves nothing written by the probe.
    query.exec(QStringLiteral("ROLLBACK"));
    return Opening::Opened;
}

// Moves a broken file aside with its journal, under a name no file has yet; the new name,
// or empty when it could not be moved.
QString moveAside(const QString &path)
{
    // The broken file gets a name made of its path and today's date in ISO form. If that name, or
    // its journal, already exists, "-2", "-3" and so on are added until both are free.
    const QString aside = QStringLiteral("%1.broken-%2").arg(path, QDate::currentDate().toString(Qt::ISODate));
    QString target = aside;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = aside + QStringLiteral("-%1").arg(n);
    // An empty result tells open() that the file could not be moved, and open() then refuses to
    // record.
    if (!QFile::rename(path, target))
        return {};
    // Its journal belongs to it: a new file must never take it for its own.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        // The journal files are moved only when present, and a failed journal move does not undo
        // the main file's move.
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, target + suffix);
    }
    return target;
}

} // namespace

bool HistoryStore::open(const QString &path)
{
    // Opening always starts from a closed store, so calling open() again writes out and drops
    // everything from the previous file first.
    close();
    d->path = path;
    d->message.clear();
    if (path.isEmpty()) {
        d->message = QStringLiteral("履歴を置くフォルダーが見つからないため、履歴は記録しません。");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        d->message = QStringLiteral("SQLite のドライバー（libqt6sql6-sqlite）がないため、履歴は記録しません。");
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // The folder must allow both writing and entering, because SQLite creates the journal files
    // next to the history file.
    if (!QDir().mkpath(folder) || ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        d->message = unwritableSentence(folder);
        return false;
    }
    // A device or a FIFO is never opened as the history, nor replaced.
    struct stat status {};
    // A path that does not exist yet passes, because stat() fails and SQLite creates the file.
    // Only an existing non-regular file is refused.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        d->message = QStringLiteral("「%1」は通常のファイルではないため、履歴は記録しません。").arg(path);
        return false;
    }

    QString notice;
    // Two tries at most. Only the first may move a broken file aside. The second passes false, so
    // prepare() then returns either Opened or Refused, and the loop returns within it.
    for (bool mayMoveAside : {true, false}) {
        const QString connection = newConnectionName();
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        QString sentence;
        const Opening opening = prepare(connection, path, mayMoveAside, &sentence);
        if (opening == Opening::Opened) {
            d->connection = connection;
            d->open = true;
            // Empty after a first-try success, or the moved-aside notice when the second try
            // opened a fresh file.
            d->message = notice;
            return true;
        }
        // The failed connection is closed and removed before the file is renamed, so no handle
        // holds the old file.
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        if (opening == Opening::Refused) {
            d->message = sentence;
            return false;
        }
        const QString aside = moveAside(path);
        if (aside.isEmpty()) {
            d->message = QStringLiteral("履歴のファイル「%1」が壊れていますが、別の名前に移せないため、履歴は記録しません。").arg(path);
            return false;
        }
        notice = QStringLiteral("履歴のファイルが壊れていたため、「%1」に移して新しい履歴を始めました。").arg(QFileInfo(aside).fileName());
    }
    return false;
}

// A run's row is written at once rather than buffered, because its id is needed for every test
// that follows. It returns 0 when the store is closed or the insert fails. The pause and its
// notice happen only on the first failure, while the store is not yet paused.
qint64 HistoryStore::beginRun(Kind kind, const QString &target, const QDateTime &startedAt, const QString &settingsJson)
{
    if (!d->open)
        return 0;
    QSqlQuery query(d->database());
    query.prepare(QStringLiteral("INSERT INTO runs(kind, started_ms, offset_s, target, settings) VALUES(?, ?, ?, ?, ?)"));
    query.addBindValue(int(kind));
    query.addBindValue(startedAt.toMSecsSinceEpoch());
    query.addBindValue(startedAt.offsetFromUtc());
    query.addBindValue(text(target));
    query.addBindValue(text(settingsJson));
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        if (!d->paused) {
            d->paused = true;
            d->message = sqliteCode(error) == sqliteFull
                ? QStringLiteral("ディスクがいっぱいのため、履歴の記録を一時停止しました。テストはそのまま続きます。")
                : QStringLiteral("履歴を書き込めないため、記録を一時停止しました。テストはそのまま続きます：%1").arg(why(error));
            Q_EMIT notice(d->message);
        }
        return 0;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    // The Active entry is what lets addTest(), setHops() and endRun() accept this id. Its start
    // time is the base for every test's stored offset.
    Private::Active &active = d->active[id];
    active.startedMs = startedAt.toMSecsSinceEpoch();
    Q_EMIT runsChanged();
    return id;
}

void HistoryStore::addTest(qint64 runId, const TestRow &test)
{
    // Unknown ids are ignored silently. These include 0 from a failed beginRun(), a run whose end
    // has been written, and a removed run.
    const auto found = d->active.find(runId);
    if (found == d->active.end())
        return;
    Private::Active &active = found.value();
    ++active.sent;
    // Only a reply with a time counts as received. For example, after 10 tests with 7 timed
    // replies, the run shows sent 10 and received 7.
    if (test.outcome == Outcome::Reply && test.microseconds >= 0) {
        ++active.received;
        active.sumUs += double(test.microseconds);
    }
    active.changed = true;
    // The figures above are updated even when the buffer is full, so the run's totals stay right
    // while the dropped tests are not stored.
    if (d->pending.size() >= std::size_t(maximumPending))
        return;
    // A test sent 1500 ms after the run started is stored with sentMs 1500.
    d->pending.push_back({runId, test.target, test.number, test.sentAt.toMSecsSinceEpoch() - active.startedMs, test.outcome, test.ttl,
                          test.microseconds, test.replier, test.reason});
    if (!d->timer->isActive())
        d->timer->start();
}

void HistoryStore::setHops(qint64 runId, const QList<HopRow> &hops)
{
    if (!d->active.contains(runId))
        return;
    // A newer hop list replaces any earlier one not yet written for the run.
    d->pendingHops.insert(runId, hops);
    if (!d->timer->isActive())
        d->timer->start();
}

void HistoryStore::endRun(qint64 runId, const RunInfo &final)
{
    if (!d->active.contains(runId))
        return;
    d->pendingEnds.insert(runId, final);
    // The end is written at once rather than waiting for the timer, together with whatever tests
    // are still buffered.
    flush();
}

qint64 HistoryStore::recordSingle(const RunInfo &run, const TestRow &test)
{
    // It goes through beginRun(), addTest() and endRun(), so a single test ends up stored like any
    // other run of one test.
    const qint64 id = beginRun(Kind::Single, run.target, run.startedAt, run.settingsJson);
    if (!id)
        return 0;
    addTest(id, test);
    endRun(id, run);
    return id;
}

void HistoryStore::flush()
{
    // The timer is stopped first. Only a failure below restarts it, and a later addTest() or
    // setHops() starts it again.
    d->timer->stop();
    // Returns early when closed or when nothing is buffered and no run's figures changed, so an
    // idle timer tick writes nothing.
    if (!d->open || (d->pending.empty() && d->pendingHops.isEmpty() && d->pendingEnds.isEmpty()
                     && std::none_of(d->active.cbegin(), d->active.cend(), [](const Private::Active &a) { return a.changed; })))
        return;
    QSqlDatabase db = d->database();
    QSqlQuery query(db);
    QList<QString> newTexts;
    QSqlError error;
    // The number of a text in the text table; an invalid value when it could not be written.
    const auto textId = [&](const QString &text) -> QVariant {
        if (text.isEmpty())
            return QVariant(QMetaType::fromType<qint64>());
        const auto known = d->textIds.constFind(text);
        if (known != d->textIds.cend())
            return known.value();
        QSqlQuery lookup(db);
        lookup.prepare(QStringLiteral("INSERT OR IGNORE INTO texts(text) VALUES(?)"));
        lookup.addBindValue(text);
        if (lookup.exec()) {
            lookup.prepare(QStringLiteral("SELECT id FROM texts WHERE text = ?"));
            lookup.addBindValue(text);
            if (lookup.exec() && lookup.next()) {
                const qint64 id = lookup.value(0).toLongLong();
                d->textIds.insert(text, id);
                newTexts.append(text);
                return id;
            }
        }
        error = lookup.lastError();
        return {};
    };

    // BEGIN IMMEDIATE takes the write lock up front. A busy file then fails here, after the busy
    // timeout, rather than midway through the batch.
    bool ok = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!ok)
        error = query.lastError();
    if (ok) {
        QSqlQuery insert(db);
        // OR REPLACE lets a row that clashes with one already stored take its place instead of
        // failing the whole batch.
        insert.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO tests(run, target, number, at_ms, outcome, replier, ttl, us, reason) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const Private::Pending &test : d->pending) {
            const QVariant replier = textId(test.replier);
            const QVariant reason = textId(test.reason);
            // A text that could not be stored stops the batch. The error was already taken inside
            // textId.
            if (!replier.isValid() || !reason.isValid()) {
                ok = false;
                break;
            }
            insert.bindValue(0, test.run);
            insert.bindValue(1, test.target);
            insert.bindValue(2, test.number);
            insert.bindValue(3, test.sentMs);
            insert.bindValue(4, int(test.outcome));
            insert.bindValue(5, replier);
            insert.bindValue(6, nullable(test.ttl));
            insert.bindValue(7, nullable(test.microseconds));
            insert.bindValue(8, reason);
            if (!insert.exec()) {
                ok = false;
                error = insert.lastError();
                break;
            }
        }
    }
    if (ok) {
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE runs SET sent = ?, received = ?, loss = ?, mean_us = ? WHERE id = ?"));
        // A run whose end is waiting is skipped, because the end's own update writes its final
        // figures. For example, sent 10 and received 7 gives a loss of 30.0 and a mean of sumUs /
        // 7. With nothing sent, both are NULL.
        for (auto it = d->active.cbegin(); ok && it != d->active.cend(); ++it) {
            if (!it->changed || d->pendingEnds.contains(it.key()))
                continue;
            update.bindValue(0, it->sent);
            update.bindValue(1, it->received);
            update.bindValue(2, it->sent ? QVariant(100.0 * double(it->sent - it->received) / double(it->sent))
                                         : QVariant(QMetaType::fromType<double>()));
            update.bindValue(3, it->received ? QVariant(it->sumUs / double(it->received)) : QVariant(QMetaType::fromType<double>()));
            update.bindValue(4, it.key());
            if (!update.exec()) {
                ok = false;
                error = update.lastError();
            }
        }
    }
    if (ok && !d->pendingHops.isEmpty()) {
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM hops WHERE run = ?"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO hops(run, number, addresses, names, sent, received, last_us, best_us, "
                                      "worst_us, mean_us, deviation_us, is_target, reply_ttl, unreachable) "
                                      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (auto it = d->pendingHops.cbegin(); ok && it != d->pendingHops.cend(); ++it) {
            // The run's stored hops are deleted before the new list is inserted, so the file holds
            // only the latest list.
            remove.bindValue(0, it.key());
            if (!remove.exec()) {
                ok = false;
                error = remove.lastError();
                break;
            }
            for (const HopRow &hop : it.value()) {
                insert.bindValue(0, it.key());
                insert.bindValue(1, hop.number);
                insert.bindValue(2, text(joined(hop.addresses)));
                insert.bindValue(3, text(joined(hop.names)));
                insert.bindValue(4, hop.sent);
                insert.bindValue(5, hop.received);
                insert.bindValue(6, nullable(hop.lastUs));
                insert.bindValue(7, nullable(hop.bestUs));
                insert.bindValue(8, nullable(hop.worstUs));
                insert.bindValue(9, hop.meanUs);
                insert.bindValue(10, hop.deviationUs);
                insert.bindValue(11, hop.isTarget ? 1 : 0);
                insert.bindValue(12, nullable(hop.replyTtl));
                insert.bindValue(13, text(hop.unreachable));
                if (!insert.exec()) {
                    ok = false;
                    error = insert.lastError();
                    break;
                }
            }
        }
    }
    if (ok && !d->pendingEnds.isEmpty()) {
        QSqlQuery update(db);
        // The settings change only when the end has its own (a run of several targets says
        // how it ended there).
        update.prepare(QStringLiteral("UPDATE runs SET ended_ms = ?, ended_offset_s = ?, address = ?, sent = ?, received = ?, "
                                      "loss = ?, mean_us = ?, report = ?, settings = coalesce(?, settings) WHERE id = ?"));
        for (auto it = d->pendingEnds.cbegin(); ok && it != d->pendingEnds.cend(); ++it) {
            const RunInfo &final = it.value();
            // An end with no time is stamped with the current time, so every written end has one.
            const QDateTime ended = final.endedAt.isValid() ? final.endedAt : QDateTime::currentDateTime();
            update.bindValue(0, ended.toMSecsSinceEpoch());
            update.bindValue(1, ended.offsetFromUtc());
            update.bindValue(2, text(final.address));
            update.bindValue(3, final.sent);
            update.bindValue(4, final.received);
            update.bindValue(5, nullableReal(final.lossPercent));
            update.bindValue(6, nullableReal(final.meanUs));
            update.bindValue(7, text(final.reportText));
            // An empty settings text binds NULL, and coalesce() then keeps what beginRun() stored.
            update.bindValue(8, final.settingsJson.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(final.settingsJson));
            update.bindValue(9, it.key());
            if (!update.exec()) {
                ok = false;
                error = update.lastError();
            }
        }
    }
    if (ok && !query.exec(QStringLiteral("COMMIT"))) {
        ok = false;
        error = query.lastError();
    }

    // Everything in the batch is undone together, and the buffers are kept as they were.
    if (!ok) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        // Numbers of texts written in the transaction went with it.
        for (const QString &text : newTexts)
            d->textIds.remove(text);
        const int code = sqliteCode(error);
        // Busy and locked mean another process holds the file. They neither pause the store nor
        // produce a notice. The batch is simply tried again on the next tick.
        if (code != sqliteBusy && code != sqliteLocked && !d->paused) {
            d->paused = true;
            d->message = code == sqliteFull
                ? QStringLiteral("ディスクがいっぱいのため、履歴の記録を一時停止しました。テストはそのまま続きます。")
                : QStringLiteral("履歴を書き込めないため、記録を一時停止しました。テストはそのまま続きます：%1").arg(why(error));
            Q_EMIT notice(d->message);
        }
        // The batch waits for the next try.
        d->timer->start();
        return;
    }

    // Buffers are cleared only after the commit. A run whose end was written leaves `active`, so
    // later calls for it are ignored.
    d->pending.clear();
    d->pendingHops.clear();
    for (auto it = d->active.begin(); it != d->active.end(); ++it)
        it->changed = false;
    for (auto it = d->pendingEnds.cbegin(); it != d->pendingEnds.cend(); ++it)
        d->active.remove(it.key());
    d->pendingEnds.clear();
    // The first successful batch after a pause resumes recording and tells the user.
    if (d->paused) {
        d->paused = false;
        d->message = QStringLiteral("履歴の記録を再開しました。");
        Q_EMIT notice(d->message);
    }
    Q_EMIT runsChanged();
}

QList<RunInfo> HistoryStore::runs(const QString &targetFilter, int limit) const
{
    QList<RunInfo> list;
    // Reading works from any thread. Another thread gets its own connection for the call, and a
    // closed store returns an empty list.
    const HistoryConnection connection(*this, d->connection, d->path, d->open);
    if (!connection.isValid())
        return list;
    QString sql = QStringLiteral("SELECT ") + runColumns + QStringLiteral(" FROM runs");
    QString pattern;
    if (!targetFilter.isEmpty()) {
        // The filter is text: LIKE's own characters in it match themselves.
        pattern = targetFilter;
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        pattern.replace(QLatin1Char('%'), QStringLiteral("\\%"));
        pattern.replace(QLatin1Char('_'), QStringLiteral("\\_"));
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        sql += QStringLiteral(" WHERE target LIKE ? ESCAPE '\\' OR address LIKE ? ESCAPE '\\'");
    }
    // Newest first. The id breaks ties between runs started in the same millisecond.
    sql += QStringLiteral(" ORDER BY started_ms DESC, id DESC");
    // A negative limit means no limit.
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT ?");
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    query.prepare(sql);
    if (!pattern.isEmpty()) {
        query.addBindValue(pattern);
        query.addBindValue(pattern);
    }
    if (limit >= 0)
        query.addBindValue(limit);
    if (!query.exec())
        return list;
    while (query.next())
        list.append(runFrom(query));
    return list;
}

std::optional<RunInfo> HistoryStore::run(qint64 id) const
{
    const HistoryConnection connection(*this, d->connection, d->path, d->open);
    if (!connection.isValid())
        return std::nullopt;
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ") + runColumns + QStringLiteral(" FROM runs WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return runFrom(query);
}

QList<TestRow> HistoryStore::tests(qint64 runId) const
{
    QList<TestRow> list;
    const HistoryConnection connection(*this, d->connection, d->path, d->open);
    if (!connection.isValid())
        return list;
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    // The run's start and offset are needed first, because tests store their time relative to the
    // start. The run's sent count sizes the list, clamped to between 0 and 16,777,216 entries.
    query.prepare(QStringLiteral("SELECT started_ms, offset_s, sent FROM runs WHERE id = ?"));
    query.addBindValue(runId);
    if (!query.exec() || !query.next())
        return list;
    const qint64 startedMs = query.value(0).toLongLong();
    const int offsetSeconds = query.value(1).toInt();
    list.reserve(qsizetype(std::clamp<qint64>(query.value(2).toLongLong(), 0, 1 << 24)));
    // finish() releases the result before the same query object is prepared again below.
    query.finish();

    QHash<qint64, QString> texts;
    QSqlQuery text(connection.db());
    text.prepare(QStringLiteral("SELECT text FROM texts WHERE id = ?"));
    // Texts are cached for this call only. An id with no row gives an empty text, and that result
    // is cached too.
    const auto textOf = [&](const QVariant &id) -> QString {
        if (id.isNull())
            return {};
        const qint64 key = id.toLongLong();
        const auto known = texts.constFind(key);
        if (known != texts.cend())
            return known.value();
        text.bindValue(0, key);
        QString value;
        if (text.exec() && text.next())
            value = text.value(0).toString();
        text.finish();
        texts.insert(key, value);
        return value;
    };

    query.prepare(QStringLiteral(
        "SELECT target, number, at_ms, outcome, replier, ttl, us, reason FROM tests WHERE run = ? ORDER BY target, number"));
    query.addBindValue(runId);
    if (!query.exec())
        return list;
    while (query.next()) {
        TestRow row;
        row.target = query.value(0).toInt();
        row.number = query.value(1).toLongLong();
        // The stored offset in milliseconds is added back to the run's start, and the run's time
        // offset is applied to every test.
        row.sentAt = fromStored(startedMs + query.value(2).toLongLong(), offsetSeconds);
        row.outcome = Outcome(query.value(3).toInt());
        row.replier = textOf(query.value(4));
        row.ttl = query.isNull(5) ? -1 : query.value(5).toInt();
        row.microseconds = query.isNull(6) ? -1 : query.value(6).toLongLong();
        row.reason = textOf(query.value(7));
        list.append(row);
    }
    return list;
}

QList<HopRow> HistoryStore::hops(qint64 runId) const
{
    QList<HopRow> list;
    const HistoryConnection connection(*this, d->connection, d->path, d->open);
    if (!connection.isValid())
        return list;
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT number, addresses, names, sent, received, last_us, best_us, worst_us, mean_us, "
                                 "deviation_us, is_target, reply_ttl, unreachable FROM hops WHERE run = ? ORDER BY number"));
    query.addBindValue(runId);
    if (!query.exec())
        return list;
    while (query.next()) {
        HopRow hop;
        hop.number = query.value(0).toInt();
        const QString addresses = query.value(1).toString();
        // An empty text means no addresses. Splitting it would give one empty address instead.
        hop.addresses = addresses.isEmpty() ? QStringList() : addresses.split(QLatin1Char('\n'));
        // The names are padded to the number of addresses, so each address has a name slot even
        // when it has no name.
        hop.names = split(query.value(2).toString(), hop.addresses.size());
        hop.sent = query.value(3).toLongLong();
        hop.received = query.value(4).toLongLong();
        hop.lastUs = query.isNull(5) ? -1 : query.value(5).toLongLong();
        hop.bestUs = query.isNull(6) ? -1 : query.value(6).toLongLong();
        hop.worstUs = query.isNull(7) ? -1 : query.value(7).toLongLong();
        hop.meanUs = query.value(8).toDouble();
        hop.deviationUs = query.value(9).toDouble();
        hop.isTarget = query.value(10).toInt() != 0;
        hop.replyTtl = query.isNull(11) ? -1 : query.value(11).toInt();
        hop.unreachable = query.value(12).toString();
        list.append(hop);
    }
    return list;
}

void HistoryStore::setCsvWriter(CsvWriter writer)
{
    d->csvWriter = std::move(writer);
}

bool HistoryStore::writeCsv(qint64 runId, QIODevice &out) const
{
    // Returns false without a writer or when the run is not in the file. Otherwise the writer's
    // own result is returned.
    if (!d->csvWriter)
        return false;
    const std::optional<RunInfo> found = run(runId);
    return found && d->csvWriter(*this, *found, out);
}

namespace {

// Deletes runs with their tests and hops in one transaction: the number of runs deleted.
int removeFromFile(const QSqlDatabase &db, const QSet<qint64> &ids)
{
    // Tests and hops are deleted before their run. Only deleted runs count, so ids not in the file
    // add nothing. Any failed statement, or a failed commit, rolls back the whole set and returns
    // 0.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return 0;
    QSqlQuery removeTests(db), removeHops(db), removeRun(db);
    removeTests.prepare(QStringLiteral("DELETE FROM tests WHERE run = ?"));
    removeHops.prepare(QStringLiteral("DELETE FROM hops WHERE run = ?"));
    removeRun.prepare(QStringLiteral("DELETE FROM runs WHERE id = ?"));
    int removed = 0;
    for (const qint64 id : ids) {
        removeTests.bindValue(0, id);
        removeHops.bindValue(0, id);
        removeRun.bindValue(0, id);
        if (!removeTests.exec() || !removeHops.exec() || !removeRun.exec()) {
            query.exec(QStringLiteral("ROLLBACK"));
            return 0;
        }
        removed += removeRun.numRowsAffected();
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        query.exec(QStringLiteral("ROLLBACK"));
        return 0;
    }
    return removed;
}

} // namespace

int HistoryStore::removeRuns(const QList<qint64> &ids)
{
    if (!d->open || ids.isEmpty())
        return 0;
    // The set collapses duplicate ids, so a run listed twice is deleted and counted once.
    const QSet<qint64> gone(ids.cbegin(), ids.cend());
    // The buffers belong to the store's thread and are touched only there. A call from another
    // thread deletes from the file alone.
    if (QThread::currentThread() == thread()) {
        // A run still recording stops here: what it would still add has nowhere to go.
        for (const qint64 id : gone) {
            d->active.remove(id);
            d->pendingHops.remove(id);
            d->pendingEnds.remove(id);
        }
        std::erase_if(d->pending, [&gone](const Private::Pending &test) { return gone.contains(test.run); });
    }
    int removed = 0;
    {
        const HistoryConnection connection(*this, d->connection, d->path, d->open);
        if (connection.isValid())
            removed = removeFromFile(connection.db(), gone);
    }
    // runsChanged is emitted only when at least one run was actually deleted.
    if (removed)
        Q_EMIT runsChanged();
    return removed;
}

int HistoryStore::removeOlderThan(int days)
{
    if (!d->open || days <= 0)
        return 0;
    // The days are widened to 64 bits before multiplying. 30 days is 2,592,000,000 ms, more than a
    // 32-bit int holds.
    const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - qint64(days) * 24 * 3600 * 1000;
    QList<qint64> ids;
    {
        // Runs that are still recording here are newer than any limit.
        const HistoryConnection connection(*this, d->connection, d->path, d->open);
        if (!connection.isValid())
            return 0;
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        // Runs are chosen by start time. Their ids are collected first, and this connection closes
        // when the block ends, before removeRuns() opens its own.
        query.prepare(QStringLiteral("SELECT id FROM runs WHERE started_ms < ?"));
        query.addBindValue(cutoff);
        if (!query.exec())
            return 0;
        while (query.next())
            ids.append(query.value(0).toLongLong());
    }
    return removeRuns(ids);
}

} // namespace history
