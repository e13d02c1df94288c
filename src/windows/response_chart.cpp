// Makes the response-time chart from its library: beside the program, or where it is installed.
#include "windows/response_chart.h"

#include "platform/private_modules.h"

#include <QLabel>

namespace {

// Stands in for the chart when its library cannot be loaded: the window works on.
class PlaceholderChart final : public ResponseChart {
public:
    PlaceholderChart(QWidget *parent, const QString &why)
    {
        m_label = new QLabel(QStringLiteral("応答時間のグラフを表示できません（%1）。").arg(why), parent);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
    }
    QWidget *widget() override { return m_label; }
    void show(const QVector<QPointF> &replies, const QVector<double> &lost) override
    {
        m_replies = int(replies.size());
        m_lost = int(lost.size());
        m_names = {};
        m_series = 1;
    }
    void showSeries(const std::vector<ResponseSeries> &series) override
    {
        m_replies = m_lost = 0;
        m_names.clear();
        for (const ResponseSeries &one : series) {
            m_replies += int(one.replies.size());
            m_lost += int(one.lost.size());
            if (!one.replies.isEmpty() || !one.lost.isEmpty())
                m_names << one.name;
        }
        m_series = int(series.size());
    }
    int replyPoints() const override { return m_replies; }
    int lostPoints() const override { return m_lost; }
    int seriesCount() const override { return m_series; }
    QStringList legendNames() const override { return m_names; }
    QColor seriesColor(int) const override { return {}; }

private:
    QLabel *m_label;
    int m_replies = 0;
    int m_lost = 0;
    int m_series = 1;
    QStringList m_names;
};

} // namespace

std::unique_ptr<ResponseChart> createResponseChart(QWidget *parent)
{
    // Loaded once and kept for the life of the process: a window opened again finds it.
    QString error;
    const auto create = reinterpret_cast<CreateResponseChartFunction>(
        privateModules::entryPoint(QStringLiteral("romaris_chart.so"), ROMARIS_CREATE_RESPONSE_CHART, &error));
    if (create)
        return std::unique_ptr<ResponseChart>(create(parent));
    return std::make_unique<PlaceholderChart>(parent, error);
}
