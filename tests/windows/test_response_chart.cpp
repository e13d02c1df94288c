// The response-time chart as it draws: the number axis names whole test numbers, each once,
// from the first test shown to the last.
#include "windows/response_chart.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace {

// The labels the chart shows along its number axis, left to right: the texts that are whole
// numbers (the time axis writes three decimals, the titles and the legend are words).
QList<long long> numberLabels(QWidget *chart)
{
    auto *view = qobject_cast<QGraphicsView *>(chart);
    if (!view || !view->scene())
        return {};
    QList<std::pair<qreal, long long>> found;
    static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible())
            continue;
        const QString shown = text->toPlainText().trimmed();
        if (whole.match(shown).hasMatch())
            found.append({text->sceneBoundingRect().center().x(), shown.toLongLong()});
    }
    std::sort(found.begin(), found.end());
    QList<long long> labels;
    for (const auto &f : found)
        labels << f.second;
    return labels;
}

QString joined(const QList<long long> &labels)
{
    QStringList texts;
    for (long long n : labels)
        texts << QString::number(n);
    return texts.join(QLatin1Char(' '));
}

} // namespace

class TestResponseChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numberAxisShowsWholeNumbersOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("lostTests");

        QTest::newRow("no test yet") << 0 << -1 << QList<int>{};
        QTest::newRow("one test") << 1 << 1 << QList<int>{};
        QTest::newRow("two tests") << 1 << 2 << QList<int>{};
        QTest::newRow("three tests") << 1 << 3 << QList<int>{};
        QTest::newRow("five tests") << 1 << 5 << QList<int>{};
        QTest::newRow("six tests, the last lost") << 1 << 5 << QList<int>{6};
        QTest::newRow("eleven tests") << 1 << 11 << QList<int>{};
        QTest::newRow("a hundred tests") << 1 << 100 << QList<int>{17, 50};
        QTest::newRow("the last thousand of 99999") << 99000 << 99999 << QList<int>{};
        QTest::newRow("only lost tests") << 0 << -1 << QList<int>{1, 2, 3, 4};
    }
    void numberAxisShowsWholeNumbersOnce()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<int>, lostTests);

        QWidget window;
        window.resize(808, 200); // the chart's size in the repeated-test window
        std::unique_ptr<ResponseChart> chart = createResponseChart(&window);
        QWidget *view = chart->widget();
        QVERIFY2(qobject_cast<QGraphicsView *>(view), "the chart library did not load");
        view->setGeometry(window.rect());
        QVector<QPointF> replies;
        for (int n = first; n <= last; ++n)
            replies << QPointF(n, 0.5 + (n % 7) * 0.25);
        QVector<double> lost(lostTests.begin(), lostTests.end());
        chart->show(replies, lost);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        const QList<long long> labels = numberLabels(view);
        qInfo("axis: %s", qPrintable(joined(labels)));
        QVERIFY2(labels.size() >= 2, qPrintable(joined(labels)));
        QVERIFY2(labels.size() <= 12, qPrintable(joined(labels)));
        // Each once, rising: no repeated and no fractional test number.
        for (qsizetype i = 1; i < labels.size(); ++i)
            QVERIFY2(labels[i] > labels[i - 1], qPrintable(joined(labels)));
        // Evenly spaced, so that no number in between is skipped unevenly.
        const long long step = labels[1] - labels[0];
        for (qsizetype i = 1; i < labels.size(); ++i)
            QVERIFY2(labels[i] - labels[i - 1] == step, qPrintable(joined(labels)));
        // From the first test shown to the last (every test, lost or not, lies on the axis).
        int lowest = first <= last ? first : std::numeric_limits<int>::max();
        int highest = first <= last ? last : std::numeric_limits<int>::min();
        for (int n : lostTests) {
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
        }
        if (lowest <= highest) {
            QVERIFY2(labels.first() <= lowest && labels.last() >= highest, qPrintable(joined(labels)));
            QVERIFY2(labels.first() > lowest - step, qPrintable(joined(labels)));
            QVERIFY2(labels.last() <= highest + step, qPrintable(joined(labels)));
        } else {
            QCOMPARE(labels.first(), 1LL); // an empty chart starts at the first test
        }
    }
};

QTEST_MAIN(TestResponseChart)
#include "test_response_chart.moc"
