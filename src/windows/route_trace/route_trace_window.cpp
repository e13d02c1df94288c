// The route trace window frm経路テスト.
#include "windows/route_trace/route_trace_window.h"

#include "components/route_trace/route_texts.h"
#include "platform/platform.h"
#include "shell/icons.h"
#include "shell/screen_keeper.h"
#include "shell/style.h"
#include "shell/widgets.h"
#include "windows/response_chart.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace route_trace;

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

QLabel *makeLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// One row of the layout table: places in twips.
struct ControlRow {
    QWidget *widget;
    const char16_t *name; // nullptr: a caption label that needs no name
    int left, top, width, height;
    const char16_t *caption;
    const char16_t *tooltip;
};

const char16_t *const columnTitles[] = {u"中継", u"アドレス", u"名前", u"送信", u"受信", u"損失率（％）",
                                        u"最新", u"平均", u"最良", u"最悪", u"標準偏差"};
constexpr int columnCount = 11;

} // namespace

frm経路テスト::frm経路テスト(const QString &target) : QWidget(nullptr, Qt::Window)
{
    registerResources();
    setObjectName(QStringLiteral("frm経路テスト"));
    setWindowTitle(QStringLiteral("経路テスト"));
    setWindowIcon(programIcon(QStringLiteral("app")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(japaneseFont(9));
    m_minimumInterval = RouteTrace::shortestIntervalMs();
    buildControls(target);

    connect(cmd開始, &QPushButton::clicked, this, [this] { 開始処理(); });
    connect(cmd停止, &QPushButton::clicked, this, [this] { 停止処理(); });
    connect(cmd保存, &QPushButton::clicked, this, [this] { 保存処理(); });
    connect(cmdコピー, &QPushButton::clicked, this, [this] { コピー処理(); });
    connect(txt経路テスト宛先, &QLineEdit::returnPressed, this, [this] {
        if (!m_trace.isRunning())
            開始処理();
    });
    // Answers may come thousands a second: the table follows a few times a second.
    connect(&m_trace, &RouteTrace::updated, this, [this] { m_dirty = true; });
    connect(&m_trace, &RouteTrace::finished, this, [this] {
        経路表示();
        実行状態設定();
    });
    m_refresh = new QTimer(this);
    m_refresh->setInterval(200);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        if (m_dirty)
            経路表示();
    });
    経路表示();
    実行状態設定();
}

frm経路テスト::~frm経路テスト() = default;

