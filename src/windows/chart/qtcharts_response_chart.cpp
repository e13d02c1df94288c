// The response-time chart drawn by Qt Charts, in a library loaded at run time.
#include "windows/response_chart.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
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
void setNumberRange(QValueAxis *axis, double first, double last)
{
    first = std::floor(first);
    const double step = numberStep(std::max(1.0, std::ceil(last) - first));
    const double start = std::max(first - std::fmod(first, step), std::min(first, 1.0));
    const double steps = std::max(1.0, std::ceil((last - start) / step));
    if (axis->tickType() != QValueAxis::TicksDynamic)
        axis->setTickType(QValueAxis::TicksDynamic);
    if (axis->tickAnchor() != start)
        axis->setTickAnchor(start);
    if (axis->tickInterval() != step)
        axis->setTickInterval(step);
    if (axis->min() != start || axis->max() != start + steps * step)
        axis->setRange(start, start + steps * step);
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
        nameOneLine();
        setNumberRange(m_x, 1, 1);
        m_y->setRange(0, 1);
        m_shown = 1;

        m_view = new QChartView(m_chart, parent);
        m_view->setRenderHint(QPainter::Antialiasing, false);
    }

    QWidget *widget() override { return m_view; }

    void show(const QVector<QPointF> &replies, const QVector<double> &lost) override
    {
        nameOneLine();
        const double top = plot({{QString(), replies, lost}});
        setMarkersShown(m_marks.front(), true);
        setTimeRange(top);
    }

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
        }
        const double top = plot(series);
        for (QScatterSeries *marks : m_marks)
            setMarkersShown(marks, false);
        // A target without a test on the chart (not tested, or none ended yet) has nothing to name.
        for (std::size_t i = 0; i < series.size(); ++i) {
            const bool drawn = !series[i].replies.isEmpty() || !series[i].lost.isEmpty();
            setMarkersShown(m_lines[i], drawn);
            if (drawn)
                m_names << series[i].name;
        }
        setTimeRange(top);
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

    // Puts every series on its line (the lines beyond them emptied and hidden) and the number
    // axis over them all; returns the top of the replies, where lost tests are marked, no
    // reply hiding them: one target's at 1.05 times it, several targets' each a little
    // apart between 1.02 and 1.08 times it.
    double plot(const std::vector<ResponseSeries> &series)
    {
        double first = std::numeric_limits<double>::max();
        double last = std::numeric_limits<double>::lowest();
        double top = 0;
        m_replyCount = m_lostCount = 0;
        for (const ResponseSeries &one : series) {
            for (const QPointF &p : one.replies) {
                first = std::min(first, p.x());
                last = std::max(last, p.x());
                top = std::max(top, p.y());
            }
            for (const double n : one.lost) {
                first = std::min(first, n);
                last = std::max(last, n);
            }
            m_replyCount += int(one.replies.size());
            m_lostCount += int(one.lost.size());
        }
        if (first > last)
            first = last = 1;
        if (top <= 0)
            top = 1;
        const std::size_t count = series.size();
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            QLineSeries *line = m_lines[i];
            QScatterSeries *marks = m_marks[i];
            if (i >= count) {
                if (line->count() > 0)
                    line->clear();
                if (marks->count() > 0)
                    marks->clear();
                if (line->isVisible())
                    line->setVisible(false);
                if (marks->isVisible())
                    marks->setVisible(false);
                setMarkersShown(line, false);
                continue;
            }
            const ResponseSeries &one = series[i];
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
        m_shown = int(count);
        setNumberRange(m_x, first, last);
        return top;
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
};

} // namespace

extern "C" Q_DECL_EXPORT ResponseChart *romaris_create_response_chart(QWidget *parent)
{
    return new QtChartsResponseChart(parent);
}
