// The program's side of the ICMP helper (romaris3-icmp): one helper process for the whole
// program, started on first need, whose answers arrive through a socket notifier.
#pragma once

#include "components/helper/icmp_helper_protocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <deque>
#include <string>
#include <unordered_map>

class QSocketNotifier;

class IcmpHelperClient final : public QObject {
    Q_OBJECT
public:
    // The helper's file: beside the program in its build folder, else in the installed
    // library folder.
    static QString helperPath();
    // Why no ICMP socket can be had, with both remedies, as one Japanese sentence: what every
    // mode that pings says when neither the datagram socket nor the helper is allowed.
    static QString noPermissionReason();

    // The running helper, started now if there is none (this waits for the helper's first
    // message, a few milliseconds). Null when it cannot serve; then *problem says why in
    // Japanese, and *denied is true when the system refused it the raw sockets.
    static IcmpHelperClient *shared(QString *problem, bool *denied);

    ~IcmpHelperClient() override;

    // The errno of the raw socket of the address's family (0 when the helper holds one).
    int socketError(bool v6) const { return v6 ? m_error6 : m_error; }
    qint64 pid() const { return m_pid; }

    // Takes the messages about the requests it sent itself, in place of `message`: with many
    // ping controls each message then reaches the one that waits for it, not all of them.
    class Receiver {
    public:
        virtual void helperMessage(const icmpHelper::Message &message) = 0;

    protected:
        ~Receiver() = default;
    };

    // Sends one echo request; returns its tag (never 0), which the answers carry, or 0 when
    // the request could not be handed over. With a receiver, the request's messages go to it
    // until its last (an answer, a refusal, a failed send) or until forget(tag).
    quint32 send(const QHostAddress &address, int ttl = 0, int payloadSize = int(icmp::payloadSize),
                 Receiver *receiver = nullptr);
    // The receiver of the request wants no more of its messages.
    void forget(quint32 tag) { m_receivers.erase(tag); }

    // The Japanese reason for a refusal.
    static QString refusalText(icmpHelper::Refusal refusal);

Q_SIGNALS:
    void message(const icmpHelper::Message &message);
    // The helper ended: every request in flight is lost.
    void lost(const QString &reason);

private:
    IcmpHelperClient(int fd, qint64 pid, QObject *parent);
    void onReadable();
    void flush();
    void shutDown();

    int m_fd = -1;
    qint64 m_pid = -1;
    int m_error = 0, m_error6 = 0;
    quint32 m_nextTag = 1;
    quint16 m_nextSequence = 0;
    QSocketNotifier *m_notifier = nullptr;
    // Requests the helper's queue could not take yet, sent in order once it can.
    std::deque<QByteArray> m_unsent;
    static constexpr std::size_t maxUnsent = 65536;
    QSocketNotifier *m_writable = nullptr;
    std::unordered_map<quint32, Receiver *> m_receivers;
    // The latest address sent to and its text as the helper reads it.
    QHostAddress m_lastAddress;
    std::string m_lastAddressText;
};
