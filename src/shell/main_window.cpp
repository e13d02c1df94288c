// The main window frmフォルダビュア: layout, menu, status bar and the load sequence. Its
// components and the connection of its controls to the subsystems' handlers are the
// program's composition (app/).
#include "shell/main_window.h"

#include "components/ping/ping_control.h"
#include "platform/platform.h"
#include "shell/browser_host.h"
#include "shell/common_state.h"
#include "shell/fillers.h"
#include "shell/icons.h"
#include "shell/screen_keeper.h"
#include "shell/scrolling_pane.h"
#include "shell/style.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <limits>

namespace {

// One row of the layout table. Places are in twips within the client area.
struct ControlRow {
    QWidget *widget;
    const char16_t *name;
    int left, top, width, height;
    bool visible;
    bool enabled;
    const char16_t *caption; // buttons only
    const char16_t *tooltip;
    int tab; // -1: not in the tab order
    qreal fontSize; // 0: the window's font
};

QPushButton *makeButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setAutoDefault(false);
    return button;
}

// Whether a visible sibling in front of the control covers it whole, as the result viewer
// covers the browser.
bool coveredBySibling(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return false;
    const QObjectList &siblings = parent->children(); // back to front
    for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i) {
        const auto *sibling = qobject_cast<const QWidget *>(siblings[i]);
        if (sibling && !sibling->isWindow() && sibling->isVisible() && sibling->geometry().contains(control->geometry()))
            return true;
    }
    return false;
}

// Whether Tab may stop at the control.
bool takesTabFocus(const QWidget *control)
{
    return control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)
           && !coveredBySibling(control);
}

// The client area's height that still shows every row above the result viewer and a few
// lines of the viewer; below it the window scrolls.
constexpr int smallestViewerHeight = 100;

} // namespace

frmフォルダビュア::frmフォルダビュア()
    : ilsコマンドアイコン(QStringLiteral("ilsコマンドアイコン"),
                  {QStringLiteral("cmd_ping"), QStringLiteral("cmd_execwb"),
                   QStringLiteral("cmd_msconfig")}),
      ilsホスト名アイコン(QStringLiteral("ilsホスト名アイコン"),
                  {QStringLiteral("host_ip"), QStringLiteral("host_www"),
                   QStringLiteral("host_ftp")}),
      ils国名アイコン(QStringLiteral("ils国名アイコン"),
                 {QStringLiteral("country_blank"), QStringLiteral("country_jp"),
                  QStringLiteral("country_tw"), QStringLiteral("country_kr"),
                  QStringLiteral("country_to")}),
      ils表示切り替え用(QStringLiteral("ils表示切り替え用"),
                  {QStringLiteral("view_text"), QStringLiteral("view_web"),
                   QStringLiteral("view_whois"), QStringLiteral("view_folder")}),
      ils定数1(QStringLiteral("ils定数1"),
             {QStringLiteral("const_save"), QStringLiteral("const_saveas"),
              QStringLiteral("const_print"), QStringLiteral("const_copy")})
{
    registerResources();
    setObjectName(QStringLiteral("frmフォルダビュア"));
    setWindowTitle(QStringLiteral("－"));
    setWindowIcon(programIcon(QStringLiteral("app")));
    setAttribute(Qt::WA_DeleteOnClose);

    buildControls();
    buildMenu();
    connectPrompts();
    // The design size, as far as the screen allows; the window may be resized.
    openWithinScreen(this, true);
}

frmフォルダビュア::~frmフォルダビュア()
{
    // The controls lose the focus as they go: their watchers go first, so that no handler
    // runs on a window that is being taken down.
    qDeleteAll(findChildren<FocusWatcher *>());
}

