// The repeated-test window frm連続テスト: target, settings, live figures, chart, table, summary and CSV.
#pragma once

#include "components/continuous_test/continuous_test_run.h"

#include <QWidget>
#include <deque>
#include <vector>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class RecentTestsModel;
class ResponseChart;

class frm連続テスト : public QWidget {
public:
    // The most rows the table and the most tests the chart keep: the newest ones.
    static constexpr int tableRows = 1000;
    static constexpr int chartPoints = 600;

    explicit frm連続テスト(const QString &target);
    ~frm連続テスト() override;

    QLineEdit *txt連続テスト宛先;
    QSpinBox *spn回数;
    QSpinBox *spn間隔;
    QSpinBox *spnタイムアウト;
    QPushButton *cmd開始;
    QPushButton *cmd停止;
    QPushButton *cmd保存;
    QPushButton *cmdコピー;
    QLabel *lbl送信;
    QLabel *lbl受信;
    QLabel *lbl損失率;
    QLabel *lbl最小;
    QLabel *lbl平均;
    QLabel *lbl最大;
    QLabel *lbl標準偏差;
    QLabel *lbl状態;
    QWidget *cht応答時間;
    QTableView *lst結果;
    QPlainTextEdit *txt集計;
    // Alerts and metrics: a row of their own below the others. What they do is wired by
    // the program that assembles the window.
    QCheckBox *chk通知;
    QSpinBox *spn通知回数;
    QCheckBox *chkメトリクス公開;
    QLineEdit *txtメトリクスアドレス;

    // The default of txtメトリクスアドレス.
    static QString defaultMetricsAddress();

    // The run behind the window and the chart in it.
    continuous_test::ContinuousTestRun &run() { return m_run; }
    ResponseChart &chart() { return *m_chart; }
    // The shortest interval this machine allows the run (the minimum of spn間隔).
    int minimumInterval() const { return m_minimumInterval; }

    void 開始処理();
    void 停止処理();
    // Shows a run that ended earlier as a finished run: its settings, figures, chart,
    // table and summary; it stays as it is until a new run is started. False while a run
    // is going on (nothing changes then).
    bool 記録表示(const continuous_test::Settings &settings, const QString &address, const QDateTime &startedAt,
                  const QDateTime &endedAt, bool stopped, std::vector<continuous_test::TestResult> tests);
    void 保存処理();
    void コピー処理();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls(const QString &target);
    // The one place that switches between running and idle: buttons, settings, state line.
    void 実行状態設定();
    void 数値表示();
    void グラフ表示();

    // The handlers of the controls, the run and the chart's timer.
    void cmd開始_Click();
    void cmd停止_Click();
    void cmd保存_Click();
    void cmdコピー_Click();
    void txt連続テスト宛先_ReturnPressed();
    void run_TestEnded(const continuous_test::TestResult &result);
    void run_Finished();
    void chartTimer_Timer();

    continuous_test::ContinuousTestRun m_run;
    std::unique_ptr<ResponseChart> m_chart;
    RecentTestsModel *m_model = nullptr;
    QTimer *m_chartTimer = nullptr;
    std::deque<continuous_test::TestResult> m_chartTests; // the newest tests, for the chart
    std::vector<continuous_test::TestResult> m_pendingRows; // tests not yet in the table
    bool m_chartDirty = false;
    int m_minimumInterval = continuous_test::datagramMinimumIntervalMs;
};

namespace continuous_test {
// Shows the window modeless with the target filled in; an open one is brought to the
// front as it is (its target and its run untouched).
frm連続テスト &show(const QString &target);
// The open window, or nullptr.
frm連続テスト *windowOrNull();
} // namespace continuous_test
