// The repeated-test window frm連続テスト: targets, settings, live figures, chart, tables, summary and CSV.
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
class TargetFiguresModel;

// The figures, both tables and the chart follow the run from timers, at most every
// refreshIntervalMs however many tests end meanwhile, and nothing while nothing changes; a
// run's end shows at once.
class frm連続テスト : public QWidget {
public:
    // The most rows the table keeps and the most tests of each target the chart keeps: the
    // newest ones.
    static constexpr int tableRows = 1000;
    static constexpr int chartPoints = 600;
    // How often at most the figures and lst宛先別 follow the run (as often as anyone reads a
    // changing number), and lst結果 and the chart, which are drawn anew whole each time and
    // cost most (and which no one reads faster).
    static constexpr int refreshIntervalMs = 100;
    static constexpr int tableIntervalMs = 200;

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
    // One row per target, in the order given: 宛先, 送信, 受信, 損失率, 最小, 平均, 最大, 標準偏差, 状態.
    // The figure labels show the chosen row's target.
    QTableView *lst宛先別;
    // The newest tests; with several targets each row names its target too.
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
    // Adds a text of the program's own (such as "ダウン" or "復旧") to target `index`'s 状態 in
    // lst宛先別; it stays until the next run starts or a kept run is shown. An index that is
    // not one of the run's targets changes nothing.
    void 宛先状態設定(int index, const QString &text);
    // The target whose figures the labels show (a row of lst宛先別).
    int chosenTarget() const { return m_chosenTarget; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls(const QString &target);
    // The one place that switches between running and idle: buttons, settings, state line.
    void 実行状態設定();
    void 数値表示();
    void グラフ表示();
    void 結果表示();
    // Everything that follows the run, now: figures, both tables and the chart.
    void 全表示();
    // Fits both tables to the run's targets: a row each in lst宛先別, the first chosen; a
    // 宛先 column in lst結果 with several.
    void 宛先一覧設定();
    // Starts the timers that draw what changed, where they are not running already.
    void 表示予約();

    // The handlers of the controls, the run and the timers.
    void cmd開始_Click();
    void cmd停止_Click();
    void cmd保存_Click();
    void cmdコピー_Click();
    void txt連続テスト宛先_ReturnPressed();
    void lst宛先別_CurrentRowChanged(int row);
    void run_Started();
    void run_TestEnded(const continuous_test::TestResult &result);
    void run_TargetFailed(int index);
    void run_Finished();
    void refreshTimer_Timer();
    void tableTimer_Timer();

    continuous_test::ContinuousTestRun m_run;
    std::unique_ptr<ResponseChart> m_chart;
    RecentTestsModel *m_model = nullptr;
    TargetFiguresModel *m_targets = nullptr;
    QTimer *m_refreshTimer = nullptr;
    QTimer *m_tableTimer = nullptr;
    // The newest tests of each target, for the chart: x the test number, y milliseconds or
    // -1 for a lost test.
    std::vector<std::deque<QPointF>> m_chartTests;
    std::vector<continuous_test::TestResult> m_pendingRows; // tests not yet in the table
    bool m_chartDirty = false;
    int m_chosenTarget = 0;
    int m_minimumInterval = continuous_test::datagramMinimumIntervalMs;
};

namespace continuous_test {
// Shows the window modeless with the target filled in; an open one is brought to the
// front as it is (its target and its run untouched).
frm連続テスト &show(const QString &target);
// The open window, or nullptr.
frm連続テスト *windowOrNull();
} // namespace continuous_test
