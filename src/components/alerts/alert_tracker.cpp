// AlertTracker: which targets are down (so many losses in a row) and when they come back.
#include "components/alerts/alert_tracker.h"

#include <algorithm>

namespace alerts {

AlertTracker::AlertTracker(int losses, QObject *parent) : QObject(parent)
{
    setLosses(losses);
}

void AlertTracker::setLosses(int losses)
{
    m_losses = std::clamp(losses, minimumLosses, maximumLosses);
}

void AlertTracker::record(const QString &target, bool replied, const QDateTime &when)
{
    TargetState &state = m_targets[target];
    if (replied) {
        state.losses = 0;
        if (state.down) {
            state.down = false;
            Q_EMIT cameBack(target, when);
        }
        return;
    }
    if (state.losses < maximumLosses)
        ++state.losses;
    if (!state.down && state.losses >= m_losses) {
        state.down = true;
        Q_EMIT wentDown(target, when);
    }
}

bool AlertTracker::isDown(const QString &target) const
{
    const auto found = m_targets.constFind(target);
    return found != m_targets.constEnd() && found->down;
}

int AlertTracker::lossesInARow(const QString &target) const
{
    const auto found = m_targets.constFind(target);
    return found == m_targets.constEnd() ? 0 : found->losses;
}

void AlertTracker::reset()
{
    m_targets.clear();
}

} // namespace alerts