void frm経路テスト::buildControls(const QString &target)
{
    setFixedSize(twips(12330), twips(9240));
    auto *background = new GradientBackground(this, QColor(255, 255, 255), QColor(232, 244, 255));
    background->setGeometry(rect());

    txt経路テスト宛先 = new QLineEdit(this);
    txt経路テスト宛先->setMaxLength(std::numeric_limits<int>::max());
    txt経路テスト宛先->setText(target);
    spn最大中継数 = makeSpin(this, minimumHops, maximumHops, defaultHops);
    spn回数 = makeSpin(this, minimumRounds, maximumRounds, defaultRounds);
    spn間隔 = makeSpin(this, m_minimumInterval, maximumIntervalMs, std::max(defaultIntervalMs, m_minimumInterval));
    spnタイムアウト = makeSpin(this, minimumTimeoutMs, maximumTimeoutMs, defaultTimeoutMs);
    cmd開始 = makeButton(this);
    cmd停止 = makeButton(this);
    cmd保存 = makeButton(this);
    cmdコピー = makeButton(this);
    lst経路 = new QTableWidget(0, columnCount, this);
    QStringList titles;
    for (const char16_t *title : columnTitles)
        titles << QString::fromUtf16(title);
    lst経路->setHorizontalHeaderLabels(titles);
    lst経路->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst経路->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst経路->verticalHeader()->hide();
    lst経路->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lst経路->horizontalHeader()->setStretchLastSection(true);
    lbl中継数 = makeLine(this);
    lbl初期TTL = makeLine(this);
    lbl状態 = makeLine(this);
    lbl状態->setWordWrap(true);
    m_chart = createResponseChart(this);
    cht経路 = m_chart->widget();

    const ControlRow rows[] = {
        {new QLabel(this), nullptr, 120, 165, 720, 300, u"宛先", nullptr},
        {txt経路テスト宛先, u"txt経路テスト宛先", 840, 120, 7320, 375, nullptr, u"経路を調べるホスト名またはＩＰアドレス"},
        {cmd開始, u"cmd開始", 8400, 120, 1815, 375, u"開始", u"経路テストを始めます"},
        {cmd停止, u"cmd停止", 10320, 120, 1815, 375, u"停止", u"経路テストを止めます"},
        {new QLabel(this), nullptr, 120, 645, 1200, 300, u"最大中継数", nullptr},
        {spn最大中継数, u"spn最大中継数", 1320, 600, 735, 375, nullptr, u"調べる中継の数の上限（１～６４）"},
        {new QLabel(this), nullptr, 2160, 645, 600, 300, u"回数", nullptr},
        {spn回数, u"spn回数", 2760, 600, 1095, 375, nullptr, u"調べる回数（１～１０００００）"},
        {new QLabel(this), nullptr, 3960, 645, 1440, 300, u"間隔（ミリ秒）", nullptr},
        {spn間隔, u"spn間隔", 5400, 600, 1000, 375, nullptr, u"１回ごとの間隔"},
        {new QLabel(this), nullptr, 6480, 645, 1080, 300, u"タイムアウト", nullptr},
        {spnタイムアウト, u"spnタイムアウト", 7560, 600, 840, 375, nullptr, u"応答を待つ時間（ミリ秒）"},
        {cmd保存, u"cmd保存", 8520, 600, 1695, 375, u"ＣＳＶ保存…", u"中継ごとの結果をＣＳＶファイルに保存します"},
        {cmdコピー, u"cmdコピー", 10320, 600, 1815, 375, u"レポートコピー", u"レポートをクリップボードにコピーします"},
        {lbl中継数, u"lbl中継数", 120, 1095, 3600, 330, nullptr, u"宛先までに測った中継の数"},
        {lbl初期TTL, u"lbl初期TTL", 3840, 1095, 8295, 330, nullptr, u"宛先の応答TTLと手前の中継の数から見た初期TTL"},
        {lbl状態, u"lbl状態", 120, 1530, 12015, 510, nullptr, nullptr},
        {lst経路, u"lst経路", 120, 2130, 12015, 4200, nullptr, nullptr},
        {cht経路, u"cht経路", 120, 6420, 12015, 2700, nullptr, u"中継ごとの平均応答時間（損失のある中継は上端に印）"},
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
        }
        if (row.tooltip)
            w->setToolTip(QString::fromUtf16(row.tooltip));
    }
    const int widths[] = {500, 1900, 2000, 600, 600, 1100, 800, 800, 800, 800};
    for (int i = 0; i < int(std::size(widths)); ++i)
        lst経路->setColumnWidth(i, twips(widths[i]));

    setTabOrder(txt経路テスト宛先, spn最大中継数);
    setTabOrder(spn最大中継数, spn回数);
    setTabOrder(spn回数, spn間隔);
    setTabOrder(spn間隔, spnタイムアウト);
    setTabOrder(spnタイムアウト, cmd開始);
    setTabOrder(cmd開始, cmd停止);
    setTabOrder(cmd停止, cmd保存);
    setTabOrder(cmd保存, cmdコピー);
    setTabOrder(cmdコピー, lst経路);
}

void frm経路テスト::実行状態設定()
{
    const bool running = m_trace.isRunning();
    cmd開始->setEnabled(!running);
    cmd停止->setEnabled(running);
    txt経路テスト宛先->setReadOnly(running);
    spn最大中継数->setEnabled(!running);
    spn回数->setEnabled(!running);
    spn間隔->setEnabled(!running);
    spnタイムアウト->setEnabled(!running);
    const bool ended = m_trace.state() == RouteTrace::State::Finished || m_trace.state() == RouteTrace::State::Stopped;
    cmd保存->setEnabled(ended);
    cmdコピー->setEnabled(ended);
    lbl状態->setText(m_trace.stateSentence());
    if (running)
        m_refresh->start();
    else
        m_refresh->stop();
}

