// The route trace's texts: figures, the hop table as aligned text, the summary, the CSV,
// the measured hop count and the initial TTL it suggests.
#pragma once

#include "components/route_trace/route_hops.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace route_trace {

struct Report {
    QString target;          // as the user gave it
    QString address;         // the address traced; empty when none was
    QDateTime startedAt;
    QDateTime endedAt;
    bool stopped = false;
    int rounds = 0;          // rounds sent
    std::vector<Hop> hops;   // the rows shown
    int targetHop = -1;      // the hop at which the target answered, -1 when it did not
};

// "－" for a figure that does not exist (no probe ended, no reply).
QString noFigure();
// Loss in percent with one decimal ("0.0", "33.3").
QString lossText(const Hop &hop);
// Milliseconds with three decimals from microseconds ("0.034").
QString millisecondsText(double microseconds);
QString lastText(const Hop &hop);
QString averageText(const Hop &hop);
QString bestText(const Hop &hop);
QString worstText(const Hop &hop);
QString deviationText(const Hop &hop);
// The hop's addresses and names as one cell: "192.0.2.1 / 192.0.2.5"; empty for a silent hop.
QString addressText(const Hop &hop);
QString nameText(const Hop &hop);

// The text of lbl中継数: "中継数：4" when the target answered, else why not.
QString hopCountText(int targetHop);
// The usual initial TTL (64, 128 or 255) that a TTL at the target suggests, -1 above 255.
int usualInitialTtl(int ttlAtTarget);
// The text of lbl初期TTL: "初期TTL：64（応答TTL 61 ＋ 手前の中継 3、通常の初期値 64）".
QString initialTtlText(int replyTtl, int targetHop);

// The state line's sentences.
QString runningSentence();
QString finishedSentence(bool targetReplied);
QString stoppedSentence();
QString cannotRunSentence(const QString &why);

// The Japanese summary, lines joined by CR LF.
QString summaryText(const Report &report);
// The table as aligned text: a header line and one line per hop, joined by CR LF.
QString tableText(const std::vector<Hop> &hops);
// The report to copy: the summary, a blank line, the table; no line break after the last.
QString reportText(const Report &report);

// The CSV: the UTF-8 byte order mark, the header, one line per hop, each ended by CR LF.
QByteArray csvBytes(const std::vector<Hop> &hops);
QString csvHeader();
QString csvField(const QString &text);
QString csvLine(const Hop &hop);

} // namespace route_trace
