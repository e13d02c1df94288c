// AlertTracker: which targets are down (so many losses in a row) and when they come back.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

namespace alerts {

// Bounds of the number of losses in a row that make a target "down".
constexpr int minimumLosses = 1;
constexpr int maximumLosses = 100;
constexpr int defaultLosses = 3;

// Fed the outcome of every test of every target, in the order the tests ended. A target
// goes down at its N-th loss in a row (N = losses()), once, and comes back at its first
// reply after that, once. A target is up until it has been seen down: one that never
// answered goes down after N losses like any other. Each target is counted on its own.
class AlertTracker : public QObject {
    Q_OBJECT
public:
    explicit AlertTracker(int losses = defaultLosses, QObject *parent = nullptr);

    // The threshold, brought into [minimumLosses, maximumLosses]. A new threshold applies
    // to the losses counted so far: a target that already has as many goes down at its
    // next loss, and a target that is down stays down until it replies.
    void setLosses(int losses);
    int losses() const { return m_losses; }

    void record(const QString &target, bool replied, const QDateTime &when);

    bool isDown(const QString &target) const;
    // Losses in a row of a target since its latest reply, counted up to maximumLosses.
    int lossesInARow(const QString &target) const;
    // Forgets every target: a new run starts with every target up.
    void reset();

Q_SIGNALS:
    void wentDown(const QString &target, const QDateTime &when);
    void cameBack(const QString &target, const QDateTime &when);

private:
    struct TargetState {
        int losses = 0;
        bool down = false;
    };
    int m_losses = defaultLosses;
    QHash<QString, TargetState> m_targets;
};

} // namespace alerts