void frmフォルダビュア::buildControls()
{
    // The client area without the status bar carries the decorative background picture.
    auto *client = new GradientBackground(this, QColor(224, 240, 255), QColor(176, 208, 240));
    client->setObjectName(QStringLiteral("クライアント領域"));
    client->setDesignSize(QSize(twips(12330), twips(9000)));
    client->setMinimumSize(twips(12330), twips(9000) - twips(5655) + smallestViewerHeight);

    shpベース = new QFrame(client);
    コマンド選択 = new ImageCombo(client, &ilsコマンドアイコン);
    cmdサブコマンド = makeButton(client);
    ホスト名選択 = new ImageCombo(client, &ilsホスト名アイコン);
    ドメイン名選択 = new ImageCombo(client, nullptr, true);
    属性名選択 = new ImageCombo(client);
    国名選択 = new ImageCombo(client, &ils国名アイコン);
    imgcbo定数1 = new ImageCombo(client, &ils定数1);
    imgcbo定数2 = new ImageCombo(client);
    imgcbo定数3 = new ImageCombo(client);
    Line1 = new QFrame(client);
    txtURL = new QLineEdit(client);
    cmdスタート = makeButton(client);
    cmdコマンドスタート = makeButton(client);
    cmdMSCONFIGスタート = makeButton(client);
    cmdブラウザ読み込み = makeButton(client);
    imgcboブラウザ切り替え = new ImageCombo(client, &ils表示切り替え用);
    cmd戻る = makeButton(client);
    cmd進む = makeButton(client);
    cmd再読込 = makeButton(client);
    cmd停止 = makeButton(client);
    cmdホーム = makeButton(client);
    wbrブラウザ = new BrowserHost(client);
    rtf結果表示 = new ResultViewer(client);
    ステータスバー = new ThreePanelStatusBar(this);
    ステータスバー->setObjectName(QStringLiteral("ステータスバー"));
    setStatusBar(ステータスバー);

    const ControlRow rows[] = {
        {コマンド選択, u"コマンド選択", 360, 360, 10455, 360, true, true, nullptr, u"コマンドを選択してください", 3, 11.25},
        {cmdサブコマンド, u"cmdサブコマンド", 10920, 360, 1215, 495, false, true, u"サブコマンド", nullptr, 9, 0},
        {ホスト名選択, u"ホスト名選択", 240, 1080, 3135, 375, false, true, nullptr, u"ホスト名", 5, 12},
        {ドメイン名選択, u"ドメイン名選択", 3360, 1080, 4215, 375, false, true, nullptr, u"ドメイン／ＩＰアドレス名", 6, 12},
        {属性名選択, u"属性名選択", 7560, 1080, 1575, 375, false, true, nullptr, u"属性名", 7, 12},
        {国名選択, u"国名選択", 9120, 1080, 1575, 375, false, true, nullptr, u"国名", 8, 12},
        {imgcbo定数1, u"imgcbo定数1", 240, 1080, 3855, 360, false, true, nullptr, u"定数１", 17, 11.25},
        {imgcbo定数2, u"imgcbo定数2", 4080, 1080, 3615, 360, false, true, nullptr, u"定数２", 18, 11.25},
        {imgcbo定数3, u"imgcbo定数3", 7680, 1080, 3135, 360, false, true, nullptr, u"定数３", 19, 11.25},
        {Line1, u"Line1", 240, 1800, 11880, 30, true, true, nullptr, nullptr, -1, 0},
        {txtURL, u"txtURL", 240, 1920, 10575, 405, true, true, nullptr, u"ＵＲＬ入力欄", 4, 12},
        {cmdスタート, u"cmdスタート", 10920, 1920, 1095, 375, false, true, u"スタート", u"コマンドを実行します", 1, 0},
        {cmdコマンドスタート, u"cmdコマンドスタート", 10920, 1920, 1095, 375, false, true, u"スタート", u"コマンドを実行します", 20, 0},
        {cmdMSCONFIGスタート, u"cmdMSCONFIGスタート", 10920, 1920, 1095, 375, false, true, u"スタート", u"コマンドを実行します", 21, 0},
        {cmdブラウザ読み込み, u"cmdブラウザ読み込み", 10920, 1920, 1095, 375, false, true, u"スタート", nullptr, 22, 0},
        {imgcboブラウザ切り替え, u"imgcboブラウザ切り替え", 240, 2400, 3975, 420, true, true, nullptr, nullptr, 11, 14.25},
        {cmd戻る, u"cmd戻る", 7440, 2400, 735, 615, false, true, u"戻る", u"前のページへ戻ります", 12, 0},
        {cmd進む, u"cmd進む", 8160, 2400, 735, 615, false, true, u"進む", u"次のページへ進みます", 13, 0},
        {cmd再読込, u"cmd再読込", 8880, 2400, 735, 615, false, true, u"再読込", u"ページを再読込します", 14, 0},
        {cmd停止, u"cmd停止", 9600, 2400, 735, 615, false, false, u"停止", u"読み込みを停止します", 15, 0},
        {cmdホーム, u"cmdホーム", 10320, 2400, 735, 615, false, true, u"ホーム", nullptr, 16, 0},
        {shpベース, u"shpベース", 120, 120, 12135, 3015, true, true, nullptr, nullptr, -1, 0},
        {rtf結果表示, u"rtf結果表示", 120, 3240, 12135, 5655, true, true, nullptr, u"結果を表示します", 0, 12},
        {wbrブラウザ, u"wbrブラウザ", 120, 3240, 12135, 5655, true, true, nullptr, nullptr, 10, 0},
    };

    std::vector<const ControlRow *> tabOrder;
    for (const ControlRow &row : rows) {
        QWidget *w = row.widget;
        w->setObjectName(QString::fromUtf16(row.name));
        w->setGeometry(twips(row.left), twips(row.top), twips(row.width), twips(row.height));
        if (row.caption)
            static_cast<QPushButton *>(w)->setText(QString::fromUtf16(row.caption));
        if (row.tooltip)
            w->setToolTip(QString::fromUtf16(row.tooltip));
        if (row.fontSize > 0)
            w->setFont(japaneseFont(row.fontSize));
        w->setEnabled(row.enabled);
        w->setVisible(row.visible);
        if (row.tab >= 0)
            tabOrder.push_back(&row);
        else
            w->setFocusPolicy(Qt::NoFocus);
    }
    std::sort(tabOrder.begin(), tabOrder.end(), [](auto *a, auto *b) { return a->tab < b->tab; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1]->widget, tabOrder[i]->widget);
    for (const ControlRow *row : tabOrder)
        m_tabOrder.push_back(row->widget);

    // The decorative panel lies behind the rows; the result viewer in front of the browser.
    shpベース->setFrameStyle(QFrame::NoFrame);
    setBackground(shpベース, QColor(192, 255, 192));
    shpベース->lower();
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    rtf結果表示->raise();
    // A larger window gives its room to the result viewer and the browser; the rows above
    // keep their places.
    client->stretchWithArea(rtf結果表示);
    client->stretchWithArea(wbrブラウザ);
    // The client scrolls where the window is smaller than its design, in a pane that is no
    // scroll area: the browser's native window inside it then shows on Wayland too.
    setCentralWidget(new ScrollingPane(client));
    rtf結果表示->setFocus(); // first in the tab order: it has the focus when the window opens
    // The address box holds whatever line the parts compose, however long the typed domain.
    txtURL->setMaxLength(std::numeric_limits<int>::max());
    // The system writes the address box and reads it back: it shows the line and lets it be
    // selected and copied, but takes no typing that the next composition would throw away.
    txtURL->setReadOnly(true);
    txtURL->setStyle(flatStyle());
    ドメイン名選択->lineEdit()->setMaxLength(std::numeric_limits<int>::max());

    ステータスバー->setFont(japaneseFont(9));
    ステータスバー->setStatusLine(QStringLiteral("待機中です"));
    // The design height, or what the font needs where that is more: the text is never cut.
    ステータスバー->ensurePolished();
    ステータスバー->setFixedHeight(std::max(twips(255), ステータスバー->sizeHint().height()));

    for (QWidget *w : std::initializer_list<QWidget *>{コマンド選択, ホスト名選択, ドメイン名選択, 属性名選択, 国名選択,
                                                        imgcbo定数1, imgcbo定数2, imgcbo定数3, imgcboブラウザ切り替え,
                                                        txtURL, rtf結果表示})
        setBackground(w, colours::infoBackground());

    setFont(japaneseFont(9));
}

