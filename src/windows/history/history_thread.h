// HistoryThread: the history store on a thread of its own, reached by posted work.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <type_traits>
#include <utility>

namespace history {
class HistoryStore;
}

// Every call reaches the store on its own thread, in the order it was posted; answers come
// back on the thread of the window that asked. No window waits on the database, whatever
// it is doing (a batch being written, another process holding the file).
class HistoryThread : public QObject {
    Q_OBJECT
public:
    explicit HistoryThread(QObject *parent = nullptr);
    // Writes what the store holds, lets the file go and ends the thread.
    ~HistoryThread() override;

    // Opens the store at `path` (empty: the user's data folder); the outcome arrives through
    // `opened`.
    void open(const QString &path = {});
    // Runs `work` with the store on its thread, after everything posted before it.
    void post(std::function<void(history::HistoryStore &)> work);
    // Runs `work` with the store on its thread, then `done` with its result on this
    // object's thread, unless `context` is gone by then.
    template <class Work, class Done>
    void ask(QObject *context, Work work, Done done)
    {
        using Result = std::invoke_result_t<Work &, history::HistoryStore &>;
        QPointer<QObject> guard(context);
        post([this, guard, work = std::move(work), done = std::move(done)](history::HistoryStore &store) mutable {
            Result result = work(store);
            QMetaObject::invokeMethod(
                this,
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }
    // Waits until everything posted so far has run and the store has written what it holds.
    // For the end of the process and for tests: a window never calls it.
    void flush();

    // As the latest open left it: whether the store records, and the store's sentence.
    bool isOpen() const { return m_open; }
    QString message() const { return m_message; }

Q_SIGNALS:
    void opened(bool open, const QString &message);
    // The store's sentences (recording paused, a file moved aside, …), on this thread.
    void notice(const QString &sentence);
    // Runs were added, ended or removed.
    void runsChanged();

private:
    QThread m_thread;
    QObject *m_anchor = nullptr;               // lives on m_thread: work is posted to it
    history::HistoryStore *m_store = nullptr;  // made, used and deleted on m_thread only
    bool m_open = false;
    QString m_message;
};
