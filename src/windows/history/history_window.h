// The history window frm履歴: the kept runs, newest first, found by target, opened, deleted
// and saved as CSV; whether runs are recorded and for how long they are kept.
#pragma once

#include "components/history/history_store.h"

#include <QWidget>

#include <functional>
#include <optional>

class HistoryThread;
class HistoryRunsModel;
class QCheckBox;
class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

class frm履歴 : public QWidget {
public:
    // Writes a file that replaces `path` only once `write` has put every byte in it: empty
    // when done, else why not, in Japanese. It runs on the store's thread.
    using FileWriter = std::function<QString(const QString &path, const std::function<bool(QIODevice &)> &write)>;

    // Days a run is kept unless the user says otherwise; 0 keeps runs for ever.
    static constexpr int defaultKeepDays = 90;
    static constexpr int maximumKeepDays = 36500;

    explicit frm履歴(HistoryThread &store);
    ~frm履歴() override;

    QLineEdit *txt履歴検索;
    QTableView *lst履歴;
    QPushButton *cmd開く;
    QPushButton *cmd削除;
    QPushButton *cmd保存;
    QCheckBox *chk記録する;
    QSpinBox *spn保存日数;
    QLabel *lbl状態;

    // The CSV file writer that cmd保存 uses; without one nothing is saved.
    void setFileWriter(FileWriter writer) { m_writer = std::move(writer); }

    // The runs listed now (after the search), newest first; the chosen ones; the one the
    // list's cursor is on.
    QList<history::RunInfo> listedRuns() const;
    QList<history::RunInfo> selectedRuns() const;
    std::optional<history::RunInfo> currentRun() const;
    // Whether the list shows the store's runs as of the latest change (false while a
    // reading is on its way).
    bool isListCurrent() const { return m_asked == m_answered && !m_refreshPending; }

    // Reads the runs again, off the window's thread; the list follows when they arrive.
    void 一覧更新();
    void 削除処理();
    void 保存処理();
    // Shows a sentence in the state line.
    void 状態表示(const QString &sentence);

private:
    void buildControls();
    // The one place that enables the buttons for the chosen rows.
    void 選択状態設定();
    void txt履歴検索_Change();

    HistoryThread &m_history;
    HistoryRunsModel *m_model = nullptr;
    QTimer *m_refresh = nullptr;
    FileWriter m_writer;
    quint64 m_asked = 0;
    quint64 m_answered = 0;
    bool m_refreshPending = false;
};

namespace history {
// Opens the window, or brings the open one to the front as it is; `create` makes a new
// one when none is open.
frm履歴 &show(const std::function<frm履歴 *()> &create);
frm履歴 *windowOrNull();
// The texts of a list row.
QString kindText(Kind kind);
QString lossText(const RunInfo &run);
QString averageText(const RunInfo &run);
} // namespace history