void frmフォルダビュア::buildMenu()
{
    mnuポップアップメニュー = menuBar()->addMenu(QStringLiteral("コントロールメニュー"));
    mnuポップアップメニュー->setObjectName(QStringLiteral("mnuポップアップメニュー"));
    menuBar()->setFont(japaneseFont(9));
    mnuポップアップメニュー->setFont(japaneseFont(9));

    addMenuItems(mnuポップアップメニュー, {
        {&mnuレジストリ, u"mnuレジストリ", u"レジストリチェッカーに切り替え", true},
        {&mnuバージョン情報, u"mnuバージョン情報", u"バージョン情報に切り替え", true},
        {&mnu連続テスト, u"mnu連続テスト", u"連続テスト…", true},
        {&mnu経路テスト, u"mnu経路テスト", u"経路テスト…", true},
        {&mnu履歴, u"mnu履歴", u"履歴…", true},
        {&mnuL1, u"mnuL1", nullptr, true},
        {&mnu結果開く, u"mnu結果開く", u"ファイルを開く", true},
        {&mnuL2, u"mnuL2", nullptr, true},
        {&mnu結果強制保存, u"mnu結果強制保存", u"結果に名前を付けて保存する", true},
        {&mnuブラウザ名前を付けて保存, u"mnuブラウザ名前を付けて保存", u"名前を付けて保存", true},
        {&mnuL3, u"mnuL3", nullptr, true},
        {&mnuブラウザ用印刷プレビュー, u"mnuブラウザ用印刷プレビュー", u"印刷プレビュー", false},
        {&mnu結果リッチテキスト印刷, u"mnu結果リッチテキスト印刷", u"結果を印刷する", true},
        {&mnu印刷, u"mnu印刷", u"結果を印刷する", false},
        {&mnuハードコピー, u"mnuハードコピー", u"ハードコピー", true},
        {&mnuL4, u"mnuL4", nullptr, false},
        {&mnuHTMLテキスト化, u"mnuHTMLテキスト化", u"ブラウザ→テキスト変換", false},
        {&mnuHTMLソーステキスト化, u"mnuHTMLソーステキスト化", u"ブラウザ→ＨＴＭＬソース変換", false},
        {&mnuL5, u"mnuL5", nullptr, true},
        {&mnu文字列コピー, u"mnu文字列コピー", u"結果表示文字列コピー", true},
        {&mnuブラウザ文字列コピー, u"mnuブラウザ文字列コピー", u"ブラウザ文字列コピー", false},
        {&mnuL6, u"mnuL6", nullptr, true},
        {&mnu終了, u"mnu終了", u"終了", true},
    });
}

