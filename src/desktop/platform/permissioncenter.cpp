/*
 * Keeps the probe's last three answers with the time they were taken, so questions close together
 * cost one probe. The process-wide centre lives in a single slot that shared() fills on first use
 * and setShared() overwrites. The accessibility test stands apart: it holds no state and is handed
 * its process lookup and its question as functions.
 */
#include "permissioncenter.h"

namespace {

std::unique_ptr<PermissionCenter> &sharedSlot()
{
    static std::unique_ptr<PermissionCenter> center;
    return center;
}

} // namespace

bool AccessibilityCheck::otherApplicationAnswers(
    const QList<Application> &applications, qint64 self,
    const std::function<std::optional<qint64>(const Application &)> &processOf,
    const std::function<bool(const Application &)> &answers)
{
    // Counts applications asked, not listed: with self, A, B, C, D and a limit of 3, self costs
    // nothing, A, B and C may be asked, and D is not reached.
    int asked = 0;
    for (const Application &application : applications) {
        if (asked == maxAsked)
            break;
        if (processOf(application) == self)
            continue;
        ++asked;
        if (answers(application))
            return true;
    }
    return false;
}

PermissionCenter::PermissionCenter(std::unique_ptr<PermissionProbe> probe, Clock clock)
    : m_probe(std::move(probe))
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        };
    }
}

PermissionCenter::~PermissionCenter() = default;

PermissionCenter::Snapshot PermissionCenter::snapshot(bool refresh)
{
    // Read before probing, so the time a slow probe takes counts towards the snapshot's age: one
    // begun at 10000 ms serves until 11999, and 12000 probes again.
    const auto now = m_clock();
    if (!refresh && m_lastProbe && now - *m_lastProbe < cacheTime)
        return m_cached;
    m_cached = Snapshot{m_probe->accessibility(), m_probe->screen(), m_probe->keyWatch()};
    m_lastProbe = now;
    return m_cached;
}

QString PermissionCenter::displayName(Kind kind)
{
    switch (kind) {
    case Kind::accessibility:
        return QStringLiteral("辅助功能");
    case Kind::screen:
        return QStringLiteral("屏幕截取");
    case Kind::keyWatch:
        return QStringLiteral("按键监听");
    }
    return {};
}

PermissionCenter &PermissionCenter::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<PermissionCenter>(systemProbe());
    return *slot;
}

void PermissionCenter::setShared(std::unique_ptr<PermissionCenter> center)
{
    // Destroys the previous centre, so references taken from shared() before this dangle. After a
    // null, the next shared() builds one on the system probe.
    sharedSlot() = std::move(center);
}
