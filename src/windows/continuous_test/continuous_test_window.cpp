// The repeated-test window frm連続テスト: target, settings, live figures, chart, table, summary and CSV.
#include "windows/continuous_test/continuous_test_window.h"

#include "components/alerts/alert_tracker.h"
#include "components/metrics/metrics_endpoint.h"
#include "platform/platform.h"
#include "shell/icons.h"
#include "shell/screen_keeper.h"
#include "shell/style.h"
#include "shell/widgets.h"
#include "windows/response_chart.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <limits>

using namespace continuous_test;

// The newest tests of a run, one row each, at most frm連続テスト::tableRows of them. The
// seventh column names each test's target; the window shows it only for several targets.
class RecentTestsModel final : public QAbstractTableModel {
public:
    static constexpr int targetColumn = 6;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 7; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return {};
        const TestResult &r = m_rows[std::size_t(index.row())];
        if (role == Qt::TextAlignmentRole)
            return index.column() == 0 || index.column() == 3 || index.column() == 4
                ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return QString::number(r.number);
        case 1: return clockText(r.sentAt);
        case 2: return r.replier;
        case 3: return responseTimeText(r);
        case 4: return ttlText(r);
        case 5: return resultText(r);
        default: return m_targets.value(r.target);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char16_t *const titles[] = {u"番号", u"時刻", u"応答アドレス", u"応答時間（ミリ秒）", u"ＴＴＬ", u"結果", u"宛先"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 7)
            return QString::fromUtf16(titles[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Appends the tests in order, dropping the oldest rows beyond the limit.
    void append(std::vector<TestResult> &&results)
    {
        const int limit = frm連続テスト::tableRows;
        if (int(results.size()) > limit)
            results.erase(results.begin(), results.end() - limit);
        const int drop = std::max(0, int(m_rows.size() + results.size()) - limit);
        if (drop > 0) {
            beginRemoveRows({}, 0, drop - 1);
            m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
            endRemoveRows();
        }
        if (results.empty())
            return;
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(results.size()) - 1);
        for (TestResult &r : results)
            m_rows.push_back(std::move(r));
        endInsertRows();
    }

    // Empties the table for a run of these targets.
    void clear(const QStringList &targets = {})
    {
        beginResetModel();
        m_rows.clear();
        m_targets = targets;
        endResetModel();
    }

private:
    std::deque<TestResult> m_rows;
    QStringList m_targets;
};

// Each target of the run in a row of its own, in the order given, with its figures and its
// state. The figures are read from the run when drawn; refresh() tells the view that they
// changed.
class TargetFiguresModel final : public QAbstractTableModel {
public:
    static constexpr int stateColumn = 8;