bool frmフォルダビュア::Form_Load()
{
    if (mdl多重起動禁止::多重起動チェック())
        return false;
    mdlイメージコンボ項目追加::コマンド項目追加(*this);
    mdlイメージコンボ項目追加::ホスト名項目追加(*this);
    mdlイメージコンボ項目追加::属性名項目追加(*this);
    mdlイメージコンボ項目追加::国名項目追加(*this);
    mdlイメージコンボ項目追加::表示切り替え項目追加(*this);
    共通変数宣言::改行設定();
    共通変数宣言::バージョン設定();
    共通変数宣言::アプリケーション情報設定();
    共通変数宣言::コマンド実行部品作成();
    state().strPingVer = pinPingコントロール2->Version();
    setWindowTitle(state().strTitle + QStringLiteral("－テキスト"));
    return true;
}

bool frmフォルダビュア::focusNextPrevChild(bool next)
{
    if (m_tabOrder.empty())
        return QMainWindow::focusNextPrevChild(next);
    // The control that has the focus, or the one whose part (the text box of an image combo
    // box, the page of the browser) has it.
    QWidget *current = QApplication::focusWidget();
    auto at = m_tabOrder.end();
    for (QWidget *w = current; w && w != this && at == m_tabOrder.end(); w = w->parentWidget())
        at = std::find(m_tabOrder.begin(), m_tabOrder.end(), w);
    const auto count = std::ptrdiff_t(m_tabOrder.size());
    std::ptrdiff_t index = at == m_tabOrder.end() ? (next ? count - 1 : 0) : at - m_tabOrder.begin();
    for (std::ptrdiff_t step = 0; step < count; ++step) {
        index = (index + (next ? 1 : count - 1)) % count;
        QWidget *candidate = m_tabOrder[std::size_t(index)];
        if (takesTabFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            if (auto *pane = qobject_cast<ScrollingPane *>(centralWidget()))
                pane->ensureWidgetVisible(candidate);
            return true;
        }
    }
    return false;
}

QString frmフォルダビュア::statusLine() const
{
    return ステータスバー->statusLine();
}

void frmフォルダビュア::setStatusLine(const QString &text)
{
    ステータスバー->setStatusLine(text);
}

bool mdl多重起動禁止::多重起動チェック()
{
    if (!platform().previousInstance())
        return false;
    platform().endProcess(0);
    return true;
}

void frmフォルダビュア::URL文字列処理()
{
    BrowserControl *browser = wbrブラウザ->existingBrowser();
    CommonState &s = state();
    s.strBrowserURL = browser ? browser->LocationURL() : QString();
    s.strBrowserURL.replace(QStringLiteral("%20"), QStringLiteral(" "));
    txtURL->setText(s.strBrowserURL);
}
