// The real ping control: ICMP echo over IPv4 and IPv6.
#pragma once

#include "components/ping/ping_control.h"

class IcmpPingControl final : public PingControl {
    Q_OBJECT
public:
    static constexpr int defaultTimeout = 5000;
    explicit IcmpPingControl(int timeoutMs = defaultTimeout, QObject *parent = nullptr);
    ~IcmpPingControl() override;

    int Timeout() const override { return m_timeout; }
    QString Version() const override;
    void StartTest(const QString &address) override;

    // Why the last test that ended with code 3 failed, in Japanese; empty otherwise.
    QString lastFailureReason() const { return m_lastFailureReason; }

private:
    int m_timeout;
    QString m_lastFailureReason;
};
