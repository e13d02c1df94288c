// Switching between the main, version and registry windows, and the three exit commands.
#include "app/window_switching.h"

#include "app/history_recording.h"
#include "app/main_window_events.h"
#include "platform/install_layout.h"
#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/main_window.h"
#include "shell/screen_keeper.h"
#include "viewer/text_files.h"
#include "windows/registry_window.h"
#include "windows/version_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>

namespace {

// What the closed main window's selectors, browser and conversions left in the shared
// record. A new main window shows none of it, so its command line starts from nothing.
void forgetClosedMainWindow()
{
    CommonState &s = state();
    for (QString *part : {&s.strCmdPrefix, &s.strConst1Label, &s.strConst2Label, &s.strHostPart, &s.strDomainPart,
                          &s.strAttrPart, &s.strCountryPart, &s.strCmdName, &s.strConst1Name, &s.strConst2Name,
                          &s.strAttrDesc, &s.strCountryName, &s.strBrowserURL})
        part->clear();
    s.objDocument.clear();
}

// The main window the user has not closed, or nullptr. A closed one stays hidden until its
// deletion runs; it counts as gone from the moment it closed.
frmフォルダビュア *openMainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = dynamic_cast<frmフォルダビュア *>(widget);
        if (window && !(window->isHidden() && window->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return window;
    }
    return nullptr;
}

// The main window for a back command: the open one, or, when the user has closed it,
// a new one that has run its load sequence (nullptr when the process is ending instead).
frmフォルダビュア *mainWindowForBack()
{
    if (frmフォルダビュア *window = openMainWindow())
        return window;
    forgetClosedMainWindow();
    auto *fresh = app::createMainWindow();
    if (!fresh->Form_Load()) {
        delete fresh;
        return nullptr;
    }
    fresh->show();
    return fresh;
}

// Ends the process once the history has written what it holds.
void endProgram()
{
    app::closeHistory();
    platform().endProcess(0);
}

void closeWindow(QWidget *window)
{
    if (window)
        window->close();
}

} // namespace

namespace windowSwitching {

frmフォルダビュア *mainWindowToShowIn()
{
    return mainWindowForBack();
}

バージョン情報 *versionWindowOrNull()
{
    return openWindow<バージョン情報>();
}

レジストリ *registryWindowOrNull()
{
    return openWindow<レジストリ>();
}

バージョン情報 &showVersionWindow()
{
    return showOnce<バージョン情報>([] {
        auto *window = new バージョン情報;
        QObject::connect(window->mnuネットワークテスター, &QAction::triggered, window, &versionWindow::mnuネットワークテスター_Click);
        QObject::connect(window->mnuレジストリチェッカー, &QAction::triggered, window, &versionWindow::mnuレジストリチェッカー_Click);
        QObject::connect(window->mnuHCL終了, &QAction::triggered, window, &versionWindow::mnuHCL終了_Click);
        window->Form_Load();
        return window;
    });
}

レジストリ &showRegistryWindow()
{
    return showOnce<レジストリ>([] {
        auto *window = new レジストリ;
        QObject::connect(window->mnuロマリス, &QAction::triggered, window, &registryWindow::mnuロマリス_Click);
        QObject::connect(window->mnuバージョン情報, &QAction::triggered, window, &registryWindow::mnuバージョン情報_Click);
        QObject::connect(window->mnu終了, &QAction::triggered, window, &registryWindow::mnu終了_Click);
        window->Form_Load();
        return window;
    });
}

void mainToRegistry(frmフォルダビュア &main)
{
    showRegistryWindow();
    main.mnuレジストリ->setVisible(false);
}

void mainToVersion(frmフォルダビュア &main)
{
    showVersionWindow();
    main.mnuバージョン情報->setVisible(false);
}

void mainExit(frmフォルダビュア &main)
{
    CommonState &s = state();
    s.intAnswer = std::int16_t(platform().messageBox(&main, QStringLiteral("結果を仮保存して終了しますか？"),
                                                     programTitle() + QStringLiteral("の保存"), Buttons::YesNoCancel,
                                                     MessageIcon::Question));
    if (s.intAnswer == Answer::Yes) {
        // Beside the program as ever; in the user's data folder where the program is
        // installed or its folder cannot be written.
        const QString folder = installLayout::resultFolder(s.strAppPath);
        if (folder != s.strAppPath)
            QDir().mkpath(folder);
        const QString path = folder + QDir::separator() + QStringLiteral("nt.txt");
        QString reason;
        if (!saveTextFile(path, main.rtf結果表示->text(), &reason)) {
            // Ending now would lose the results the user asked to keep: the program goes on.
            platform().messageBox(&main,
                                  QStringLiteral("結果を保存できなかったため、終了を取りやめました。\r\n\r\n保存先：")
                                      + QDir::toNativeSeparators(path) + QStringLiteral("\r\n理由：") + reason,
                                  programTitle() + QStringLiteral("の保存"), Buttons::Ok, MessageIcon::Exclamation);
            return;
        }
        endProgram();
        return;
    }
    if (s.intAnswer == Answer::No) {
        endProgram();
        return;
    }
    // Cancel, or the box closed without a choice: everything stays as it was.
}

namespace registryWindow {

void mnuロマリス_Click()
{
    if (frmフォルダビュア *main = mainWindowForBack())
        main->mnuレジストリ->setVisible(true);
    closeWindow(registryWindowOrNull());
}

void mnuバージョン情報_Click()
{
    showVersionWindow();
    closeWindow(registryWindowOrNull());
}

void mnu終了_Click()
{
    // The question offers a past log, but none is kept: both answers end at once and
    // nothing is written.
    const int answer = platform().messageBox(registryWindowOrNull(),
                                             QStringLiteral("ロマリスの結果ビュアの内容を過去ログに保存して終了しますか？"),
                                             QStringLiteral("ロマリスの終了"), Buttons::YesNoCancel,
                                             MessageIcon::Question);
    if (answer == Answer::Yes || answer == Answer::No)
        endProgram();
}

} // namespace registryWindow

namespace versionWindow {

void mnuネットワークテスター_Click()
{
    if (frmフォルダビュア *main = mainWindowForBack())
        main->mnuバージョン情報->setVisible(true);
    closeWindow(versionWindowOrNull());
}

void mnuレジストリチェッカー_Click()
{
    showRegistryWindow();
    closeWindow(versionWindowOrNull());
}

void mnuHCL終了_Click()
{
    endProgram();
}

} // namespace versionWindow

} // namespace windowSwitching
