// HistoryThread: the history store on a thread of its own, reached by posted work.
#include "windows/history/history_thread.h"

#include "components/history/history_store.h"

HistoryThread::HistoryThread(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("history"));
    m_anchor = new QObject;
    m_anchor->moveToThread(&m_thread);
    m_thread.start();
    // The store is made on its own thread, so that its timer and its database connection
    // belong there.
    QMetaObject::invokeMethod(m_anchor, [this] {
        m_store = new history::HistoryStore;
        connect(m_store, &history::HistoryStore::notice, this, &HistoryThread::notice);
        connect(m_store, &history::HistoryStore::runsChanged, this, &HistoryThread::runsChanged);
    });
}

HistoryThread::~HistoryThread()
{
    QMetaObject::invokeMethod(
        m_anchor,
        [this] {
            delete m_store; // writes what it holds and closes the file
            m_store = nullptr;
            delete m_anchor;
            m_anchor = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void HistoryThread::open(const QString &path)
{
    post([this, path](history::HistoryStore &store) {
        const bool open = path.isEmpty() ? store.open() : store.open(path);
        const QString message = store.lastMessage();
        QMetaObject::invokeMethod(this, [this, open, message] {
            m_open = open;
            m_message = message;
            Q_EMIT opened(open, message);
        });
    });
}

void HistoryThread::post(std::function<void(history::HistoryStore &)> work)
{
    QMetaObject::invokeMethod(m_anchor, [this, work = std::move(work)] {
        if (m_store)
            work(*m_store);
    });
}

void HistoryThread::flush()
{
    QMetaObject::invokeMethod(
        m_anchor,
        [this] {
            if (m_store)
                m_store->flush();
        },
        Qt::BlockingQueuedConnection);
}