    // `colorOf` gives the colour of a target's line on the chart, shown beside its name.
    TargetFiguresModel(const ContinuousTestRun &run, std::function<QColor(int)> colorOf, QObject *parent)
        : QAbstractTableModel(parent), m_run(run), m_colorOf(std::move(colorOf))
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_notes.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 9; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const int target = index.row();
        if (role == Qt::TextAlignmentRole)
            return index.column() == 0 || index.column() == stateColumn ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                                        : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::DecorationRole) {
            // With several targets the name beside the colour of its line: the chart's legend
            // names no more targets than fit beside it.
            if (index.column() != 0 || rowCount() < 2)
                return {};
            const QColor color = m_colorOf(target);
            return color.isValid() ? QVariant(color) : QVariant();
        }
        if (role == Qt::ToolTipRole) {
            // The whole text, where a narrow column cuts it.
            if (index.column() == 0) {
                const QString address = m_run.address(target);
                return address.isEmpty() || address == m_run.target(target)
                    ? m_run.target(target) : QStringLiteral("%1（%2）").arg(m_run.target(target), address);
            }
            if (index.column() == stateColumn)
                return stateText(target);
            return {};
        }
        if (role != Qt::DisplayRole)
            return {};
        return figureText(target, index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char16_t *const titles[] = {u"宛先", u"送信", u"受信", u"損失率", u"最小", u"平均", u"最大", u"標準偏差", u"状態"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 9)
            return QString::fromUtf16(titles[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // A row for each of the run's targets, without the program's texts of an earlier run.
    void reset()
    {
        beginResetModel();
        m_notes = QStringList(std::max(0, m_run.targetCount()), QString());
        m_shown.assign(std::size_t(m_notes.size()), {});
        endResetModel();
    }

    // The figures and states may have changed: only the cells whose text did are drawn again,
    // as the counts change in every row and the rest mostly in none.
    void refresh()
    {
        for (int row = 0; row < rowCount(); ++row)
            refreshCells(row, 1);
    }
    void refresh(int row)
    {
        if (row >= 0 && row < rowCount())
            refreshCells(row, 0, true);
    }

    void setNote(int row, const QString &text)
    {
        if (row < 0 || row >= rowCount())
            return;
        m_notes[row] = text;
        refresh(row);
    }

    // Whether the target is tested, finished or not tested and why, and the program's text.
    QString stateText(int target) const
    {
        const QString failure = m_run.targetFailure(target);
        QString state;
        if (!failure.isEmpty()) {
            state = QStringLiteral("テストしません：") + failure;
        } else {
            switch (m_run.state()) {
            case ContinuousTestRun::State::Running: state = QStringLiteral("テスト中"); break;
            case ContinuousTestRun::State::Finished: state = QStringLiteral("終了"); break;
            case ContinuousTestRun::State::Stopped: state = QStringLiteral("停止"); break;
            case ContinuousTestRun::State::CannotRun: state = QStringLiteral("実行できません"); break;
            case ContinuousTestRun::State::Idle: break;
            }
        }
        const QString &note = m_notes[target];
        if (note.isEmpty())
            return state;
        return state.isEmpty() ? note : state + QStringLiteral("\u3000") + note;
    }

private:
    QString figureText(int target, int column) const
    {
        const ContinuousTestStatistics &s = m_run.statistics(target);
        switch (column) {
        case 0: return m_run.target(target);
        case 1: return countText(s.sent());
        case 2: return countText(s.received());
        case 3: return lossText(s);
        case 4: return minimumText(s);
        case 5: return averageText(s);
        case 6: return maximumText(s);
        case 7: return standardDeviationText(s);
        default: return stateText(target);
        }
    }

    // Tells the view of the row's cells from `first` on whose text is not the one last told
    // (all of them when `whole`).
    void refreshCells(int row, int first, bool whole = false)
    {
        std::array<QString, stateColumn + 1> &shown = m_shown[std::size_t(row)];
        int from = -1, to = -1;
        for (int column = first; column <= stateColumn; ++column) {
            QString text = figureText(row, column);
            if (!whole && text == shown[std::size_t(column)])
                continue;
            shown[std::size_t(column)] = std::move(text);
            if (from < 0)
                from = column;
            to = column;
        }
        if (from >= 0)
            Q_EMIT dataChanged(index(row, from), index(row, to));
    }

    const ContinuousTestRun &m_run;
    std::function<QColor(int)> m_colorOf;
    QStringList m_notes; // the program's texts, one per target
    // The texts the view was last told of, per target and column.
    std::vector<std::array<QString, stateColumn + 1>> m_shown;
};

namespace {

QPushButton *makeButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setAutoDefault(false);
    return button;
}

QSpinBox *makeSpin(QWidget *parent, int minimum, int maximum, int value)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

QLabel *makeFigure(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A selectable label lays its text out only when drawn, and then asks to be drawn again:
// laid out at once, a new figure is drawn once. While a run changes the figures they are
// plain labels, which cost far less to set and draw.
void showFigure(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    if (label->textInteractionFlags() != Qt::NoTextInteraction)
        label->sizeHint();
}

// One row of the layout table: places in twips.
struct ControlRow {
    QWidget *widget;
    const char16_t *name; // nullptr: a caption label that needs no name
    int left, top, width, height;
    const char16_t *caption;
    const char16_t *tooltip;
};

} // namespace

frm連続テスト::frm連続テスト(const QString &target) : QWidget(nullptr, Qt::Window)
{
    registerResources();
    setObjectName(QStringLiteral("frm連続テスト"));
    setWindowTitle(QStringLiteral("連続テスト"));
    setWindowIcon(programIcon(QStringLiteral("app")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(japaneseFont(9));
    m_minimumInterval = m_run.minimumIntervalMs();
    buildControls(target);

    connect(cmd開始, &QPushButton::clicked, this, [this] { cmd開始_Click(); });
    connect(cmd停止, &QPushButton::clicked, this, [this] { cmd停止_Click(); });
    connect(cmd保存, &QPushButton::clicked, this, [this] { cmd保存_Click(); });
    connect(cmdコピー, &QPushButton::clicked, this, [this] { cmdコピー_Click(); });
    connect(txt連続テスト宛先, &QLineEdit::returnPressed, this, [this] { txt連続テスト宛先_ReturnPressed(); });
    connect(lst宛先別->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { lst宛先別_CurrentRowChanged(current.row()); });
    connect(&m_run, &ContinuousTestRun::started, this, [this] { run_Started(); });
    connect(&m_run, &ContinuousTestRun::testEnded, this, [this](const TestResult &r) { run_TestEnded(r); });
    connect(&m_run, &ContinuousTestRun::targetFailed, this, [this](int index) { run_TargetFailed(index); });
    connect(&m_run, &ContinuousTestRun::finished, this, [this] { run_Finished(); });
    // What follows the run is drawn when a timer started by the first change since the last
    // drawing runs out, however short the interval and however many targets: never once per
    // test, and nothing while nothing changes.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(refreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refreshTimer_Timer(); });
    m_tableTimer = new QTimer(this);
    m_tableTimer->setSingleShot(true);
    m_tableTimer->setInterval(tableIntervalMs);
    connect(m_tableTimer, &QTimer::timeout, this, [this] { tableTimer_Timer(); });

    数値表示();
    実行状態設定();
}

frm連続テスト::~frm連続テスト() = default;

void frm連続テスト::cmd開始_Click()
{
    開始処理();
}

void frm連続テスト::cmd停止_Click()
{
    停止処理();
}

void frm連続テスト::cmd保存_Click()
{
    保存処理();
}

void frm連続テスト::cmdコピー_Click()
{
    コピー処理();
}

// Return in the target box starts a run as the start button does; during a run it does nothing.
void frm連続テスト::txt連続テスト宛先_ReturnPressed()
{
    if (!m_run.isRunning())
        開始処理();
}

void frm連続テスト::refreshTimer_Timer()
{
    数値表示();
    m_targets->refresh();
}

void frm連続テスト::tableTimer_Timer()
{
    結果表示();
    グラフ表示();
}

void frm連続テスト::lst宛先別_CurrentRowChanged(int row)
{
    if (row < 0 || row == m_chosenTarget)
        return;
    m_chosenTarget = row;
    数値表示();
}

QString frm連続テスト::defaultMetricsAddress()
{
    return QStringLiteral("%1:%2").arg(QLatin1String(metrics::defaultAddress)).arg(metrics::defaultPort);
}

void frm連続テスト::buildControls(const QString &target)
{
    setFixedSize(twips(12330), twips(11595));
    auto *background = new GradientBackground(this, QColor(255, 255, 255), QColor(232, 244, 255));
    background->setGeometry(rect());

    txt連続テスト宛先 = new QLineEdit(this);
    txt連続テスト宛先->setMaxLength(std::numeric_limits<int>::max());
    txt連続テスト宛先->setText(target);
    spn回数 = makeSpin(this, minimumCount, maximumCount, defaultCount);
    spn間隔 = makeSpin(this, m_minimumInterval, maximumIntervalMs, std::max(defaultIntervalMs, m_minimumInterval));
    spnタイムアウト = makeSpin(this, 10, maximumTimeoutMs, defaultTimeoutMs);
    cmd開始 = makeButton(this);
    cmd停止 = makeButton(this);
    cmd保存 = makeButton(this);
    cmdコピー = makeButton(this);
    lbl送信 = makeFigure(this);
    lbl受信 = makeFigure(this);
    lbl損失率 = makeFigure(this);
    lbl最小 = makeFigure(this);
    lbl平均 = makeFigure(this);
    lbl最大 = makeFigure(this);
    lbl標準偏差 = makeFigure(this);
    lbl状態 = new QLabel(this);
    lbl状態->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lbl状態->setWordWrap(true);
    lbl状態->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chart = createResponseChart(this);
    cht応答時間 = m_chart->widget();
    m_targets = new TargetFiguresModel(m_run, [this](int target) { return m_chart->seriesColor(target); }, this);
    lst宛先別 = new QTableView(this);
    lst宛先別->setModel(m_targets);
    lst宛先別->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst宛先別->setSelectionMode(QAbstractItemView::SingleSelection);
    lst宛先別->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst宛先別->setWordWrap(false);
    lst宛先別->verticalHeader()->hide();
    lst宛先別->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lst宛先別->horizontalHeader()->setStretchLastSection(true);
    m_model = new RecentTestsModel(this);
    lst結果 = new QTableView(this);
    lst結果->setModel(m_model);
    lst結果->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst結果->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst結果->verticalHeader()->hide();
    lst結果->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lst結果->horizontalHeader()->setStretchLastSection(true);
    txt集計 = new QPlainTextEdit(this);
    txt集計->setReadOnly(true);
    chk通知 = new QCheckBox(this);
    spn通知回数 = makeSpin(this, alerts::minimumLosses, alerts::maximumLosses, alerts::defaultLosses);
    chkメトリクス公開 = new QCheckBox(this);
    txtメトリクスアドレス = new QLineEdit(this);
    txtメトリクスアドレス->setMaxLength(100);
    txtメトリクスアドレス->setText(defaultMetricsAddress());

    const QString intervalTip = m_minimumInterval == rawMinimumIntervalMs
        ? QStringLiteral("ICMP ヘルパーを通すので、最短 %1 ミリ秒です").arg(m_minimumInterval)
        : QStringLiteral("権限のいらないデータグラムソケットを使うので、最短 %1 ミリ秒です（ICMP ヘルパーが使えるなら %2 ミリ秒）")
              .arg(m_minimumInterval).arg(rawMinimumIntervalMs);
    // Every row keeps at least 120 twips from the window's edges; the right-hand ones end
    // where the buttons do.
    const ControlRow rows[] = {
        {new QLabel(this), nullptr, 120, 165, 720, 300, u"宛先", nullptr},
        {txt連続テスト宛先, u"txt連続テスト宛先", 840, 120, 7320, 375, nullptr, u"テストするホスト名またはＩＰアドレス"},
        {cmd開始, u"cmd開始", 8400, 120, 1815, 375, u"開始", u"連続テストを始めます"},
        {cmd停止, u"cmd停止", 10320, 120, 1815, 375, u"停止", u"連続テストを止めます"},
        {new QLabel(this), nullptr, 120, 645, 600, 300, u"回数", nullptr},
        {spn回数, u"spn回数", 720, 600, 1335, 375, nullptr, u"テストする回数（１～１０００００）"},
        {new QLabel(this), nullptr, 2160, 645, 1440, 300, u"間隔（ミリ秒）", nullptr},
        {spn間隔, u"spn間隔", 3600, 600, 1215, 375, nullptr, nullptr},
        {new QLabel(this), nullptr, 4920, 645, 2040, 300, u"タイムアウト（ミリ秒）", nullptr},
        {spnタイムアウト, u"spnタイムアウト", 6960, 600, 1200, 375, nullptr, u"応答を待つ時間"},
        {cmd保存, u"cmd保存", 8400, 600, 1815, 375, u"ＣＳＶ保存…", u"すべてのテストをＣＳＶファイルに保存します"},
        {cmdコピー, u"cmdコピー", 10320, 600, 1815, 375, u"集計コピー", u"集計をクリップボードにコピーします"},
        {new QLabel(this), nullptr, 120, 1095, 1665, 255, u"送信", nullptr},
        {new QLabel(this), nullptr, 1845, 1095, 1665, 255, u"受信", nullptr},
        {new QLabel(this), nullptr, 3570, 1095, 1665, 255, u"損失率（％）", nullptr},
        {new QLabel(this), nullptr, 5295, 1095, 1665, 255, u"最小（ミリ秒）", nullptr},
        {new QLabel(this), nullptr, 7020, 1095, 1665, 255, u"平均（ミリ秒）", nullptr},
        {new QLabel(this), nullptr, 8745, 1095, 1665, 255, u"最大（ミリ秒）", nullptr},
        {new QLabel(this), nullptr, 10470, 1095, 1665, 255, u"標準偏差（ミリ秒）", nullptr},
        {lbl送信, u"lbl送信", 120, 1365, 1665, 330, nullptr, u"送ったテストの数"},
        {lbl受信, u"lbl受信", 1845, 1365, 1665, 330, nullptr, u"応答のあったテストの数"},
        {lbl損失率, u"lbl損失率", 3570, 1365, 1665, 330, nullptr, u"応答のなかったテストの割合"},
        {lbl最小, u"lbl最小", 5295, 1365, 1665, 330, nullptr, nullptr},
        {lbl平均, u"lbl平均", 7020, 1365, 1665, 330, nullptr, nullptr},
        {lbl最大, u"lbl最大", 8745, 1365, 1665, 330, nullptr, nullptr},
        {lbl標準偏差, u"lbl標準偏差", 10470, 1365, 1665, 330, nullptr, nullptr},
        {lbl状態, u"lbl状態", 120, 1800, 12015, 510, nullptr, nullptr},
        {lst宛先別, u"lst宛先別", 120, 2400, 12015, 1740, nullptr, u"宛先ごとの結果（選んだ宛先の数値を上に表示します）"},
        {cht応答時間, u"cht応答時間", 120, 4260, 12015, 3000, nullptr, nullptr},
        {lst結果, u"lst結果", 120, 7380, 7800, 3600, nullptr, nullptr},
        {txt集計, u"txt集計", 8040, 7380, 4095, 3600, nullptr, u"連続テストの集計"},
        {chk通知, u"chk通知", 120, 11100, 2400, 375, u"応答しなくなったら通知",
         u"宛先が続けて応答しなくなったときと、応答を再開したときにデスクトップに通知します"},
        {new QLabel(this), nullptr, 2640, 11145, 1680, 300, u"連続損失（回）", nullptr},
        {spn通知回数, u"spn通知回数", 4320, 11100, 975, 375, nullptr, u"何回続けて応答がないと通知するか（１～１００）"},
        {chkメトリクス公開, u"chkメトリクス公開", 5520, 11100, 2640, 375, u"メトリクスを公開",
         u"結果を Prometheus の形式で http://アドレス:ポート/metrics に公開します"},
        {txtメトリクスアドレス, u"txtメトリクスアドレス", 8400, 11100, 3735, 375, nullptr,
         u"メトリクスを公開するアドレスとポート（ループバック以外のアドレスでは、ほかのコンピュータからも読めます）"},
    };
    for (const ControlRow &row : rows) {
        QWidget *w = row.widget;
        if (row.name)
            w->setObjectName(QString::fromUtf16(row.name));
        w->setGeometry(twips(row.left), twips(row.top), twips(row.width), twips(row.height));
        if (row.caption) {
            if (auto *button = qobject_cast<QPushButton *>(w))
                button->setText(QString::fromUtf16(row.caption));
            else if (auto *label = qobject_cast<QLabel *>(w))
                label->setText(QString::fromUtf16(row.caption));
            else if (auto *box = qobject_cast<QCheckBox *>(w))
                box->setText(QString::fromUtf16(row.caption));
        }
        if (row.tooltip)
            w->setToolTip(QString::fromUtf16(row.tooltip));
    }
    spn間隔->setToolTip(intervalTip);
    // The 宛先 column, the model's last, shows after 番号 when it shows.
    lst結果->horizontalHeader()->moveSection(RecentTestsModel::targetColumn, 1);
    lst結果->setColumnHidden(RecentTestsModel::targetColumn, true);
    lst結果->setColumnWidth(0, twips(900));
    lst結果->setColumnWidth(1, twips(1400));
    lst結果->setColumnWidth(2, twips(1800));
    lst結果->setColumnWidth(3, twips(1500));
    lst結果->setColumnWidth(4, twips(600));
    const int targetWidths[] = {1800, 800, 800, 800, 1000, 1000, 1000, 1000};
    for (int column = 0; column < int(std::size(targetWidths)); ++column)
        lst宛先別->setColumnWidth(column, twips(targetWidths[column]));

    setTabOrder(txt連続テスト宛先, spn回数);
    setTabOrder(spn回数, spn間隔);
    setTabOrder(spn間隔, spnタイムアウト);
    setTabOrder(spnタイムアウト, cmd開始);
    setTabOrder(cmd開始, cmd停止);
    setTabOrder(cmd停止, cmd保存);
    setTabOrder(cmd保存, cmdコピー);
    setTabOrder(cmdコピー, lst宛先別);
    setTabOrder(lst宛先別, lst結果);
    setTabOrder(lst結果, txt集計);
    setTabOrder(txt集計, chk通知);
    setTabOrder(chk通知, spn通知回数);
    setTabOrder(spn通知回数, chkメトリクス公開);
    setTabOrder(chkメトリクス公開, txtメトリクスアドレス);
}

void frm連続テスト::実行状態設定()
{
    const bool running = m_run.isRunning();
    cmd開始->setEnabled(!running);
    cmd停止->setEnabled(running);
    txt連続テスト宛先->setReadOnly(running);
    spn回数->setEnabled(!running);
    spn間隔->setEnabled(!running);
    spnタイムアウト->setEnabled(!running);
    const bool ended = m_run.state() == ContinuousTestRun::State::Finished || m_run.state() == ContinuousTestRun::State::Stopped;
    cmd保存->setEnabled(ended && m_run.testCount() > 0);
    cmdコピー->setEnabled(ended);
    lbl状態->setText(m_run.stateSentence());
    // A figure can be selected and copied once it stands still.
    const Qt::TextInteractionFlags figures = running ? Qt::NoTextInteraction : Qt::TextSelectableByMouse;
    for (QLabel *label : {lbl送信, lbl受信, lbl損失率, lbl最小, lbl平均, lbl最大, lbl標準偏差})
        label->setTextInteractionFlags(figures);
}

void frm連続テスト::数値表示()
{
    const ContinuousTestStatistics &s = m_run.statistics(m_chosenTarget);
    showFigure(lbl送信, countText(s.sent()));
    showFigure(lbl受信, countText(s.received()));
    showFigure(lbl損失率, lossText(s));
    showFigure(lbl最小, minimumText(s));
    showFigure(lbl平均, averageText(s));
    showFigure(lbl最大, maximumText(s));
    showFigure(lbl標準偏差, standardDeviationText(s));
}

void frm連続テスト::結果表示()
{
    if (!m_pendingRows.empty()) {
        m_model->append(std::move(m_pendingRows));
        m_pendingRows.clear();
        lst結果->scrollToBottom();
    }
}

void frm連続テスト::グラフ表示()
{
    if (!m_chartDirty)
        return;
    m_chartDirty = false;
    const auto pointsOf = [](const std::deque<QPointF> &tests, ResponseSeries &series) {
        series.replies.reserve(int(tests.size()));
        for (const QPointF &p : tests) {
            if (p.y() >= 0)
                series.replies.append(p);
            else
                series.lost.append(p.x());
        }
    };
    // One target is drawn as it always was: one line, its name and the marks' in the legend.
    if (m_chartTests.size() <= 1) {
        ResponseSeries one;
        if (!m_chartTests.empty())
            pointsOf(m_chartTests.front(), one);
        m_chart->show(one.replies, one.lost);
        return;
    }
    std::vector<ResponseSeries> series(m_chartTests.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
        series[i].name = m_run.target(int(i));
        pointsOf(m_chartTests[i], series[i]);
    }
    m_chart->showSeries(series);
}

void frm連続テスト::全表示()
{
    m_refreshTimer->stop();
    m_tableTimer->stop();
    数値表示();
    m_targets->refresh();
    結果表示();
    グラフ表示();
}

void frm連続テスト::表示予約()
{
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
    if (!m_tableTimer->isActive())
        m_tableTimer->start();
}

void frm連続テスト::宛先一覧設定()
{
    const int targets = m_run.targetCount();
    m_targets->reset();
    QStringList names;
    for (int i = 0; i < targets; ++i)
        names << m_run.target(i);
    m_model->clear(names);
    m_pendingRows.clear();
    m_chartTests.assign(std::size_t(std::max(1, targets)), {});
    m_chartDirty = true;
    m_chosenTarget = 0;
    if (targets > 0)
        lst宛先別->setCurrentIndex(m_targets->index(0, 0));

    // With several targets each test names its own, and the other columns narrow to make room.
    const bool several = targets > 1;
    if (several != !lst結果->isColumnHidden(RecentTestsModel::targetColumn)) {
        lst結果->setColumnHidden(RecentTestsModel::targetColumn, !several);
        const int widths[] = {900, 1400, 1800, 1500, 600};
        const int narrow[] = {600, 1400, 1000, 1400, 450};
        for (int column = 0; column < 5; ++column)
            lst結果->setColumnWidth(column, twips(several ? narrow[column] : widths[column]));
        if (several)
            lst結果->setColumnWidth(RecentTestsModel::targetColumn, twips(1150));
    }
}

void frm連続テスト::開始処理()
{
    if (m_run.isRunning())
        return;
    txt集計->clear();
    Settings settings;
    settings.target = txt連続テスト宛先->text();
    settings.count = spn回数->value();
    settings.intervalMs = spn間隔->value();
    settings.timeoutMs = spnタイムアウト->value();
    // The tables are fitted to the targets when the run begins, and a run that cannot run ends
    // at once, through run_Finished.
    m_run.start(settings);
    全表示();
    実行状態設定();
}

bool frm連続テスト::記録表示(const Settings &settings, const QString &address, const QDateTime &startedAt,
                            const QDateTime &endedAt, bool stopped, std::vector<TestResult> tests)
{
    if (m_run.isRunning())
        return false;
    m_run.restore(settings, address, startedAt, endedAt, stopped, std::move(tests));
    const Settings &kept = m_run.settings();
    const int targets = m_run.targetCount();
    txt連続テスト宛先->setText(targets > 1 ? kept.target : m_run.target());
    spn回数->setValue(kept.count);
    spn間隔->setValue(std::max(kept.intervalMs, m_minimumInterval));
    spnタイムアウト->setValue(kept.timeoutMs);
    宛先一覧設定();

    // The newest tests, as many as the table and the chart keep: from the newest back until
    // every target's chart is full, or far enough back that a target with few tests would
    // not fill it.
    const qint64 count = m_run.testCount();
    const qint64 reach = std::max<qint64>(tableRows, qint64(chartPoints) * std::max(1, targets) * 2);
    const qint64 first = std::max<qint64>(0, count - reach);
    std::vector<TestResult> newest;
    int full = 0;
    for (qint64 i = count - 1; i >= first && (i >= count - tableRows || full < int(m_chartTests.size())); --i) {
        TestResult result = m_run.test(i);
        if (result.target < 0 || result.target >= int(m_chartTests.size()))
            continue;
        std::deque<QPointF> &chart = m_chartTests[std::size_t(result.target)];
        if (int(chart.size()) < chartPoints) {
            chart.push_front(QPointF(result.number, result.outcome == Outcome::Reply ? double(result.microseconds) / 1000.0 : -1.0));
            if (int(chart.size()) == chartPoints)
                ++full;
        }
        if (i >= count - tableRows)
            newest.push_back(std::move(result));
    }
    m_pendingRows.assign(std::make_move_iterator(newest.rbegin()), std::make_move_iterator(newest.rend()));
    m_chartDirty = true;
    全表示();
    txt集計->setPlainText(summaryText(m_run.summaries()));
    実行状態設定();
    return true;
}

void frm連続テスト::停止処理()
{
    m_run.stop();
}

void frm連続テスト::宛先状態設定(int index, const QString &text)
{
    m_targets->setNote(index, text);
}

void frm連続テスト::run_Started()
{
    宛先一覧設定();
    全表示();
}

void frm連続テスト::run_TestEnded(const TestResult &result)
{
    if (result.target < 0 || result.target >= int(m_chartTests.size()))
        return;
    m_pendingRows.push_back(result);
    std::deque<QPointF> &chart = m_chartTests[std::size_t(result.target)];
    chart.emplace_back(result.number, result.outcome == Outcome::Reply ? double(result.microseconds) / 1000.0 : -1.0);
    if (int(chart.size()) > chartPoints)
        chart.pop_front();
    m_chartDirty = true;
    表示予約();
}

// A target that stopped being tested is named at once, in its row and in the state line.
void frm連続テスト::run_TargetFailed(int index)
{
    m_targets->refresh(index);
    lbl状態->setText(m_run.stateSentence());
}

void frm連続テスト::run_Finished()
{
    // A run that could not run never began: its targets, each with its reason, show now.
    if (m_run.state() == ContinuousTestRun::State::CannotRun)
        宛先一覧設定();
    全表示();
    const ContinuousTestRun::State state = m_run.state();
    if (state == ContinuousTestRun::State::Finished || state == ContinuousTestRun::State::Stopped)
        txt集計->setPlainText(summaryText(m_run.summaries()));
    else
        txt集計->clear();
    実行状態設定();
}

void frm連続テスト::保存処理()
{
    if (m_run.isRunning() || m_run.testCount() == 0)
        return;
    FileDialogSettings settings;
    settings.title = QStringLiteral("連続テストの結果をＣＳＶで保存");
    settings.flags = OpenFlags::OverwritePrompt | OpenFlags::HideReadOnly;
    settings.filter = QStringLiteral("ＣＳＶファイル (*.csv)|*.csv|すべてのファイル (*.*)|*.*|");
    const std::optional<QString> chosen = platform().saveFileDialog(this, settings);
    if (!chosen || chosen->isEmpty())
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    // Written to a temporary file beside the target and put in its place only when every
    // byte is there: a failed save leaves an existing file as it was.
    QString why;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
    } else if (!m_run.writeCsv(file) || !file.flush()) {
        why = file.errorString();
        file.cancelWriting();
    } else if (file.size() != file.pos()) {
        why = QStringLiteral("%1バイトのうち%2バイトしか書き込めませんでした").arg(file.pos()).arg(file.size());
        file.cancelWriting();
    } else if (!file.commit()) {
        why = file.errorString();
    }
    if (why.isEmpty()) {
        lbl状態->setText(QStringLiteral("ＣＳＶファイルに保存しました：") + path);
        return;
    }
    const QString text = QStringLiteral("ＣＳＶファイルを保存できませんでした（%1）。\r\n保存先：%2").arg(why, path);
    lbl状態->setText(QStringLiteral("ＣＳＶファイルを保存できませんでした（%1）。").arg(why));
    platform().messageBox(this, text, QStringLiteral("連続テスト"), Buttons::Ok, MessageIcon::Exclamation);
}

void frm連続テスト::コピー処理()
{
    const QString text = txt集計->toPlainText();
    if (text.isEmpty())
        return;
    platform().clearClipboard();
    platform().setClipboardText(summaryText(m_run.summaries()));
}

void frm連続テスト::closeEvent(QCloseEvent *event)
{
    // Closing stops the run; nothing of it reaches the window afterwards.
    m_run.stop();
    m_run.disconnect(this);
    m_refreshTimer->stop();
    m_tableTimer->stop();
    QWidget::closeEvent(event);
}

namespace continuous_test {

frm連続テスト &show(const QString &target)
{
    // An open window comes to the front as it is; a closed one waits for its deletion
    // hidden and counts as gone.
    return showOnce<frm連続テスト>([&target] { return new frm連続テスト(target); });
}

frm連続テスト *windowOrNull()
{
    return openWindow<frm連続テスト>();
}

} // namespace continuous_test
