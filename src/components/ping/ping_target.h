// PingTarget: typed text turned into the address or name a ping goes to, or the reason why not.
#pragma once

#include <QString>

class QHostAddress;

// What every mode that pings (the connection test, the repeated test, the command line,
// the route trace) makes of the text a user typed. Full-width letters and digits fold to
// ASCII, ideographic full stops are dots, blanks around it go, and an IPv6 literal may
// stand in brackets. The same text always gives the same target or the same Japanese
// sentence, whichever mode asked. Nothing is looked up here: a name is only checked.
struct PingTarget {
    enum class Family { Name, V4, V6 };

    // The text as the tests name it (folded, trimmed, without brackets); a Japanese domain
    // name stays Japanese here. Empty when the text cannot be tested.
    QString text;
    // What is sent to or resolved: a numeric address in its usual form (the unspecified
    // address already turned into this host's loopback, a zone kept), or a host name in
    // its ASCII form ("xn--" and Punycode for a Japanese label).
    QString host;
    // V4 or V6 for a numeric address; Name for a host name, which may resolve to either.
    Family family = Family::Name;
    // Why the text cannot be tested, as one Japanese sentence; empty when it can.
    QString reason;

    bool isValid() const { return reason.isEmpty(); }
    bool isAddress() const { return family != Family::Name; }

    static PingTarget fromText(const QString &typed);

    // An address in its usual form: the unspecified address means this host on Linux, as
    // the system's own ping treats it, and an IPv4 address written in IPv6 form is that
    // IPv4 address.
    static QHostAddress usualAddress(QHostAddress address);

    // The text as it is read: width-folded, ideographic full stops as dots, trimmed.
    static QString fold(const QString &typed);

    // The resolver's bounds: a host name of at most 253 characters, each label at most 63
    // bytes in its ASCII form.
    static constexpr int maximumNameLength = 253;
    static constexpr int maximumLabelBytes = 63;
};