void frm経路テスト::経路表示()
{
    m_dirty = false;
    const std::vector<Hop> hops = m_trace.state() == RouteTrace::State::Idle ? std::vector<Hop>{} : m_trace.hops();
    lst経路->setRowCount(int(hops.size()));
    QVector<QPointF> averages;
    QVector<double> lossy;
    for (int row = 0; row < int(hops.size()); ++row) {
        const Hop &hop = hops[std::size_t(row)];
        const QString address = addressText(hop);
        const QString cells[columnCount] = {
            QString::number(hop.number), address.isEmpty() && hop.sent() ? QStringLiteral("???") : address, nameText(hop),
            QString::number(hop.sent()), QString::number(hop.received()), lossText(hop), lastText(hop),
            averageText(hop), bestText(hop), worstText(hop), deviationText(hop)};
        for (int column = 0; column < columnCount; ++column) {
            QTableWidgetItem *item = lst経路->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                const Qt::Alignment side = column == 1 || column == 2 ? Qt::AlignLeft : Qt::AlignRight;
                item->setTextAlignment(side | Qt::AlignVCenter);
                lst経路->setItem(row, column, item);
            }
            if (item->text() != cells[column])
                item->setText(cells[column]);
        }
        if (hop.received() > 0)
            averages.append(QPointF(hop.number, hop.statistics.meanUs() / 1000.0));
        if (hop.lossPercent() > 0)
            lossy.append(hop.number);
    }
    lbl中継数->setText(hopCountText(m_trace.targetHop()));
    lbl初期TTL->setText(initialTtlText(m_trace.replyTtl(), m_trace.targetHop()));
    m_chart->show(averages, lossy);
}

void frm経路テスト::開始処理()
{
    if (m_trace.isRunning())
        return;
    Settings settings;
    settings.target = txt経路テスト宛先->text();
    settings.maxHops = spn最大中継数->value();
    settings.rounds = spn回数->value();
    settings.intervalMs = spn間隔->value();
    settings.timeoutMs = spnタイムアウト->value();
    // A target that cannot be traced ends soon after, through `finished`.
    m_trace.start(settings);
    経路表示();
    実行状態設定();
}

bool frm経路テスト::記録表示(const Settings &settings, const QString &address, const QDateTime &startedAt,
                            const QDateTime &endedAt, bool stopped, int rounds, std::vector<Hop> hops)
{
    if (m_trace.isRunning())
        return false;
    m_trace.restore(settings, address, startedAt, endedAt, stopped, rounds, std::move(hops));
    const Settings &kept = m_trace.settings();
    txt経路テスト宛先->setText(kept.target);
    spn最大中継数->setValue(kept.maxHops);
    spn回数->setValue(kept.rounds);
    spn間隔->setValue(std::max(kept.intervalMs, m_minimumInterval));
    spnタイムアウト->setValue(kept.timeoutMs);
    経路表示();
    実行状態設定();
    return true;
}

void frm経路テスト::停止処理()
{
    m_trace.stop();
}

void frm経路テスト::保存処理()
{
    if (m_trace.isRunning())
        return;
    FileDialogSettings settings;
    settings.title = QStringLiteral("経路テストの結果をＣＳＶで保存");
    settings.flags = OpenFlags::OverwritePrompt | OpenFlags::HideReadOnly;
    settings.filter = QStringLiteral("ＣＳＶファイル (*.csv)|*.csv|すべてのファイル (*.*)|*.*|");
    const std::optional<QString> chosen = platform().saveFileDialog(this, settings);
    if (!chosen || chosen->isEmpty())
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    // Written beside the target and put in its place only when every byte is there.
    const QByteArray bytes = csvBytes(m_trace.hops());
    QString why;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
    } else if (file.write(bytes) != bytes.size() || !file.flush()) {
        why = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        why = file.errorString();
    }
    if (why.isEmpty()) {
        lbl状態->setText(QStringLiteral("ＣＳＶファイルに保存しました：") + path);
        return;
    }
    lbl状態->setText(QStringLiteral("ＣＳＶファイルを保存できませんでした（%1）。").arg(why));
    platform().messageBox(this, QStringLiteral("ＣＳＶファイルを保存できませんでした（%1）。\r\n保存先：%2").arg(why, path),
                          QStringLiteral("経路テスト"), Buttons::Ok, MessageIcon::Exclamation);
}

void frm経路テスト::コピー処理()
{
    if (m_trace.isRunning() || m_trace.state() == RouteTrace::State::Idle)
        return;
    platform().clearClipboard();
    platform().setClipboardText(reportText(m_trace.report()));
}

void frm経路テスト::closeEvent(QCloseEvent *event)
{
    // Closing stops the trace; nothing of it reaches the window afterwards.
    m_trace.stop();
    m_trace.disconnect(this);
    m_refresh->stop();
    QWidget::closeEvent(event);
}

namespace route_trace {

frm経路テスト &show(const QString &target)
{
    return showOnce<frm経路テスト>([&target] { return new frm経路テスト(target); });
}

frm経路テスト *windowOrNull()
{
    return openWindow<frm経路テスト>();
}

} // namespace route_trace
