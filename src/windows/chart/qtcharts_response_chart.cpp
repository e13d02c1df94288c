// The response-time chart drawn by Qt Charts, in a library loaded at run time.
#include "windows/response_chart.h"

#include <QChart>
#include <QChartView>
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
// numbers, a whole step apart, each once, and the axis ends on a label.
void setNumberRange(QValueAxis *axis, double first, double last)
{
    first = std::floor(first);
    const double step = numberStep(std::max(1.0, std::ceil(last) - first));
    const double steps = std::max(1.0, std::ceil((last - first) / step));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(first);
    axis->setTickInterval(step);
    axis->setRange(first, first + steps * step);
}

class QtChartsResponseChart final : public ResponseChart {
public:
    explicit QtChartsResponseChart(QWidget *parent)
    {
        m_chart = new QChart;
        m_chart->legend()->setAlignment(Qt::AlignRight);
        m_chart->setMargins(QMargins(4, 4, 4, 4));
        m_chart->setAnimationOptions(QChart::NoAnimation);

        m_replies = new QLineSeries;
        m_replies->setName(QStringLiteral("応答時間"));
        m_replies->setUseOpenGL(false);
        m_lost = new QScatterSeries;
        m_lost->setName(QStringLiteral("損失"));
        m_lost->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        m_lost->setMarkerSize(7);
        m_lost->setColor(QColor(220, 0, 0));
        m_lost->setBorderColor(QColor(220, 0, 0));
        m_lost->setUseOpenGL(false);
        m_chart->addSeries(m_replies);
        m_chart->addSeries(m_lost);

        m_x = new QValueAxis;
        m_x->setTitleText(QStringLiteral("番号"));
        m_x->setLabelFormat(QStringLiteral("%d"));
        m_y = new QValueAxis;
        m_y->setTitleText(QStringLiteral("ミリ秒"));
        m_y->setLabelFormat(QStringLiteral("%.3f"));
        m_chart->addAxis(m_x, Qt::AlignBottom);
        m_chart->addAxis(m_y, Qt::AlignLeft);
        for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(m_replies), static_cast<QAbstractSeries *>(m_lost)}) {
            series->attachAxis(m_x);
            series->attachAxis(m_y);
        }
        setNumberRange(m_x, 1, 1);
        m_y->setRange(0, 1);

        m_view = new QChartView(m_chart, parent);
        m_view->setRenderHint(QPainter::Antialiasing, false);
    }

    QWidget *widget() override { return m_view; }

    void show(const QVector<QPointF> &replies, const QVector<double> &lost) override
    {
        double first = std::numeric_limits<double>::max();
        double last = std::numeric_limits<double>::lowest();
        double top = 0;
        for (const QPointF &p : replies) {
            first = std::min(first, p.x());
            last = std::max(last, p.x());
            top = std::max(top, p.y());
        }
        for (const double n : lost) {
            first = std::min(first, n);
            last = std::max(last, n);
        }
        if (first > last)
            first = last = 1;
        if (top <= 0)
            top = 1;
        // Lost tests are marked along the top edge, where no reply can hide them.
        QList<QPointF> marks;
        marks.reserve(lost.size());
        for (const double n : lost)
            marks.append(QPointF(n, top * 1.05));
        m_replies->replace(QList<QPointF>(replies.begin(), replies.end()));
        m_lost->replace(marks);
        setNumberRange(m_x, first, last);
        m_y->setRange(0, top * 1.1);
        m_replyCount = int(replies.size());
        m_lostCount = int(lost.size());
    }

    int replyPoints() const override { return m_replyCount; }
    int lostPoints() const override { return m_lostCount; }

private:
    QChart *m_chart;
    QChartView *m_view;
    QLineSeries *m_replies;
    QScatterSeries *m_lost;
    QValueAxis *m_x;
    QValueAxis *m_y;
    int m_replyCount = 0;
    int m_lostCount = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT ResponseChart *romaris_create_response_chart(QWidget *parent)
{
    return new QtChartsResponseChart(parent);
}
