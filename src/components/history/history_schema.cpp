// The layout of the history file and its migrations.
#include "components/history/history_schema.h"

#include <QSqlQuery>
#include <QVariant>

namespace history {

// Builds the steps once, on the first call, and returns the same static list each time after;
// migrate applies them in list order, so versions must rise from the first entry to the last. In
// step 2, SQLite cannot change a table's primary key in place, so the tests are copied into a new
// table with target 0, the old table is dropped and the new one takes its name.
const QList<Migration> &migrations()
{
    // Tests are kept compact: the run and its number as the key, times as milliseconds
    // after the run's start, and the replying address and the reason as numbers of the
    // small text table. A missing figure is NULL, which takes no byte.
    static const QList<Migration> steps{
        {1,
         {QStringLiteral("CREATE TABLE schema_version(version INTEGER NOT NULL)"),
          QStringLiteral("CREATE TABLE runs("
                         "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         "kind INTEGER NOT NULL,"
                         "started_ms INTEGER NOT NULL,"
                         "offset_s INTEGER NOT NULL,"
                         "ended_ms INTEGER,"
                         "ended_offset_s INTEGER,"
                         "target TEXT NOT NULL,"
                         "address TEXT NOT NULL DEFAULT '',"
                         "sent INTEGER NOT NULL DEFAULT 0,"
                         "received INTEGER NOT NULL DEFAULT 0,"
                         "loss REAL,"
                         "mean_us REAL,"
                         "settings TEXT NOT NULL DEFAULT '',"
                         "report TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX runs_by_start ON runs(started_ms)"),
          QStringLiteral("CREATE TABLE texts(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE)"),
          QStringLiteral("CREATE TABLE tests("
                         "run INTEGER NOT NULL,"
                         "number INTEGER NOT NULL,"
                         "at_ms INTEGER NOT NULL,"
                         "outcome INTEGER NOT NULL,"
                         "replier INTEGER,"
                         "ttl INTEGER,"
                         "us INTEGER,"
                         "reason INTEGER,"
                         "PRIMARY KEY(run, number)) WITHOUT ROWID"),
          QStringLiteral("CREATE TABLE hops("
                         "run INTEGER NOT NULL,"
                         "number INTEGER NOT NULL,"
                         "addresses TEXT NOT NULL,"
                         "names TEXT NOT NULL,"
                         "sent INTEGER NOT NULL,"
                         "received INTEGER NOT NULL,"
                         "last_us INTEGER,"
                         "best_us INTEGER,"
                         "worst_us INTEGER,"
                         "mean_us REAL NOT NULL,"
                         "deviation_us REAL NOT NULL,"
                         "is_target INTEGER NOT NULL,"
                         "reply_ttl INTEGER,"
                         "unreachable TEXT NOT NULL,"
                         "PRIMARY KEY(run, number)) WITHOUT ROWID")}},
        // A run of several targets numbers each target's tests from 1: a test is keyed by
        // its run, its target's place in the run and its number. The tests kept so far
        // belong to their run's only target, the first.
        {2,
         {QStringLiteral("CREATE TABLE tests_by_target("
                         "run INTEGER NOT NULL,"
                         "target INTEGER NOT NULL,"
                         "number INTEGER NOT NULL,"
                         "at_ms INTEGER NOT NULL,"
                         "outcome INTEGER NOT NULL,"
                         "replier INTEGER,"
                         "ttl INTEGER,"
                         "us INTEGER,"
                         "reason INTEGER,"
                         "PRIMARY KEY(run, target, number)) WITHOUT ROWID"),
          QStringLiteral("INSERT INTO tests_by_target(run, target, number, at_ms, outcome, replier, ttl, us, reason) "
                         "SELECT run, 0, number, at_ms, outcome, replier, ttl, us, reason FROM tests"),
          QStringLiteral("DROP TABLE tests"),
          QStringLiteral("ALTER TABLE tests_by_target RENAME TO tests")}},
    };
    return steps;
}

StoredVersion storedVersion(const QSqlDatabase &db)
{
    StoredVersion stored;
    QSqlQuery query(db);
    // One pass over sqlite_master both counts the tables and, by summing a comparison that is 1 or
    // 0 per row, tells whether schema_version is among them. For example, runs, texts, tests, hops
    // and schema_version give 5 and 1. With no rows, count is 0 and the sum is NULL, which toInt
    // reads as 0.
    if (!query.exec(QStringLiteral("SELECT count(*), sum(name = 'schema_version') FROM sqlite_master WHERE type = 'table'"))
        || !query.next()) {
        stored.kind = StoredVersion::Kind::Unreadable;
        stored.error = query.lastError();
        return stored;
    }
    const int tables = query.value(0).toInt();
    const bool versioned = query.value(1).toInt() > 0;
    // A file without any table is Empty, with version 0 from the defaults, so migrate applies
    // every step to it.
    if (tables == 0)
        return stored;
    // Tables without a version table mean another program's SQLite file; its error stays an empty
    // QSqlError.
    if (!versioned) {
        stored.kind = StoredVersion::Kind::Foreign;
        return stored;
    }
    // An empty schema_version gives NULL here, which reads as version 0. migrate keeps a single
    // row in it, so max picks no more than that row.
    if (!query.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !query.next()) {
        stored.kind = StoredVersion::Kind::Unreadable;
        stored.error = query.lastError();
        return stored;
    }
    stored.kind = StoredVersion::Kind::Versioned;
    stored.version = query.value(0).toInt();
    return stored;
}

bool migrate(const QSqlDatabase &db, const QList<Migration> &steps, QSqlError *error)
{
    QSqlQuery query(db);
    // The error is copied before the rollback, and the rollback runs on a query of its own, so the
    // failing statement's error is what the caller sees.
    const auto fail = [&] {
        if (error)
            *error = query.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    for (const Migration &step : steps) {
        // The write lock first, then the version: another process may have made the step
        // while this one waited.
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return fail();
        // Read after BEGIN IMMEDIATE, under the write lock, so no other process can change the
        // version between this check and the step's commit.
        const StoredVersion stored = storedVersion(db);
        if (stored.kind == StoredVersion::Kind::Unreadable || stored.kind == StoredVersion::Kind::Foreign) {
            if (error)
                *error = stored.error;
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        // Already at or past this step, for example a file at version 1 facing step 1: the lock is
        // released and the next step is checked. Only the number is compared, so a file newer than
        // every step is left untouched and the call still returns true.
        if (stored.version >= step.version) {
            query.exec(QStringLiteral("ROLLBACK"));
            continue;
        }
        // All of a step's statements share its transaction: any failure rolls them all back and
        // leaves the file at the version before the step.
        for (const QString &statement : step.statements) {
            if (!query.exec(statement))
                return fail();
        }
        // Deleting before inserting keeps exactly one version row after every step.
        if (!query.exec(QStringLiteral("DELETE FROM schema_version")))
            return fail();
        if (!query.prepare(QStringLiteral("INSERT INTO schema_version(version) VALUES(?)")))
            return fail();
        query.addBindValue(step.version);
        // A failing COMMIT also goes through fail, which rolls the step back.
        if (!query.exec() || !query.exec(QStringLiteral("COMMIT")))
            return fail();
    }
    // Also reached when every step was skipped or steps is empty; the file is then not written.
    return true;
}

} // namespace history
