#pragma once

#include <QSet>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <stop_token>

// One writer at a time per word book: the service has no operation for one
// word, so a change reads the whole book, edits it and writes it back, and
// two such changes at once would lose one of them. Waiting honours the
// request's cancellation.
class BookLocks
{
public:
    class Hold
    {
    public:
        Hold(BookLocks &locks, QString key)
            : m_locks(&locks)
            , m_key(std::move(key))
        {
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { m_locks->release(m_key); }

    private:
        BookLocks *m_locks;
        QString m_key;
    };

    // Blocks until the book is free; false when `stop` came first.
    bool acquire(const QString &key, std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        if (!m_free.wait(lock, stop, [&] { return !m_held.contains(key); }))
            return false;
        m_held.insert(key);
        return true;
    }

private:
    void release(const QString &key)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.remove(key);
        }
        m_free.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable_any m_free;
    QSet<QString> m_held;
};
