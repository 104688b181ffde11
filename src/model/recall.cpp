#include "model/appmodel.h"

#include "base/preferences.h"

#include <memory>

// Recall mode ("先回想"): the word page masks the definition for a two-second
// countdown. Moving the keyboard focus to the mask is the word page's part:
// it follows recallModeChanged.

namespace {

constexpr int recallSteps = 40;
constexpr auto recallStepDelay = std::chrono::milliseconds(50);

} // namespace

void AppModel::startRecallMode()
{
    const CancelToken task = restart(m_recallTimerTask);
    setRecallMode(true);
    setRecallProgress(0);
    setRecallReady(false);

    // One sleep per step, each checked on waking, so a stopped countdown
    // publishes nothing more.
    using Step = std::function<void(int)>;
    auto step = std::make_shared<Step>();
    *step = [this, task, self = std::weak_ptr<Step>(step)](int n) {
        after(recallStepDelay, task, [this, n, next = self.lock()] {
            if (!m_recallMode)
                return;
            setRecallProgress(double(n) / recallSteps);
            if (n < recallSteps)
                (*next)(n + 1);
            else
                setRecallReady(true);
        });
    };
    (*step)(1);
}

void AppModel::stopRecallMode()
{
    m_recallTimerTask.cancel();
    m_recallTimerTask = CancelToken();
    setRecallMode(false);
    setRecallProgress(0);
    setRecallReady(false);
}

void AppModel::toggleRecallMode()
{
    const bool enabled = !m_preferences->recallModeEnabled();
    m_preferences->setRecallModeEnabled(enabled);
    if (!enabled && m_recallMode)
        stopRecallMode();
    setStatus(enabled ? QStringLiteral("已开启「先回想」模式，再次查询已查过的单词将先遮住释义 2 秒。")
                      : QStringLiteral("已关闭「先回想」模式。"));
}
