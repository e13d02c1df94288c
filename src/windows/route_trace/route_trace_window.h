// The route trace window frm経路テスト: target, settings, the live hop table, hop count and
// initial TTL, a chart of each hop's average time, the report and the CSV.
#pragma once

#include "components/route_trace/route_trace.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class ResponseChart;

class frm経路テスト : public QWidget {
public:
    explicit frm経路テスト(const QString &target);
    ~frm経路テスト() override;

    QLineEdit *txt経路テスト宛先;
    QSpinBox *spn最大中継数;
    QSpinBox *spn回数;
    QSpinBox *spn間隔;
    QSpinBox *spnタイムアウト;
    QPushButton *cmd開始;
    QPushButton *cmd停止;
    QPushButton *cmd保存;
    QPushButton *cmdコピー;
    QTableWidget *lst経路;
    QLabel *lbl中継数;
    QLabel *lbl初期TTL;
    QLabel *lbl状態;
    QWidget *cht経路;

    route_trace::RouteTrace &trace() { return m_trace; }
    ResponseChart &chart() { return *m_chart; }
    // The shortest interval this machine allows (the minimum of spn間隔).
    int minimumInterval() const { return m_minimumInterval; }

    void 開始処理();
    void 停止処理();
    // Shows a trace that ended earlier as a finished one: its settings, hop table, labels
    // and chart; it stays as it is until a new trace is started. False while a trace runs.
    bool 記録表示(const route_trace::Settings &settings, const QString &address, const QDateTime &startedAt,
                  const QDateTime &endedAt, bool stopped, int rounds, std::vector<route_trace::Hop> hops);
    void 保存処理();
    void コピー処理();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls(const QString &target);
    // The one place that switches between running and idle: buttons, settings, state line.
    void 実行状態設定();
    // The table, the two labels and the chart as the trace stands now.
    void 経路表示();

    route_trace::RouteTrace m_trace;
    std::unique_ptr<ResponseChart> m_chart;
    QTimer *m_refresh = nullptr;
    bool m_dirty = false;
    int m_minimumInterval = route_trace::datagramMinimumIntervalMs;
};

namespace route_trace {
// Opens the window with the target, or brings the open one to the front as it is.
frm経路テスト &show(const QString &target);
// The open window, or null.
frm経路テスト *windowOrNull();
} // namespace route_trace
