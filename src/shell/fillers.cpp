// Module mdlイメージコンボ項目追加: the fillers of the main window's selectors.
#include "shell/fillers.h"

#include "shell/item_tables.h"
#include "shell/main_window.h"

namespace {

template <class Table>
void appendWithPictures(ImageCombo *selector, const Table &table)
{
    for (const auto &row : table)
        selector->addImageItem(row.text.toString(), row.picture);
}

template <class Table>
void appendTextOnly(ImageCombo *selector, const Table &table)
{
    for (const auto &row : table)
        selector->addImageItem(row.text.toString());
}

} // namespace

namespace mdlイメージコンボ項目追加 {

void コマンド項目追加(frmフォルダビュア &w)
{
    appendWithPictures(w.コマンド選択, tables::commands);
}

void ホスト名項目追加(frmフォルダビュア &w)
{
    appendWithPictures(w.ホスト名選択, tables::hosts);
}

void 属性名項目追加(frmフォルダビュア &w)
{
    appendTextOnly(w.属性名選択, tables::attributes);
}

void 国名項目追加(frmフォルダビュア &w)
{
    appendWithPictures(w.国名選択, tables::countries);
}

void 表示切り替え項目追加(frmフォルダビュア &w)
{
    ImageCombo *selector = w.imgcboブラウザ切り替え;
    appendWithPictures(selector, tables::views);
    selector->setCurrentIndex(0); // the selector reads "テキスト" from the start
}

void 定数1項目追加(frmフォルダビュア &w)
{
    appendWithPictures(w.imgcbo定数1, tables::constants1);
}

void 定数2項目追加(frmフォルダビュア &w)
{
    appendTextOnly(w.imgcbo定数2, tables::constants2);
}

} // namespace mdlイメージコンボ項目追加
