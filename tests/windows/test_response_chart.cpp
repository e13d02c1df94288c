// The response-time chart as it draws: the number axis names whole test numbers, each once,
// from the first test shown to the last.
#include "windows/response_chart.h"

#include <QApplication>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLineSeries>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>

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

// The words the chart shows in its legend, top to bottom: every visible text that is not a
// number nor an axis title.
QStringList legendWords(QWidget *chart)
{
    auto *view = qobject_cast<QGraphicsView *>(chart);
    if (!view || !view->scene())
        return {};
    QList<std::pair<std::pair<qreal, qreal>, QString>> found;
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible())
            continue;
        const QString shown = text->toPlainText().trimmed();
        if (shown.isEmpty() || number.match(shown).hasMatch() || shown == QStringLiteral("番号") || shown == QStringLiteral("ミリ秒"))
            continue;
        const QPointF at = text->sceneBoundingRect().center();
        found.append({{at.y(), at.x()}, shown});
    }
    std::sort(found.begin(), found.end());
    QStringList words;
    for (const auto &f : found)
        words << f.second;
    return words;
}

QString joined(const QList<long long> &labels)
{
    QStringList texts;
    for (long long n : labels)
        texts << QString::number(n);
    return texts.join(QLatin1Char(' '));
}

// A chart as wide as the repeated-test window's, filling a window of its own that is shown.
struct ShownChart {
    QWidget window;
    std::unique_ptr<ResponseChart> chart;
    QWidget *view = nullptr;

    bool open(int height)
    {
        window.resize(808, height);
        chart = createResponseChart(&window);
        view = chart->widget();
        if (!qobject_cast<QGraphicsView *>(view))
            return false;
        view->setGeometry(window.rect());
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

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

    // One line per target, each named in the legend and its lost tests marked; back to one
    // target, the line and its marks are named as they always were.
    void severalTargetsAreNamedInTheLegend()
    {
        ShownChart shown;
        QVERIFY2(shown.open(200), "the chart library did not load, or its window did not show");
        ResponseChart *chart = shown.chart.get();
        QWidget *view = shown.view;
        QCOMPARE(legendWords(view), (QStringList{QStringLiteral("応答時間"), QStringLiteral("損失")}));

        const QStringList names{QStringLiteral("127.0.0.1"), QStringLiteral("::1"), QStringLiteral("ルーター.example")};
        std::vector<ResponseSeries> series;
        for (int k = 0; k < int(names.size()); ++k) {
            ResponseSeries one{names[k], {}, {}};
            for (int n = 1; n <= 20 + k; ++n) {
                if (n % 5 == k)
                    one.lost << n;
                else
                    one.replies << QPointF(n, 0.1 * (k + 1));
            }
            series.push_back(one);
        }
        struct Step {
            int targets; // 0: the one-target form
            QStringList legend;
            int replies, lost;
        };
        const Step steps[] = {
            {3, names, 16 + 16 + 17, 4 + 5 + 5},
            {2, names.mid(0, 2), 16 + 16, 4 + 5},
            {0, {QStringLiteral("応答時間"), QStringLiteral("損失")}, 16, 4},
            {3, names, 16 + 16 + 17, 4 + 5 + 5},
        };
        for (const Step &step : steps) {
            if (step.targets)
                chart->showSeries(std::vector<ResponseSeries>(series.begin(), series.begin() + step.targets));
            else
                chart->show(series[0].replies, series[0].lost);
            QTest::qWait(50);
            QCOMPARE(legendWords(view), step.legend);
            QCOMPARE(chart->legendNames(), step.legend);
            QCOMPARE(chart->seriesCount(), std::max(1, step.targets));
            QCOMPARE(chart->replyPoints(), step.replies);
            QCOMPARE(chart->lostPoints(), step.lost);
        }
        // A target without a test on the chart has a line but no name in the legend.
        chart->showSeries({series[0], ResponseSeries{QStringLiteral("存在しない.invalid"), {}, {}}, series[2]});
        QTest::qWait(50);
        QCOMPARE(legendWords(view), (QStringList{names[0], names[2]}));
        QCOMPARE(chart->legendNames(), (QStringList{names[0], names[2]}));
        QCOMPARE(chart->seriesCount(), 3);
        // The number axis spans every line: the longest ends at 22.
        const QList<long long> labels = numberLabels(view);
        QVERIFY2(!labels.isEmpty() && labels.first() <= 1 && labels.last() >= 22, qPrintable(joined(labels)));
    }

    // Many full lines go onto the chart a few at a time and the chart is drawn once they are
    // all there, however often new ones come meanwhile: each line then holds its own series,
    // on axes that moved with the tests.
    void manyFullLinesArriveWhole()
    {
        ShownChart shown;
        QVERIFY2(shown.open(330), "the chart library did not load, or its window did not show");
        ResponseChart *chart = shown.chart.get();
        QWidget *view = shown.view;

        // 32 targets of 600 tests from `first` on, target k's replies at (k + 1) ms and every
        // (k + 2)th test of it lost.
        const auto seriesFrom = [](int first) {
            std::vector<ResponseSeries> series(32);
            for (int k = 0; k < 32; ++k) {
                series[k].name = QStringLiteral("192.0.2.%1").arg(k + 1);
                for (int n = first; n < first + 600; ++n) {
                    if ((n - first) % (k + 2) == 0)
                        series[k].lost << n;
                    else
                        series[k].replies << QPointF(n, k + 1);
                }
            }
            return series;
        };
        chart->showSeries(seriesFrom(1));
        QVERIFY2(!view->updatesEnabled(), "32 full lines were drawn before all were on the chart");
        QTRY_VERIFY(view->updatesEnabled());
        // Again, the axes moving, and again before those are all on the chart.
        chart->showSeries(seriesFrom(4001));
        QCoreApplication::processEvents();
        const std::vector<ResponseSeries> last = seriesFrom(4101);
        chart->showSeries(last);
        QTRY_VERIFY(view->updatesEnabled());

        // Each line and each set of marks of the chart that is shown, in the order they were made.
        QList<int> lines, marks;
        for (const QAbstractSeries *series : static_cast<QChartView *>(view)->chart()->series()) {
            if (!series->isVisible())
                continue;
            if (const auto *line = qobject_cast<const QLineSeries *>(series))
                lines << line->count();
            else if (const auto *scatter = qobject_cast<const QScatterSeries *>(series))
                marks << scatter->count();
        }
        QCOMPARE(lines.size(), 32);
        QCOMPARE(marks.size(), 32);
        for (int k = 0; k < 32; ++k) {
            QCOMPARE(lines[k], int(last[k].replies.size()));
            QCOMPARE(marks[k], int(last[k].lost.size()));
        }
        const QList<long long> labels = numberLabels(view);
        QVERIFY2(!labels.isEmpty() && labels.first() <= 4101 && labels.first() > 4000 && labels.last() >= 4700,
                 qPrintable(joined(labels)));
        QCOMPARE(chart->legendNames().size(), 32);
    }
};

QTEST_MAIN(TestResponseChart)
#include "test_response_chart.moc"
