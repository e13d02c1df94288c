// The version information window バージョン情報.
#include "windows/version_window.h"

#include "components/ping/ping_control.h"
#include "platform/era_stamp.h"
#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/icons.h"
#include "shell/print_progress.h"
#include "shell/screen_keeper.h"
#include "shell/style.h"
#include "shell/widgets.h"
#include "windows/version_reports.h"
#include "windows/window_printing.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QPainter>

namespace {

// The white client area with the decorative picture at its top left.
class VersionBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QRadialGradient glow(QPointF(0, 0), twips(3000));
        glow.setColorAt(0, QColor(255, 224, 192));
        glow.setColorAt(1, QColor(255, 255, 255));
        painter.fillRect(QRect(0, 0, twips(3000), twips(3000)), glow);
    }
};

struct LabelRow {
    QLabel **label;
    const char16_t *name;
    int left, top, width, height; // twips
    const char16_t *caption;
    const char16_t *tooltip;
    QColor colour; // invalid: the default text colour
    qreal fontSize;
    bool bold;
    bool framed;
};

} // namespace

バージョン情報::バージョン情報()
    : intNotInstalled(state().versionWindow.intNotInstalled), strATLDosVersion(state().versionWindow.strATLDosVersion)
{
    registerResources();
    setObjectName(QStringLiteral("バージョン情報"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setWindowIcon(programIcon(QStringLiteral("app")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(japaneseFont(9));
    buildControls();
    buildMenu();
    openWithinScreen(this, false);
    try {
        pinPingコントロール = components::createObjectAs<PingControl>(QStringLiteral("PINGLib.Ping"));
    } catch (const std::exception &) {
        // Nothing uses this control: the window works without it.
    }
}

バージョン情報::~バージョン情報() = default;

void バージョン情報::buildControls()
{
    クライアント領域 = new VersionBackground(this);
    クライアント領域->setObjectName(QStringLiteral("クライアント領域"));
    クライアント領域->setFixedSize(twips(8130), twips(5880));
    setCentralWidget(scrollingClient(クライアント領域));

    const QColor blue(0, 0, 255);
    const LabelRow rows[] = {
        {&タイトル, u"タイトル", 120, 120, 7800, 450, u"タイトル", u"ソフト名", QColor(255, 128, 0), 18, true, false},
        {&バージョン番号, u"バージョン番号", 120, 600, 7800, 300, u"バージョン情報", u"バージョン情報", {}, 11, false, false},
        {&対応基本ソフトタイトル, u"対応基本ソフトタイトル", 120, 960, 7800, 300, u"対応基本ソフト：", u"対応ＯＳ", QColor(255, 0, 0), 10, false, false},
        {&OS, u"OS", 1320, 1560, 6690, 300, u"Ｗｉｎｄｏｗｓ９８／９８ＳＥ／ＭＥ＆ＩＥ４．０以降", u"ＯＳ名", blue, 10, false, false},
        {&著作権, u"著作権", 120, 1800, 7890, 600, u"著作権情報", u"著作権", QColor(192, 64, 0), 10, false, false},
        {&稼働情報, u"稼働情報", 120, 2880, 7800, 300, u"稼働情報：", nullptr, {}, 10, false, false},
        {&実行ファイルの場所, u"実行ファイルの場所", 120, 3240, 7800, 300, u"実行ファイルの場所", nullptr, {}, 10, false, false},
        {&パス, u"パス", 0, 3600, 8130, 375, u"パス", u"実行ファイルがある場所", {}, 10, false, true},
        {&DLL, u"DLL", 120, 4320, 7800, 300, u"コントロール", nullptr, {}, 10, false, false},
        {&ATLDosVER表示, u"ATLDosVER表示", 120, 4680, 7890, 300, u"", nullptr, blue, 10, false, false},
        {&ATLDos著作権情報, u"ATLDos著作権情報", 120, 5040, 7890, 300, u"", nullptr, blue, 10, false, false},
        {&lblPingocxバージョン情報, u"lblPingocxバージョン情報", 240, 5400, 7770, 300, u"Ｐｉｎｇｏｃｘバージョン表示", nullptr, blue, 10, false, false},
    };
    for (const LabelRow &row : rows) {
        auto *label = new QLabel(QString::fromUtf16(row.caption), クライアント領域);
        label->setObjectName(QString::fromUtf16(row.name));
        label->setGeometry(twips(row.left), twips(row.top), twips(row.width), twips(row.height));
        if (row.tooltip)
            label->setToolTip(QString::fromUtf16(row.tooltip));
        label->setFont(japaneseFont(row.fontSize, row.bold));
        if (row.colour.isValid()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, row.colour);
            label->setPalette(palette);
        }
        if (row.framed)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        const bool twoLines = row.height > 300 && !row.framed;
        label->setWordWrap(twoLines);
        label->setAlignment(Qt::AlignLeft | (twoLines ? Qt::AlignTop : Qt::AlignVCenter));
        *row.label = label;
    }

    線 = new QFrame(クライアント領域);
    線->setObjectName(QStringLiteral("線"));
    線->setFrameShape(QFrame::HLine);
    線->setFrameShadow(QFrame::Plain);
    線->setGeometry(twips(240), twips(2640) - 1, twips(8040) - twips(240), 2);
}

void バージョン情報::buildMenu()
{
    mnuショートカットメニュー = menuBar()->addMenu(QStringLiteral("コントロールメニュー"));
    mnuショートカットメニュー->setObjectName(QStringLiteral("mnuショートカットメニュー"));
    addMenuItems(mnuショートカットメニュー, {
        {&mnuネットワークテスター, u"mnuネットワークテスター", u"ネットワークテスターに切り替える"},
        {&mnuレジストリチェッカー, u"mnuレジストリチェッカー", u"レジストリチェッカーに切り替える"},
        {&mnuL1, u"mnuL1", nullptr},
        {&mnuクリップボードに出力, u"mnuクリップボードに出力", u"クリップボードに出力"},
        {&mnuハードコピー, u"mnuハードコピー", u"ハードコピー印刷"},
        {&mnuデータ印刷, u"mnuデータ印刷", u"バージョン情報活字印刷"},
        {&mnuL2, u"mnuL2", nullptr},
        {&mnuHCL終了, u"mnuHCL終了", u"終了"},
    });
    connect(mnuクリップボードに出力, &QAction::triggered, this, &バージョン情報::mnuクリップボードに出力_Click);
    connect(mnuハードコピー, &QAction::triggered, this, &バージョン情報::mnuハードコピー_Click);
    connect(mnuデータ印刷, &QAction::triggered, this, &バージョン情報::mnuデータ印刷_Click);
}

void バージョン情報::Form_Load()
{
    CommonState &s = state();
    try {
        共通変数宣言::改行設定();
        共通変数宣言::バージョン設定();
        バージョン番号->setText(s.strVersion);
        共通変数宣言::アプリケーション情報設定();
        著作権->setText(s.strCopyright);
        タイトル->setText(s.strTitle);
        パス->setText(s.strExePath);
        共通変数宣言::コマンド実行部品作成();
        ATLDosバージョン取得();
        ATLDosVER表示->setText(atlDosVersionLine(strATLDosVersion));
        ATLDos著作権情報->setText(s.objCmdExec->Copyright());
        lblPingocxバージョン情報->setText(s.strPingVer);
    } catch (...) {
        // The executor counts as absent for the rest of the run; the window opens as far
        // as it got, without a message.
        intNotInstalled = 1;
    }
}

void バージョン情報::ATLDosバージョン取得()
{
    if (intNotInstalled == 1) {
        strATLDosVersion = notInstalledText();
        return;
    }
    const std::shared_ptr<CmdExec> exec = state().objCmdExec;
    if (!exec)
        throw ComponentError(QStringLiteral("ATLDos.CmdExec"), QStringLiteral("作成されていません"));
    strATLDosVersion = exec->version();
}

void バージョン情報::refreshVersionForReport()
{
    try {
        ATLDosバージョン取得();
    } catch (...) {
        strATLDosVersion = notInstalledText();
    }
}

void バージョン情報::mnuクリップボードに出力_Click()
{
    refreshVersionForReport();
    platform().clearClipboard();
    const QDateTime now = japanTime(platform().currentDateTime());
    platform().setClipboardText(
        versionClipboardText(state().strVersion, strATLDosVersion, eraDateText(now), timeText(now), state().strCrLf));
}

void バージョン情報::mnuハードコピー_Click()
{
    印刷ダイアログ.Flags = PrintFlags::HidePrintToFile | PrintFlags::UseDevModeCopies | PrintFlags::NoSelection;
    // Cancel in the printer dialog does not end the operation: the question decides.
    platform().printDialog(this, platform().printer(), 印刷ダイアログ.Flags);
    if (!windowPrinting::printerReady(this))
        return;
    state().intAnswer = std::int16_t(platform().messageBox(this, QStringLiteral("バージョン情報ウインドウを印刷しますか？"),
                                                           QStringLiteral("印刷"), Buttons::OkCancel,
                                                           MessageIcon::Question));
    if (state().intAnswer != Answer::Ok)
        return;
    if (!windowPrinting::printImage(this, クライアント領域))
        return;
    printProgress::show(this);
}

void バージョン情報::mnuデータ印刷_Click()
{
    platform().printDialog(this, platform().printer(), 印刷ダイアログ.Flags);
    if (!windowPrinting::printerReady(this))
        return;
    state().intAnswer = std::int16_t(platform().messageBox(this, QStringLiteral("バージョン情報を活字で印刷しますか？"),
                                                           QStringLiteral("印刷"), Buttons::OkCancel,
                                                           MessageIcon::Question));
    if (state().intAnswer != Answer::Ok)
        return;

    const ApplicationInfo info = platform().applicationInfo();
    VersionPrintData data;
    data.title = info.title;
    data.strVersion = state().strVersion;
    data.copyright = info.copyright;
    data.directory = info.directory;
    data.baseName = info.baseName;
    refreshVersionForReport();
    data.atlDosVersion = strATLDosVersion;
    const QDateTime now = japanTime(platform().currentDateTime());
    data.dateText = eraDateText(now);
    data.timeText = timeText(now);

    if (!windowPrinting::printLines(this, versionPrintLines(data), 18))
        return;
    printProgress::show(this);
}
