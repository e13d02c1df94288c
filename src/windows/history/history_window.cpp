// The history window frm履歴.
#include "windows/history/history_window.h"

#include "platform/era_stamp.h"
#include "platform/platform.h"
#include "shell/icons.h"
#include "shell/screen_keeper.h"
#include "shell/style.h"
#include "shell/widgets.h"
#include "windows/history/history_thread.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

using history::RunInfo;

namespace {

// Each title's index is the column number that data() switches on, and columnCount below must
// equal the length of this array (seven).
const char16_t *const columnTitles[] = {u"種類", u"開始", u"宛先", u"送信", u"受信", u"損失率", u"平均"};
constexpr int columnCount = 7;

// The dash shown where a run has no figure: a start time that is not valid, or a negative loss or
// mean.
QString noFigure()
{
    return QStringLiteral("—");
}

} // namespace

// The runs of the store, newest first, and those of them whose target holds the search
// text. Texts are made only for the rows the list shows.
class HistoryRunsModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The table is flat, so only the invisible root has rows. The row count is the number of runs
    // passing the filter, not the number held.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ::columnCount; }

    // A view row is mapped through m_shown to an index into m_runs, so filtered rows reach the
    // right run. Every text is built on each call except the start stamp, which is cached per run.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_shown.size()))
            return {};
        // Columns 3 and up (sent, received, loss, mean) are figures and align right. This role is
        // answered before the role check below.
        if (role == Qt::TextAlignmentRole)
            return index.column() >= 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        // The tooltip gets the same text as the cell, so a cut-off target can still be read in
        // full.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const int at = m_shown[std::size_t(index.row())];
        const RunInfo &run = m_runs.at(at);
        switch (index.column()) {
        case 0: return history::kindText(run.kind);
        case 1: return stamp(at);
        case 2: return run.target;
        case 3: return QString::number(run.sent);
        case 4: return QString::number(run.received);
        case 5: return history::lossText(run);
        // Column 6, the mean, and any other column number land here.
        default: return history::averageText(run);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal display titles come from the table; other roles and the hidden vertical
        // header go to the base class.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ::columnCount)
            return QString::fromUtf16(columnTitles[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Replaces every run inside a model reset, which drops the view's selection and cursor; 一覧更新
    // saves and restores them around this call. The stamp cache is remade empty at the new size
    // because it is indexed like m_runs, and the current filter is applied again.
    void setRuns(QList<RunInfo> runs)
    {
        beginResetModel();
        m_runs = std::move(runs);
        m_stamps = std::vector<QString>(std::size_t(m_runs.size()));
        m_shown.clear();
        m_shown.reserve(std::size_t(m_runs.size()));
        for (int i = 0; i < int(m_runs.size()); ++i)
            if (matches(m_runs.at(i)))
                m_shown.push_back(i);
        endResetModel();
    }

    // Shows the runs whose target holds `text`, whatever its case. A longer search looks
    // only through what the shorter one found.
    void setFilter(const QString &text)
    {
        // Unchanged text returns before any reset, so the selection is kept.
        if (text == m_filter)
            return;
        // If the new text holds the old one, any target holding the new text holds the old too, so
        // only the rows shown now are checked. For example, "ab" to "abc" checks only the "ab"
        // rows, while "abc" back to "ab" scans every run.
        const bool narrower = text.contains(m_filter, Qt::CaseInsensitive);
        m_filter = text;
        std::vector<int> shown;
        if (narrower) {
            for (const int at : m_shown)
                if (matches(m_runs.at(at)))
                    shown.push_back(at);
        } else {
            shown.reserve(std::size_t(m_runs.size()));
            for (int i = 0; i < int(m_runs.size()); ++i)
                if (matches(m_runs.at(i)))
                    shown.push_back(i);
        }
        // The new list is built first, so views see a single reset.
        beginResetModel();
        m_shown = std::move(shown);
        endResetModel();
    }

    // `row` must be below rowCount(); m_shown is indexed without a check.
    const RunInfo &run(int row) const { return m_runs.at(m_shown[std::size_t(row)]); }
    // A linear scan over the shown rows, matched by id. It gives -1 when the run is filtered out
    // or no longer held, and callers then skip that id.
    int rowOf(qint64 id) const
    {
        for (int row = 0; row < int(m_shown.size()); ++row)
            if (m_runs.at(m_shown[std::size_t(row)]).id == id)
                return row;
        return -1;
    }

private:
    // An empty filter matches every run.
    bool matches(const RunInfo &run) const
    {
        return m_filter.isEmpty() || run.target.contains(m_filter, Qt::CaseInsensitive);
    }
    // The stamp is formatted the first time it is asked for and kept in the mutable cache. An
    // empty string means not made yet; the dash is not empty, so a start that is not valid is
    // cached as well.
    const QString &stamp(int at) const
    {
        QString &text = m_stamps[std::size_t(at)];
        if (text.isEmpty()) {
            const QDateTime startedAt = m_runs.at(at).startedAt;
            // The start is turned to Japan time before it is formatted.
            text = startedAt.isValid() ? timeStamp(japanTime(startedAt)) : noFigure();
        }
        return text;
    }

    // The runs as the store gave them, newest first.
    QList<RunInfo> m_runs;
    // Indexes into m_runs in ascending order, so the rows shown keep the newest-first order.
    std::vector<int> m_shown;
    mutable std::vector<QString> m_stamps;
    QString m_filter;
};

namespace history {

// A value outside the three kinds gets an empty text.
QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Single: return QStringLiteral("接続テスト");
    case Kind::Continuous: return QStringLiteral("連続テスト");
    case Kind::Route: return QStringLiteral("経路テスト");
    }
    return {};
}

QString lossText(const RunInfo &run)
{
    // A negative loss means none was measured; otherwise one decimal, e.g. 2.5 gives "2.5".
    return run.lossPercent < 0 ? noFigure() : QString::number(run.lossPercent, 'f', 1);
}

QString averageText(const RunInfo &run)
{
    // The mean is held in microseconds and shown in milliseconds with three decimals: 12345 gives
    // "12.345".
    return run.meanUs < 0 ? noFigure() : QString::number(run.meanUs / 1000.0, 'f', 3);
}

} // namespace history

