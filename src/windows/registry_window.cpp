// The registry maintenance window レジストリ.
#include "windows/registry_window.h"

#include "components/cmd_exec.h"
#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/icons.h"
#include "shell/print_progress.h"
#include "shell/screen_keeper.h"
#include "shell/style.h"
#include "shell/widgets.h"
#include "windows/window_printing.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

// A ComponentError gives its own reason, and a CmdExecError gives its what() decoded as UTF-8. Any
// other exception's text is wrapped in a sentence saying it came from the executor.
QString errorText(const std::exception &error)
{
    if (auto *component = dynamic_cast<const ComponentError *>(&error))
        return component->reason;
    // The executor's own errors are Japanese; anything else is said to come from it.
    const QString what = QString::fromUtf8(error.what());
    if (dynamic_cast<const CmdExecError *>(&error))
        return what;
    return QStringLiteral("コマンド実行部品でエラーが起きました（%1）。").arg(what);
}

} // namespace

レジストリ::レジストリ()
{
    registerResources();
    setObjectName(QStringLiteral("レジストリ"));
    setWindowTitle(QStringLiteral("レジストリメンテナンス"));
    setWindowIcon(programIcon(QStringLiteral("registry")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(japaneseFont(9));
    buildControls();
    buildMenu();
    openWithinScreen(this, false);
}

レジストリ::~レジストリ() = default;

void レジストリ::buildControls()
{
    // The client area has a fixed size in twips and is placed in a scrolling container, so a
    // smaller window scrolls instead of squeezing the controls.
    クライアント領域 = new GradientBackground(this, QColor(255, 255, 255), QColor(224, 255, 224), QPointF(1, 1));
    クライアント領域->setObjectName(QStringLiteral("クライアント領域"));
    クライアント領域->setFixedSize(twips(6210), twips(1785));
    setCentralWidget(scrollingClient(クライアント領域));

    ベース = new QLabel(クライアント領域);
    ベース->setObjectName(QStringLiteral("ベース"));
    ベース->setGeometry(twips(120), twips(240), twips(6015), twips(1455));
    ベース->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(ベース, QColor(192, 255, 192));

    アイコン = new QLabel(クライアント領域);
    アイコン->setObjectName(QStringLiteral("アイコン"));
    アイコン->setGeometry(twips(240), twips(360), twips(480), twips(480));
    アイコン->setPixmap(programIcon(QStringLiteral("registry")).pixmap(32, 32));
    アイコン->setAlignment(Qt::AlignCenter);

    タイトルラベル = new QLabel(QStringLiteral("レジストリメンテナンス"), クライアント領域);
    タイトルラベル->setObjectName(QStringLiteral("タイトルラベル"));
    タイトルラベル->move(twips(960), twips(480));
    タイトルラベル->setFont(japaneseFont(12, true));
    QPalette palette = タイトルラベル->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    タイトルラベル->setPalette(palette);
    // The label is sized after its font and text are set, so the bold, larger title fits.
    タイトルラベル->adjustSize();

    チェックボタン = new QPushButton(QStringLiteral("チェック"), クライアント領域);
    チェックボタン->setObjectName(QStringLiteral("チェックボタン"));
    チェックボタン->setGeometry(twips(960), twips(960), twips(1575), twips(375));
    チェックボタン->setToolTip(QStringLiteral("レジストリのエラーチェック"));
    チェックボタン->setAutoDefault(false);

    再構築ボタン = new QPushButton(QStringLiteral("再構築"), クライアント領域);
    再構築ボタン->setObjectName(QStringLiteral("再構築ボタン"));
    再構築ボタン->setGeometry(twips(3840), twips(960), twips(1695), twips(375));
    再構築ボタン->setToolTip(QStringLiteral("レジストリの再構築"));
    再構築ボタン->setAutoDefault(false);

    状態ラベル = new QLabel(クライアント領域);
    状態ラベル->setObjectName(QStringLiteral("状態ラベル"));
    状態ラベル->setGeometry(twips(960), twips(1380), twips(4575), twips(270));

    setTabOrder(チェックボタン, 再構築ボタン);
    connect(チェックボタン, &QPushButton::clicked, this, &レジストリ::チェックボタン_Click);
    connect(再構築ボタン, &QPushButton::clicked, this, &レジストリ::再構築ボタン_Click);
}

void レジストリ::buildMenu()
{
    mnuポップアップメニュー = menuBar()->addMenu(QStringLiteral("コントロールメニュー"));
    mnuポップアップメニュー->setObjectName(QStringLiteral("mnuポップアップメニュー"));
    addMenuItems(mnuポップアップメニュー, {
        {&mnuロマリス, u"mnuロマリス", u"ロマリスに切り替える(&N)"},
        {&mnuバージョン情報, u"mnuバージョン情報", u"バージョン情報に切り替える(&A)"},
        {&mnuL1, u"mnuL1", nullptr},
        {&mnuハードコピー, u"mnuハードコピー", u"ハードコピー(&H)"},
        {&mnu終了, u"mnu終了", u"終了(&X)"},
    });
    connect(mnuハードコピー, &QAction::triggered, this, &レジストリ::mnuハードコピー_Click);
}

// A failure to create the executor only warns here; the buttons stay enabled, and runCommand
// reports the missing executor if one is clicked.
void レジストリ::Form_Load()
{
    try {
        共通変数宣言::コマンド実行部品作成();
    } catch (const std::exception &error) {
        platform().messageBox(this,
                              QStringLiteral("コマンド実行部品（ＡＴＬＤｏｓ．ＤＬＬ）を作成できませんでした。\r\n")
                                  + QStringLiteral("チェックと再構築は実行できないことがあります。\r\n\r\n詳細：")
                                  + errorText(error),
                              QStringLiteral("レジストリメンテナンス"), Buttons::Ok, MessageIcon::Exclamation);
    }
}

void レジストリ::setButtonsEnabled(bool enabled)
{
    チェックボタン->setEnabled(enabled);
    再構築ボタン->setEnabled(enabled);
}

// The buttons are disabled for the whole run. fail and the completion callback reach the window
// through a QPointer, so a callback after the window has closed changes nothing. afterSuccess,
// when given, takes the place of re-enabling the buttons.
void レジストリ::runCommand(const QString &commandLine, const QString &runningText, const QString &doneText,
                            const QString &failureText, std::function<void()> afterSuccess)
{
    setButtonsEnabled(false);
    QPointer<レジストリ> window(this);
    const auto fail = [window, failureText](const QString &shown, const QString &detail) {
        if (!window)
            return;
        window->状態ラベル->setText(shown);
        // Enabled again whatever happened: a failed run leaves no dead buttons behind.
        window->setButtonsEnabled(true);
        platform().messageBox(window, failureText + QStringLiteral("\r\n\r\n詳細：") + detail,
                              QStringLiteral("レジストリメンテナンス"), Buttons::Ok, MessageIcon::Exclamation);
    };
    // A missing executor is thrown as a ComponentError, so it reaches the same catch and message
    // as a failed Start.
    std::shared_ptr<CmdExec> exec;
    try {
        exec = state().objCmdExec;
        if (!exec)
            throw ComponentError(QStringLiteral("ATLDos.CmdExec"), QStringLiteral("コマンド実行部品が作成されていません"));
        exec->Start();
    } catch (const std::exception &error) {
        fail(QStringLiteral("実行できませんでした。"), errorText(error));
        return;
    } catch (...) {
        fail(QStringLiteral("実行できませんでした。"), QStringLiteral("コマンド実行部品で不明なエラーが起きました。"));
        return;
    }
    状態ラベル->setText(runningText);
    // The callback holds its own copy of the executor's shared pointer, which keeps the executor
    // alive until the callback has run.
    exec->sendcommandAsync(commandLine, [window, exec, fail, doneText, afterSuccess](const CommandRun &run) {
        // The output is not looked at: the command shows its own results.
        if (run.outcome == CommandRun::Outcome::TimedOut) {
            try {
                // After a timeout, an error from End is ignored; the timeout is what gets
                // reported.
                exec->End();
            } catch (...) {
            }
            fail(QStringLiteral("時間内に終わらなかったため打ち切りました。"), run.failure);
            return;
        }
        if (run.outcome == CommandRun::Outcome::Failed) {
            fail(QStringLiteral("実行できませんでした。"), run.failure);
            return;
        }
        try {
            // End's error is reported as a failure of the run itself.
            exec->End();
        } catch (const std::exception &error) {
            fail(QStringLiteral("実行できませんでした。"), errorText(error));
            return;
        }
        // With the window gone, nothing is shown and afterSuccess is not run.
        if (!window)
            return;
        window->状態ラベル->setText(doneText);
        // A rebuild ends the program: its buttons never come back.
        if (afterSuccess)
            afterSuccess();
        else
            window->setButtonsEnabled(true);
    });
}

void レジストリ::チェックボタン_Click()
{
    // With no afterSuccess, the buttons are enabled again when the check ends.
    runCommand(QStringLiteral(" scanreg"), QStringLiteral("レジストリをチェックしています…"),
               QStringLiteral("チェックが終わりました。"), QStringLiteral("レジストリのチェックを実行できませんでした。"), {});
}

void レジストリ::再構築ボタン_Click()
{
    // On success the process ends with code 0, so the disabled buttons are never enabled again.
    runCommand(QStringLiteral(" scanreg /fix"), QStringLiteral("レジストリを再構築しています…"),
               QStringLiteral("再構築が終わりました。"),
               QStringLiteral("レジストリの再構築を実行できませんでした。プログラムは終了しません。"),
               [] { platform().endProcess(0); });
}

// The dialog's result is not checked; printerReady decides whether to go on. After a confirmation,
// the client area is printed as an image, and the progress display appears only when printImage
// succeeds.
void レジストリ::mnuハードコピー_Click()
{
    // The printer dialog with its initial settings; Cancel there does not end the operation.
    platform().printDialog(this, platform().printer(), ダイアログ.Flags);
    if (!windowPrinting::printerReady(this))
        return;
    const int answer = platform().messageBox(this, QStringLiteral("レジストリー適正化ウインドウを印刷しますか？"),
                                             QStringLiteral("印刷"), Buttons::OkCancel, MessageIcon::Question);
    if (answer != Answer::Ok)
        return;
    if (!windowPrinting::printImage(this, クライアント領域))
        return;
    printProgress::show(this);
}
