// Modules mdlホスト名選択判定, mdlドメイン属性選択判定 and mdl国名選択判定, and the domain text copy.
#include "builder/address_parts.h"

#include "shell/common_state.h"
#include "shell/item_tables.h"
#include "shell/main_window.h"

namespace mdlホスト名選択判定 {

void ホスト名選択判定(frmフォルダビュア &w)
{
    // The message comes first, whatever the selector holds.
    w.setStatusLine(w.ホスト名選択->text() + QStringLiteral("が選択されました。"));
    const QString text = w.ホスト名選択->text();
    const HostItem *row = tables::findRow(tables::hosts, text);
    if (!row)
        return;
    if (row->kind == HostKind::IpAddress) {
        属性国名選択非表示(w);
        ホスト名クリア();
    } else {
        属性国名選択表示(w);
        state().strHostPart = text + QStringLiteral(".");
    }
}

void 属性国名選択表示(frmフォルダビュア &w)
{
    w.属性名選択->setVisible(true);
    w.国名選択->setVisible(true);
}

void 属性国名選択非表示(frmフォルダビュア &w)
{
    w.属性名選択->setVisible(false);
    w.国名選択->setVisible(false);
}

void ホスト名クリア()
{
    state().strHostPart.clear();
}

} // namespace mdlホスト名選択判定

namespace mdlドメイン属性選択判定 {

void ドメイン属性選択判定(frmフォルダビュア &w)
{
    const AttributeItem *row = tables::findRow(tables::attributes, w.属性名選択->text());
    if (!row)
        return;
    w.setStatusLine(row->status.toString());
    state().strAttrPart = row->part.toString();
    state().strAttrDesc = row->description.toString();
}

} // namespace mdlドメイン属性選択判定

namespace mdl国名選択判定 {

void 国名選択判定(frmフォルダビュア &w)
{
    const CountryItem *row = tables::findRow(tables::countries, w.国名選択->text());
    if (!row)
        return;
    w.setStatusLine(row->status.toString());
    state().strCountryPart = row->part.toString();
    state().strCountryName = row->name.toString();
}

} // namespace mdl国名選択判定
