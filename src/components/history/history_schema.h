// The layout of the history file: its version table and the steps that bring a file from
// one version to the next.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace history {

// One step: the statements that bring a file of the version before to `version`.
struct Migration {
    int version = 0;
    QStringList statements;
};

// Every step from an empty file to the layout this program writes.
const QList<Migration> &migrations();

// What a file's version table says.
struct StoredVersion {
    enum class Kind { Empty, Versioned, Foreign, Unreadable } kind = Kind::Empty;
    int version = 0;   // of a Versioned file; 0 for an empty one
    QSqlError error;   // why an Unreadable file could not be read
};
// Reads it without writing anything: an empty file, a history file of some version, an
// SQLite file of another program, or one that cannot be read (not a database, corrupt).
StoredVersion storedVersion(const QSqlDatabase &db);

// Brings the file up to the last step, each step in a transaction of its own that also
// writes its version: a step that fails leaves the file at the version before it. Another
// process may migrate at the same time; a step it already made is skipped. False with
// the error when a step failed.
bool migrate(const QSqlDatabase &db, const QList<Migration> &steps, QSqlError *error = nullptr);

} // namespace history
