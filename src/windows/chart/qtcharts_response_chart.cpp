// The response-time chart drawn by Qt Charts, in a library loaded at run time.
#include "windows/response_chart.h"

#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// At most this many test numbers along the axis: room for six digits each on the chart's width.
constexpr double mostNumberLabels = 10;

// The step between the test numbers the axis names: 1, 2 or 5 times a power of ten, the
// smallest that names no more than mostNumberLabels + 1 numbers over the span.
double numberStep(double span)
{
    for (double power = 1;; power *= 10)
        for (const double factor : {1.0, 2.0, 5.0})
            if (span / (factor * power) <= mostNumberLabels)
                return factor * power;
}

// The number axis from the first test number shown to the last: its labels are whole test
// numbers, a whole step apart, each once, and the axis ends on a label. Past the first
// step it starts on a multiple of the step, so that it moves a whole step at a time: laying
// the axis out again costs more than drawing the lines.
struct NumberRange {
    double start, step, end;
};

NumberRange numberRange(double first, double last)
{
    first = std::floor(first);
    const double step = numberStep(std::max(1.0, std::ceil(last) - first));
    const double start = std::max(first - std::fmod(first, step), std::min(first, 1.0));
    const double steps = std::max(1.0, std::ceil((last - start) / step));
    return {start, step, start + steps * step};
}

bool shows(const QValueAxis *axis, const NumberRange &range)
{
    return axis->tickType() == QValueAxis::TicksDynamic && axis->tickAnchor() == range.start
        && axis->tickInterval() == range.step && axis->min() == range.start && axis->max() == range.end;
}

void setNumberRange(QValueAxis *axis, const NumberRange &range)
{
    if (axis->tickType() != QValueAxis::TicksDynamic)
        axis->setTickType(QValueAxis::TicksDynamic);
    if (axis->tickAnchor() != range.start)
        axis->setTickAnchor(range.start);
    if (axis->tickInterval() != range.step)
        axis->setTickInterval(range.step);
    if (axis->min() != range.start || axis->max() != range.end)
        axis->setRange(range.start, range.end);
}

// The top of the time axis: a little above the highest reply, rounded up to half a power of
// ten below it, so that the axis stays put while the highest reply changes a little.
double timeTop(double highest)
{
    const double wanted = highest * 1.1;
    const double unit = std::pow(10.0, std::floor(std::log10(wanted))) / 2.0;
    return std::ceil(wanted / unit) * unit;
}

// The colour of the line of target `index` among several: the first keeps the colour of the
// one-target chart, the others turn round the hue by the golden angle, so that neighbours
// differ however many there are.
QColor lineColor(const QColor &first, int index)
{
    if (index == 0)
        return first;
    const int hue = int(std::lround(first.hsvHueF() * 360.0 + index * 137.508)) % 360;
    return QColor::fromHsv(hue, 200, index % 2 ? 190 : 150);
}

const QColor lostColor(220, 0, 0);

class QtChartsResponseChart final : public ResponseChart {
public:
    explicit QtChartsResponseChart(QWidget *parent)
    {
        m_chart = new QChart;
        m_chart->legend()->setAlignment(Qt::AlignRight);
        m_chart->setMargins(QMargins(4, 4, 4, 4));
        m_chart->setAnimationOptions(QChart::NoAnimation);

        m_x = new QValueAxis;
        m_x->setTitleText(QStringLiteral("番号"));
        m_x->setLabelFormat(QStringLiteral("%d"));
        m_y = new QValueAxis;
        m_y->setTitleText(QStringLiteral("ミリ秒"));
        m_y->setLabelFormat(QStringLiteral("%.3f"));
        m_chart->addAxis(m_x, Qt::AlignBottom);
        m_chart->addAxis(m_y, Qt::AlignLeft);
        addLine();
        m_firstColor = m_lines.front()->color();
        m_firstWidth = m_lines.front()->pen().widthF();
        nameOneLine();
        setNumberRange(m_x, numberRange(1, 1));
        m_y->setRange(0, 1);
        m_shown = 1;

        m_view = new QChartView(m_chart, parent);
        m_view->setRenderHint(QPainter::Antialiasing, false);
    }

    QWidget *widget() override { return m_view; }

    void show(const QVector<QPointF> &replies, const QVector<double> &lost) override
    {
        nameOneLine();
        m_pending = {{QString(), replies, lost}};
        const Extent extent = measure(m_pending);
        setNumberRange(m_x, numberRange(extent.first, extent.last));
        setTimeRange(extent.top);
        for (std::size_t i = 1; i < m_lines.size(); ++i)
            hideLine(i);
        putLine(0, extent.top);
        setMarkersShown(m_marks.front(), true);
        m_pending.clear();
        endStaging();
    }

