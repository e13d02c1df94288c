// The history's texts.
#include "components/history/history_texts.h"

#include "platform/era_stamp.h"

#include <QStringList>

namespace history {

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Single:
        return QStringLiteral("接続テスト");
    case Kind::Continuous:
        return QStringLiteral("連続テスト");
    case Kind::Route:
        return QStringLiteral("経路テスト");
    }
    return QStringLiteral("不明");
}

QString noFigure()
{
    return QStringLiteral("－");
}

QString startText(const RunInfo &run)
{
    return run.startedAt.isValid() ? timeStamp(japanTime(run.startedAt)) : noFigure();
}

QString lossText(const RunInfo &run)
{
    return run.lossPercent < 0 ? noFigure() : QString::number(run.lossPercent, 'f', 1);
}

QString meanText(const RunInfo &run)
{
    return run.meanUs < 0 ? noFigure() : QString::number(run.meanUs / 1000.0, 'f', 3);
}

QString listLine(const RunInfo &run, const QString &target)
{
    const QString loss = lossText(run);
    const QString mean = meanText(run);
    const QStringList fields{QString::number(run.id),
                             kindText(run.kind),
                             startText(run),
                             target,
                             QString::number(run.sent),
                             QString::number(run.received),
                             loss == noFigure() ? loss : loss + QStringLiteral("％"),
                             mean == noFigure() ? mean : mean + QStringLiteral("ミリ秒")};
    return fields.join(QStringLiteral("\u3000"));
}

} // namespace history