namespace {

QPushButton *makeButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setAutoDefault(false);
    return button;
}

// One row of the layout table: places in twips.
struct ControlRow {
    // Positions and sizes are in twips and are turned into pixels by twips() when applied. A null
    // caption or tooltip leaves that property unset.
    QWidget *widget;
    const char16_t *name; // nullptr: a caption label that needs no name
    int left, top, width, height;
    const char16_t *caption;
    const char16_t *tooltip;
};

} // namespace

// The HistoryThread is held by reference and must outlive this window. WA_DeleteOnClose deletes
// the window when it closes.
frm履歴::frm履歴(HistoryThread &store) : QWidget(nullptr, Qt::Window), m_history(store)
{
    registerResources();
    setObjectName(QStringLiteral("frm履歴"));
    setWindowTitle(QStringLiteral("履歴"));
    setWindowIcon(programIcon(QStringLiteral("app")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(japaneseFont(9));
    buildControls();

    connect(txt履歴検索, &QLineEdit::textChanged, this, [this] { txt履歴検索_Change(); });
    connect(cmd削除, &QPushButton::clicked, this, [this] { 削除処理(); });
    connect(cmd保存, &QPushButton::clicked, this, [this] { 保存処理(); });
    connect(lst履歴->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { 選択状態設定(); });
    // A model reset clears the selection without a selectionChanged signal, so this connection
    // keeps the buttons in step after each reading or search.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { 選択状態設定(); });
    // While runs record, the store tells of changes every second: the list reads them
    // again at most twice a second.
    m_refresh = new QTimer(this);
    // The first change starts a single 500 ms wait, and changes during it are absorbed, so one
    // reading follows. m_refreshPending keeps isListCurrent false until that reading is asked for.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(500);
    connect(m_refresh, &QTimer::timeout, this, [this] { 一覧更新(); });
    connect(&m_history, &HistoryThread::runsChanged, this, [this] {
        if (!m_refresh->isActive()) {
            m_refreshPending = true;
            m_refresh->start();
        }
    });
    // The first reading is asked for at once; until it arrives the list is empty and the buttons
    // are disabled.
    一覧更新();
    選択状態設定();
}

frm履歴::~frm履歴() = default;

void frm履歴::buildControls()
{
    setFixedSize(twips(12330), twips(7440));
    auto *background = new GradientBackground(this, QColor(255, 255, 255), QColor(232, 244, 255));
    background->setGeometry(rect());

    txt履歴検索 = new QLineEdit(this);
    // The search text has no length limit.
    txt履歴検索->setMaxLength(std::numeric_limits<int>::max());
    txt履歴検索->setClearButtonEnabled(true);
    m_model = new HistoryRunsModel(this);
    lst履歴 = new QTableView(this);
    lst履歴->setModel(m_model);
    lst履歴->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst履歴->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lst履歴->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst履歴->setWordWrap(false);
    lst履歴->verticalHeader()->hide();
    lst履歴->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the font height plus 4 pixels.
    lst履歴->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lst履歴->horizontalHeader()->setStretchLastSection(true);
    cmd開く = makeButton(this);
    cmd削除 = makeButton(this);
    cmd保存 = makeButton(this);
    chk記録する = new QCheckBox(this);
    chk記録する->setChecked(true);
    spn保存日数 = new QSpinBox(this);
    // At 0 the box shows its special text instead of a number; 0 keeps runs for ever.
    spn保存日数->setRange(0, maximumKeepDays);
    spn保存日数->setValue(defaultKeepDays);
    spn保存日数->setAlignment(Qt::AlignRight);
    spn保存日数->setSpecialValueText(QStringLiteral("無期限"));
    lbl状態 = new QLabel(this);
    lbl状態->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lbl状態->setWordWrap(true);
    lbl状態->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const ControlRow rows[] = {
        {new QLabel(this), nullptr, 120, 165, 720, 300, u"検索", nullptr},
        {txt履歴検索, u"txt履歴検索", 840, 120, 7320, 375, nullptr, u"宛先の一部を入力すると、その宛先の記録だけを表示します"},
        {cmd開く, u"cmd開く", 8400, 120, 1815, 375, u"開く", u"選んだ記録を、その記録のウインドウで表示します"},
        {cmd削除, u"cmd削除", 10320, 120, 1815, 375, u"削除", u"選んだ記録を削除します"},
        {chk記録する, u"chk記録する", 120, 600, 3000, 375, nullptr,
         u"接続テスト・連続テスト・経路テストを記録します（切っても、記録済みのものは消えません）"},
        {new QLabel(this), nullptr, 3360, 645, 1200, 300, u"保存日数", nullptr},
        {spn保存日数, u"spn保存日数", 4560, 600, 1335, 375, nullptr,
         u"この日数より古い記録は、次に起動したときに削除します（０は無期限）"},
        {cmd保存, u"cmd保存", 8400, 600, 1815, 375, u"ＣＳＶ保存…", u"選んだ記録のテストをＣＳＶファイルに保存します"},
        {lst履歴, u"lst履歴", 120, 1080, 12015, 5640, nullptr, nullptr},
        {lbl状態, u"lbl状態", 120, 6810, 12015, 510, nullptr, nullptr},
    };
    for (const ControlRow &row : rows) {
        QWidget *w = row.widget;
        if (row.name)
            w->setObjectName(QString::fromUtf16(row.name));
        w->setGeometry(twips(row.left), twips(row.top), twips(row.width), twips(row.height));
        // Captions apply only to buttons and labels; the check box gets its text after the loop.
        if (row.caption) {
            if (auto *button = qobject_cast<QPushButton *>(w))
                button->setText(QString::fromUtf16(row.caption));
            else if (auto *label = qobject_cast<QLabel *>(w))
                label->setText(QString::fromUtf16(row.caption));
        }
        if (row.tooltip)
            w->setToolTip(QString::fromUtf16(row.tooltip));
    }
    chk記録する->setText(QStringLiteral("記録する"));
    // Widths for the first six columns only; the seventh stretches to the edge.
    const int widths[] = {1100, 3400, 2700, 900, 900, 900};
    for (int i = 0; i < int(std::size(widths)); ++i)
        lst履歴->setColumnWidth(i, twips(widths[i]));

    setTabOrder(txt履歴検索, cmd開く);
    setTabOrder(cmd開く, cmd削除);
    setTabOrder(cmd削除, chk記録する);
    setTabOrder(chk記録する, spn保存日数);
    setTabOrder(spn保存日数, cmd保存);
    setTabOrder(cmd保存, lst履歴);
}

// The rows in view order, so the filtered runs, newest first.
QList<RunInfo> frm履歴::listedRuns() const
{
    QList<RunInfo> runs;
    for (int row = 0; row < m_model->rowCount(); ++row)
        runs << m_model->run(row);
    return runs;
}

// Selected rows come in the order they were chosen, so they are sorted by id, highest first.
QList<RunInfo> frm履歴::selectedRuns() const
{
    QList<RunInfo> runs;
    for (const QModelIndex &index : lst履歴->selectionModel()->selectedRows())
        runs << m_model->run(index.row());
    std::sort(runs.begin(), runs.end(), [](const RunInfo &a, const RunInfo &b) { return a.id > b.id; });
    return runs;
}

// The cursor's run is given only when its row is selected; otherwise the first selected row is
// used. With nothing selected the result is empty, even if the cursor is on a row.
std::optional<RunInfo> frm履歴::currentRun() const
{
    const QModelIndexList rows = lst履歴->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const QModelIndex current = lst履歴->currentIndex();
    const bool currentChosen = current.isValid() && lst履歴->selectionModel()->isRowSelected(current.row(), {});
    return m_model->run(currentChosen ? current.row() : rows.first().row());
}

// Open and save need exactly one chosen row; delete needs at least one.
void frm履歴::選択状態設定()
{
    const int chosen = int(lst履歴->selectionModel()->selectedRows().size());
    cmd開く->setEnabled(chosen == 1);
    cmd保存->setEnabled(chosen == 1);
    cmd削除->setEnabled(chosen > 0);
}

void frm履歴::状態表示(const QString &sentence)
{
    lbl状態->setText(sentence);
}

// The filter's reset clears the selection, so the chosen ids are saved first. Afterwards only
// those still shown are selected again.
void frm履歴::txt履歴検索_Change()
{
    QSet<qint64> chosen;
    for (const RunInfo &run : selectedRuns())
        chosen.insert(run.id);
    m_model->setFilter(txt履歴検索->text());
    for (const qint64 id : chosen)
        if (const int row = m_model->rowOf(id); row >= 0)
            lst履歴->selectionModel()->select(m_model->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Each reading gets a number and its answer records the number applied. For example, with m_asked
// 4 and m_answered 4, a late answer numbered 3 is dropped. isListCurrent is true once the latest
// number has been applied.
void frm履歴::一覧更新()
{
    m_refreshPending = false;
    const quint64 asked = ++m_asked;
    m_history.ask(
        this, [](history::HistoryStore &store) { return store.runs(); },
        [this, asked](QList<RunInfo> runs) {
            // An answer that a later reading overtook is left out.
            if (asked < m_answered)
                return;
            m_answered = asked;
            QSet<qint64> chosen;
            for (const RunInfo &run : selectedRuns())
                chosen.insert(run.id);
            // An id of 0 stands for no cursor run, and then the cursor is not restored.
            const qint64 currentId = currentRun() ? currentRun()->id : 0;
            // The scroll position is saved because the reset below moves the view back to the top.
            const int scrolled = lst履歴->verticalScrollBar()->value();
            m_model->setRuns(std::move(runs));
            QItemSelection selection;
            for (const qint64 id : chosen)
                if (const int row = m_model->rowOf(id); row >= 0)
                    selection.select(m_model->index(row, 0), m_model->index(row, columnCount - 1));
            // All restored rows go in as one selection, so selectionChanged is emitted once.
            lst履歴->selectionModel()->select(selection, QItemSelectionModel::Select);
            // NoUpdate moves the cursor without touching the selection just restored.
            if (const int row = currentId ? m_model->rowOf(currentId) : -1; row >= 0)
                lst履歴->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
            lst履歴->verticalScrollBar()->setValue(scrolled);
            選択状態設定();
        });
}

// The question names the run when one is chosen and gives the count when there are several.
// removeRuns reports how many went; fewer than asked is shown as a partial result, and the list is
// read again.
void frm履歴::削除処理()
{
    const QList<RunInfo> runs = selectedRuns();
    if (runs.isEmpty())
        return;
    const QString question = runs.size() == 1
        ? QStringLiteral("%1「%2」の記録を削除します。よろしいですか？").arg(history::kindText(runs.first().kind), runs.first().target)
        : QStringLiteral("選んだ %1 件の記録を削除します。よろしいですか？").arg(runs.size());
    if (platform().messageBox(this, question, QStringLiteral("履歴"), Buttons::OkCancel, MessageIcon::Question) != Answer::Ok)
        return;
    QList<qint64> ids;
    for (const RunInfo &run : runs)
        ids << run.id;
    m_history.ask(
        this, [ids](history::HistoryStore &store) { return store.removeRuns(ids); },
        [this, wanted = int(ids.size())](int removed) {
            if (removed < wanted)
                状態表示(QStringLiteral("%1 件のうち %2 件の記録を削除しました。残りは削除できませんでした。").arg(wanted).arg(removed));
            else
                状態表示(QStringLiteral("%1 件の記録を削除しました。").arg(removed));
            一覧更新();
        });
}

// Nothing happens without a cursor run or a file writer. A name with no suffix gets ".csv", and
// the save button stays disabled until the answer, when 選択状態設定 sets it from the selection again.
void frm履歴::保存処理()
{
    const std::optional<RunInfo> run = currentRun();
    if (!run || !m_writer)
        return;
    FileDialogSettings settings;
    settings.title = QStringLiteral("%1の結果をＣＳＶで保存").arg(history::kindText(run->kind));
    settings.flags = OpenFlags::OverwritePrompt | OpenFlags::HideReadOnly;
    settings.filter = QStringLiteral("ＣＳＶファイル (*.csv)|*.csv|すべてのファイル (*.*)|*.*|");
    const std::optional<QString> chosen = platform().saveFileDialog(this, settings);
    if (!chosen || chosen->isEmpty())
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    状態表示(QStringLiteral("ＣＳＶファイルに書き出しています：") + path);
    cmd保存->setEnabled(false);
    m_history.ask(
        this,
        [writer = m_writer, path, id = run->id](history::HistoryStore &store) {
            // The run is looked up again on the store's thread, after any work posted earlier such
            // as a delete. A run that has gone gives a sentence instead of a file.
            if (!store.run(id))
                return QStringLiteral("この記録はもうありません。削除されたようです。");
            // The writer returns an empty text on success, else the reason; the store writes the
            // run's CSV into the device it is handed.
            return writer(path, [&store, id](QIODevice &out) { return store.writeCsv(id, out); });
        },
        [this, path](QString why) {
            選択状態設定();
            if (why.isEmpty()) {
                状態表示(QStringLiteral("ＣＳＶファイルに保存しました：") + path);
                return;
            }
            状態表示(QStringLiteral("ＣＳＶファイルを保存できませんでした。") + why);
            platform().messageBox(this, QStringLiteral("ＣＳＶファイルを保存できませんでした。%1\r\n保存先：%2").arg(why, path),
                                  QStringLiteral("履歴"), Buttons::Ok, MessageIcon::Exclamation);
        });
}

namespace history {

frm履歴 &show(const std::function<frm履歴 *()> &create)
{
    return showOnce<frm履歴>(create);
}

frm履歴 *windowOrNull()
{
    // Null when no history window is open.
    return openWindow<frm履歴>();
}

} // namespace history