    // Many lines are put on the chart a few at a time, between which the window's thread
    // goes on, and the chart is drawn once when all are there: laying out one line of 600
    // points takes about half a millisecond, and 32 at once would hold the window up.
    void showSeries(const std::vector<ResponseSeries> &series) override
    {
        while (m_lines.size() < series.size())
            addLine();
        m_names.clear();
        // Names and colours are set only when they change: each change lays the legend out again.
        for (std::size_t i = 0; i < series.size(); ++i) {
            const QColor color = lineColor(m_firstColor, int(i));
            setIfChanged(m_lines[i], series[i].name, color);
            // A lost test is marked in its line's colour, framed in the red of the one-target marks.
            setIfChanged(m_marks[i], QStringLiteral("損失"), color);
            if (m_marks[i]->borderColor() != lostColor)
                m_marks[i]->setBorderColor(lostColor);
            // Many lines are thin, so that they hide one another less (and draw faster).
            setLineWidth(m_lines[i], series.size() > 1 ? 1 : m_firstWidth);
        }
        // A target without a test on the chart (not tested, or none ended yet) has nothing to name.
        for (const ResponseSeries &one : series) {
            if (!one.replies.isEmpty() || !one.lost.isEmpty())
                m_names << one.name;
        }
        m_pending = series;
        const Extent extent = measure(m_pending);
        m_top = extent.top;
        m_range = numberRange(extent.first, extent.last);
        if (m_view->updatesEnabled())
            m_view->setUpdatesEnabled(false);
        // Moving an axis lays out every line on it again: the lines are emptied first, a few
        // at a time, and put back afterwards.
        const bool axesMove = !shows(m_x, m_range) || m_y->max() != timeTop(m_top);
        m_stage = axesMove ? Stage::Emptying : Stage::Putting;
        m_next = 0;
        if (!m_stager) {
            m_stager = new QTimer(m_view);
            m_stager->setSingleShot(true);
            m_stager->setInterval(0);
            QObject::connect(m_stager, &QTimer::timeout, m_view, [this] { putSomeLines(); });
        }
        m_stager->start();
    }

    int replyPoints() const override { return m_replyCount; }
    int lostPoints() const override { return m_lostCount; }
    int seriesCount() const override { return m_shown; }
    QStringList legendNames() const override { return m_names; }
    QColor seriesColor(int index) const override { return index >= 0 ? lineColor(m_firstColor, index) : QColor(); }

private:
    // The one-target chart: the line "応答時間" and red marks "損失", both in the legend.
    void nameOneLine()
    {
        QLineSeries *line = m_lines.front();
        QScatterSeries *marks = m_marks.front();
        setIfChanged(line, QStringLiteral("応答時間"), m_firstColor);
        setLineWidth(line, m_firstWidth);
        setIfChanged(marks, QStringLiteral("損失"), lostColor);
        if (marks->borderColor() != lostColor)
            marks->setBorderColor(lostColor);
        m_names = QStringList{line->name(), marks->name()};
    }

    void setTimeRange(double top)
    {
        const double end = timeTop(top);
        if (m_y->min() != 0 || m_y->max() != end)
            m_y->setRange(0, end);
    }

    static void setIfChanged(QXYSeries *series, const QString &name, const QColor &color)
    {
        if (series->name() != name)
            series->setName(name);
        if (series->color() != color)
            series->setColor(color);
    }

