/*
 * Keeps the cancelled flag and the hooks in one state that copies of a token share. Hooks run in
 * the order they were added, as ids rise and the map is sorted by id.
 */
#include "cancellation.h"

#include <map>
#include <utility>

struct CancelToken::State
{
    bool cancelled = false;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> hooks;
};

CancelToken CancelToken::create()
{
    CancelToken token;
    token.m_state = std::make_shared<State>();
    return token;
}

bool CancelToken::isCancelled() const
{
    return m_state && m_state->cancelled;
}

void CancelToken::cancel() const
{
    if (!m_state || m_state->cancelled)
        return;
    // Set before the hooks run, so a hook that calls cancel() again returns at once.
    m_state->cancelled = true;
    // A hook may add or remove hooks; run a snapshot.
    auto hooks = std::exchange(m_state->hooks, {});
    for (auto &[id, hook] : hooks)
        hook();
}

quint64 CancelToken::addHook(std::function<void()> hook) const
{
    if (!m_state)
        return 0;
    if (m_state->cancelled) {
        hook();
        return 0;
    }
    const quint64 id = m_state->nextId++;
    m_state->hooks.emplace(id, std::move(hook));
    return id;
}

void CancelToken::removeHook(quint64 id) const
{
    if (m_state)
        m_state->hooks.erase(id);
}
