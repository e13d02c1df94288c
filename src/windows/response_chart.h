// The response-time chart of the repeated-test window, behind a narrow boundary: the
// plotting library sits in a library of its own beside the program, loaded when the
// window first opens, so that start-up never pays for it.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

class QWidget;

// One target's line: its replies (x = test number, y = milliseconds) and the numbers of its
// lost tests.
struct ResponseSeries {
    QString name;
    QVector<QPointF> replies;
    QVector<double> lost;
};

// A chart of response time (milliseconds) against test number, with lost tests marked.
class ResponseChart {
public:
    virtual ~ResponseChart() = default;
    // The widget that shows the chart; it belongs to the parent it was made with.
    virtual QWidget *widget() = 0;
    // Shows exactly these points as one line: replies (x = test number, y = milliseconds)
    // and the numbers of lost tests; the legend names the line and the marks.
    virtual void show(const QVector<QPointF> &replies, const QVector<double> &lost) = 0;
    // Shows one line per target, each in a colour of its own, its lost tests marked in its
    // colour; the legend names every target that has a test on the chart.
    virtual void showSeries(const std::vector<ResponseSeries> &series) = 0;
    // How many replies and lost tests the chart shows now, over every line.
    virtual int replyPoints() const = 0;
    virtual int lostPoints() const = 0;
    // How many lines the chart shows now, and the names its legend shows.
    virtual int seriesCount() const = 0;
    virtual QStringList legendNames() const = 0;
    // The colour of the line of the series at `index`, the same however many there are; invalid
    // where nothing is drawn.
    virtual QColor seriesColor(int index) const = 0;
};

// The one symbol the library exports.
extern "C" {
using CreateResponseChartFunction = ResponseChart *(*)(QWidget *parent);
}
#define ROMARIS_CREATE_RESPONSE_CHART "romaris_create_response_chart"

// A chart from the library beside the program; when it cannot be loaded, a plain
// placeholder that says so in Japanese and keeps count of what it was given.
std::unique_ptr<ResponseChart> createResponseChart(QWidget *parent);