    void addLine()
    {
        auto *line = new QLineSeries;
        line->setUseOpenGL(false);
        auto *marks = new QScatterSeries;
        marks->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        marks->setMarkerSize(7);
        marks->setUseOpenGL(false);
        m_chart->addSeries(line);
        m_chart->addSeries(marks);
        for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(line), static_cast<QAbstractSeries *>(marks)}) {
            series->attachAxis(m_x);
            series->attachAxis(m_y);
        }
        m_lines.push_back(line);
        m_marks.push_back(marks);
    }

    void setMarkersShown(QAbstractSeries *series, bool shown)
    {
        for (QLegendMarker *marker : m_chart->legend()->markers(series))
            marker->setVisible(shown && series->isVisible());
        if (QGraphicsLayout *layout = m_chart->legend()->layout())
            layout->invalidate();
    }

    struct Extent {
        double first, last, top;
    };

    // The tests the series span and the top of their replies, where lost tests are marked,
    // no reply hiding them; counts the points.
    Extent measure(const std::vector<ResponseSeries> &series)
    {
        Extent extent{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 0};
        m_replyCount = m_lostCount = 0;
        for (const ResponseSeries &one : series) {
            for (const QPointF &p : one.replies) {
                extent.first = std::min(extent.first, p.x());
                extent.last = std::max(extent.last, p.x());
                extent.top = std::max(extent.top, p.y());
            }
            for (const double n : one.lost) {
                extent.first = std::min(extent.first, n);
                extent.last = std::max(extent.last, n);
            }
            m_replyCount += int(one.replies.size());
            m_lostCount += int(one.lost.size());
        }
        if (extent.first > extent.last)
            extent.first = extent.last = 1;
        if (extent.top <= 0)
            extent.top = 1;
        m_shown = int(series.size());
        return extent;
    }

    // Works a slice of a few milliseconds on the waiting series, in turns of the window's
    // thread: empties the lines where the axes move, moves them, puts each series on its
    // line, and lets the chart be drawn in a turn of its own.
    void putSomeLines()
    {
        QElapsedTimer clock;
        clock.start();
        const auto sliceOver = [&] { return clock.nsecsElapsed() > sliceNs; };
        while (m_stage == Stage::Emptying) {
            if (m_next >= m_lines.size()) {
                setNumberRange(m_x, m_range);
                setTimeRange(m_top);
                m_stage = Stage::Putting;
                m_next = 0;
                break;
            }
            const std::size_t i = m_next++;
            if (m_lines[i]->count() > 0)
                m_lines[i]->clear();
            if (m_marks[i]->count() > 0)
                m_marks[i]->clear();
            if (sliceOver())
                return m_stager->start();
        }
        while (m_stage == Stage::Putting) {
            if (m_next >= m_pending.size()) {
                for (std::size_t i = m_pending.size(); i < m_lines.size(); ++i)
                    hideLine(i);
                m_stage = Stage::Drawing;
                return m_stager->start();
            }
            const std::size_t i = m_next++;
            putLine(i, m_top);
            const ResponseSeries &one = m_pending[i];
            // Shown again, a series shows its legend's marker again: with several lines the
            // legend names the targets only.
            setMarkersShown(m_marks[i], false);
            setMarkersShown(m_lines[i], !one.replies.isEmpty() || !one.lost.isEmpty());
            if (sliceOver())
                return m_stager->start();
        }
        m_pending.clear();
        endStaging();
    }

    void endStaging()
    {
        m_stage = Stage::Idle;
        if (m_stager)
            m_stager->stop();
        if (!m_view->updatesEnabled())
            m_view->setUpdatesEnabled(true);
    }

    // Series i of those waiting on its line, lost tests marked at one target's 1.05 times the
    // top of the replies, several targets' each a little apart between 1.02 and 1.08 times it.
    void putLine(std::size_t i, double top)
    {
        const ResponseSeries &one = m_pending[i];
        const std::size_t count = m_pending.size();
        QLineSeries *line = m_lines[i];
        QScatterSeries *marks = m_marks[i];
        const double level = count == 1 ? 1.05 : 1.02 + 0.06 * double(i) / double(count - 1);
        QList<QPointF> lost;
        lost.reserve(one.lost.size());
        for (const double n : one.lost)
            lost.append(QPointF(n, top * level));
        line->replace(QList<QPointF>(one.replies.begin(), one.replies.end()));
        // A series without a lost test stays empty: emptied again it would be drawn again.
        if (!lost.isEmpty() || marks->count() > 0)
            marks->replace(lost);
        if (!line->isVisible())
            line->setVisible(true);
        if (!marks->isVisible())
            marks->setVisible(true);
        setMarkersShown(line, true);
    }

    void hideLine(std::size_t i)
    {
        QLineSeries *line = m_lines[i];
        QScatterSeries *marks = m_marks[i];
        if (line->count() > 0)
            line->clear();
        if (marks->count() > 0)
            marks->clear();
        if (line->isVisible())
            line->setVisible(false);
        if (marks->isVisible())
            marks->setVisible(false);
        setMarkersShown(line, false);
    }

    static void setLineWidth(QLineSeries *line, qreal width)
    {
        QPen pen = line->pen();
        if (pen.widthF() != width) {
            pen.setWidthF(width);
            line->setPen(pen);
        }
    }

    QChart *m_chart;
    QChartView *m_view;
    // One line and one series of lost marks per target; the first pair is the one-target chart's.
    std::vector<QLineSeries *> m_lines;
    std::vector<QScatterSeries *> m_marks;
    QColor m_firstColor;
    QValueAxis *m_x;
    QValueAxis *m_y;
    int m_replyCount = 0;
    int m_lostCount = 0;
    int m_shown = 1;
    QStringList m_names;
    qreal m_firstWidth = 2;
    // The series still to be put on their lines (from m_next on), the axes they are drawn on,
    // and what is being done with them.
    static constexpr qint64 sliceNs = 3000000;
    enum class Stage { Idle, Emptying, Putting, Drawing };
    Stage m_stage = Stage::Idle;
    std::vector<ResponseSeries> m_pending;
    std::size_t m_next = 0;
    double m_top = 1;
    NumberRange m_range{1, 1, 2};
    QTimer *m_stager = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT ResponseChart *romaris_create_response_chart(QWidget *parent)
{
    return new QtChartsResponseChart(parent);
}
