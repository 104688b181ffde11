#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// The cancel side of a cancellable task. Copies share one state: cancelling
// any copy cancels them all and runs every registered hook once, at once, on
// the calling thread (the main thread). A default-constructed token can never
// be cancelled and costs nothing.
class CancelToken
{
public:
    CancelToken() = default;
    static CancelToken create();

    bool isCancellable() const { return bool(m_state); }
    bool isCancelled() const;
    void cancel() const;

    // Runs `hook` when the token is cancelled; at once when it already is.
    // Returns an id for removeHook(); 0 when the token cannot be cancelled.
    quint64 addHook(std::function<void()> hook) const;
    void removeHook(quint64 id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
