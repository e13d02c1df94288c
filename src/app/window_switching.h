// Switching between the main, version and registry windows, and the three exit commands.
#pragma once

class frmフォルダビュア;
class バージョン情報;
class レジストリ;

namespace windowSwitching {

// The open version or registry window, or nullptr (a closed window is gone).
バージョン情報 *versionWindowOrNull();
レジストリ *registryWindowOrNull();

// Shows the window modeless and without an owner: an open one comes to the front, a
// missing one is created and runs its load sequence first.
バージョン情報 &showVersionWindow();
レジストリ &showRegistryWindow();

// The main window for a window that shows something in it: the open one, or, when the
// user has closed it, a new one that has run its load sequence (nullptr when the process
// is ending instead).
frmフォルダビュア *mainWindowToShowIn();

// What the main window's menu items mnuレジストリ, mnuバージョン情報 and mnu終了 do.
void mainToRegistry(frmフォルダビュア &main);
void mainToVersion(frmフォルダビュア &main);
void mainExit(frmフォルダビュア &main);

// The registry window's menu items that switch windows or end the program.
namespace registryWindow {
void mnuロマリス_Click();
void mnuバージョン情報_Click();
void mnu終了_Click();
} // namespace registryWindow

// The version window's menu items that switch windows or end the program.
namespace versionWindow {
void mnuネットワークテスター_Click();
void mnuレジストリチェッカー_Click();
void mnuHCL終了_Click();
} // namespace versionWindow

} // namespace windowSwitching
