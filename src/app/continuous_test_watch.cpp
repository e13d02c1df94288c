// The repeated-test window's alerts and metrics, wired to its run and its controls.
#include "app/continuous_test_watch.h"

#include "components/alerts/alert_texts.h"
#include "components/alerts/alert_tracker.h"
#include "components/alerts/desktop_notifier.h"
#include "components/metrics/metrics_registry.h"
#include "components/metrics/metrics_server.h"
#include "windows/continuous_test/continuous_test_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace app {
namespace {

// The row's short text for an event: "応答しません（09:30:03）".
QString targetStateText(alerts::Event event, const QDateTime &when)
{
    return (event == alerts::Event::Down ? QStringLiteral("応答しません") : QStringLiteral("応答を再開しました"))
        + QStringLiteral("（") + alerts::clockText(when) + QStringLiteral("）");
}

// Everything the window's alerts and metrics keep, a child of the window: it goes with it.
class ContinuousTestWatch final : public QObject {
public:
    explicit ContinuousTestWatch(frm連続テスト &w)
        : QObject(&w), m_window(w), m_tracker(w.spn通知回数->value()),
          m_server([this] { return m_registry.render(); })
    {
        setObjectName(QStringLiteral("ContinuousTestWatch"));
        using Run = continuous_test::ContinuousTestRun;
        connect(&w.run(), &Run::started, this, &ContinuousTestWatch::run_Started);
        connect(&w.run(), &Run::testEnded, this, &ContinuousTestWatch::run_TestEnded);
        connect(&w.run(), &Run::finished, this, &ContinuousTestWatch::run_Finished);
        connect(w.spn通知回数, &QSpinBox::valueChanged, &m_tracker, &alerts::AlertTracker::setLosses);
        connect(w.chk通知, &QCheckBox::toggled, this, &ContinuousTestWatch::chk通知_Toggled);
        connect(w.chkメトリクス公開, &QCheckBox::toggled, this, &ContinuousTestWatch::chkメトリクス公開_Toggled);
        connect(&m_tracker, &alerts::AlertTracker::wentDown, this, [this](const QString &target, const QDateTime &when) {
            tracker_Event(alerts::Event::Down, target, when);
        });
        connect(&m_tracker, &alerts::AlertTracker::cameBack, this, [this](const QString &target, const QDateTime &when) {
            tracker_Event(alerts::Event::Back, target, when);
        });
    }

private:
    // A new run starts the figures again: counters restart, and a target no longer tested
    // leaves no stale series. Every target starts up.
    void run_Started()
    {
        m_registry.clear();
        m_tracker.reset();
    }

    // Each test counts for its own target.
    void run_TestEnded(const continuous_test::TestResult &result)
    {
        const QString target = m_window.run().target(result.target);
        const bool replied = result.outcome == continuous_test::Outcome::Reply;
        m_registry.record(target, metrics::Sample{replied, result.microseconds, result.ttl});
        if (m_window.chk通知->isChecked())
            m_tracker.record(target, replied, result.sentAt);
    }

    // A run that ended leaves no target down: the next one starts afresh.
    void run_Finished() { m_tracker.reset(); }

    void chk通知_Toggled(bool on)
    {
        if (!on)
            m_tracker.reset();
    }

    void tracker_Event(alerts::Event event, const QString &target, const QDateTime &when)
    {
        const QString summary = alerts::summaryText(event);
        const QString body = alerts::bodyText(event, target, when, m_tracker.losses());
        if (!m_notifier) {
            // The session bus is reached only once there is something to say.
            m_notifier = new alerts::DesktopNotifier(this);
            connect(m_notifier, &alerts::DesktopNotifier::notDelivered, this, &ContinuousTestWatch::notifier_NotDelivered);
        }
        m_notifier->notify(summary, body);
        // The target's row says it too (a target given twice has a row for each).
        const continuous_test::ContinuousTestRun &run = m_window.run();
        for (int i = 0; i < run.targetCount(); ++i) {
            if (run.target(i) == target)
                m_window.宛先状態設定(i, targetStateText(event, when)); // the row in lst宛先別
        }
    }

    // Without a notification service the state line says it instead.
    void notifier_NotDelivered(const QString &summary, const QString &body)
    {
        showState(summary + QStringLiteral("：") + body);
    }

    void chkメトリクス公開_Toggled(bool on)
    {
        m_window.txtメトリクスアドレス->setReadOnly(on);
        if (!on) {
            if (m_server.isListening()) {
                m_server.close();
                showState(QStringLiteral("メトリクスの公開を止めました。"));
            }
            return;
        }
        const metrics::Endpoint endpoint = metrics::parseEndpoint(m_window.txtメトリクスアドレス->text());
        QString problem = endpoint.error;
        if (problem.isEmpty())
            problem = m_server.listen(endpoint);
        if (!problem.isEmpty()) {
            showState(problem);
            m_window.chkメトリクス公開->setChecked(false);
            return;
        }
        QString text = QStringLiteral("メトリクスを http://%1/metrics で公開しています。").arg(endpoint.text());
        const QString warning = metrics::exposureWarning(endpoint);
        if (!warning.isEmpty())
            text += QStringLiteral("　") + warning;
        showState(text);
    }

    // The state line: the run's sentence, then what happened.
    void showState(const QString &text)
    {
        const QString sentence = m_window.run().isRunning() ? m_window.run().stateSentence() : QString();
        m_window.lbl状態->setText(sentence.isEmpty() ? text : sentence + QStringLiteral("　") + text);
    }

    frm連続テスト &m_window;
    alerts::AlertTracker m_tracker;
    alerts::DesktopNotifier *m_notifier = nullptr;
    metrics::MetricsRegistry m_registry;
    metrics::MetricsServer m_server;
};

} // namespace

void watchContinuousTest(frm連続テスト &w)
{
    if (!w.findChild<QObject *>(QStringLiteral("ContinuousTestWatch"), Qt::FindDirectChildrenOnly))
        new ContinuousTestWatch(w);
}

} // namespace app
