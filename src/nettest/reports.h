// The connection test's report texts: the header, the reply report and the failure reports.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Everything a report shows besides the event's own values.
struct ReportValues {
    QString title;
    QString version;
    QString pingVersion;
    QString cmdName;
    QString testAddress;
    QString timeout; // milliseconds, in decimal
    QString attrDesc;
    QString countryName;
    QString lineBreak;
};

enum class TestFailure { NoReply, Error };

// The stamp of a report as the window takes it: the date of one reading of the clock, the
// time of a second, both as Japan's clocks show them.
QString readTimeStamp(const std::function<QDateTime()> &now);

// The seven header lines written when a test starts (line 3 empty).
QString reportHeader(const ReportValues &values);
// The sixteen lines of a reply: header lines 1 to 6, the descriptions, the timeout, the
// stamp, the replying address, the response time and the four hop estimates.
QString replyReport(const ReportValues &values, const QString &stamp, const QString &address, qint32 ttl,
                    qint32 milliseconds);
// The eleven lines of a test that ended without a reply or with an error.
QString failureReport(const ReportValues &values, const QString &stamp, TestFailure failure);

// The estimated number of hops for a sender that started at `initialTtl`: initialTtl − ttl.
// Computed wide, so that no TTL a component reports can overflow.
qint64 hopEstimate(qint32 initialTtl, qint32 ttl);
