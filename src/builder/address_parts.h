// Modules mdlホスト名選択判定, mdlドメイン属性選択判定 and mdl国名選択判定: the reactions to a
// choice in the host, attribute and country selectors, and the domain text copy.
#pragma once

class frmフォルダビュア;

namespace mdlホスト名選択判定 {
void ホスト名選択判定(frmフォルダビュア &w);
void 属性国名選択表示(frmフォルダビュア &w);
void 属性国名選択非表示(frmフォルダビュア &w);
void ホスト名クリア();
} // namespace mdlホスト名選択判定

namespace mdlドメイン属性選択判定 {
void ドメイン属性選択判定(frmフォルダビュア &w);
} // namespace mdlドメイン属性選択判定

namespace mdl国名選択判定 {
void 国名選択判定(frmフォルダビュア &w);
} // namespace mdl国名選択判定
