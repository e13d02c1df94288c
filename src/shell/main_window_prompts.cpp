// The main window's focus prompts and highlight, and its two colour sets.
#include "shell/main_window.h"

#include "shell/style.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <array>

std::vector<frmフォルダビュア::PromptedSelector> frmフォルダビュア::promptedSelectors() const
{
    return {
        {コマンド選択, QStringLiteral("コマンドを選択してください")},
        {ホスト名選択, QStringLiteral("ホスト名を選択してください")},
        {ドメイン名選択, QStringLiteral("アドレスを入力してください")},
        {属性名選択, QStringLiteral("属性を選択してください")},
        {国名選択, QStringLiteral("国名を選択してください")},
        {imgcbo定数1, QStringLiteral("定数１の項目を選択してください")},
        {imgcbo定数2, QStringLiteral("定数２の項目を選択してください")},
        {imgcboブラウザ切り替え, QStringLiteral("表示を切り替えてください")},
    };
}

void frmフォルダビュア::connectPrompts()
{
    for (const PromptedSelector &entry : promptedSelectors()) {
        auto *watcher = new FocusWatcher(entry.selector);
        watcher->setObjectName(QStringLiteral("focusWatcher"));
        ImageCombo *selector = entry.selector;
        const QString prompt = entry.prompt;
        watcher->onFocusIn = [this, selector, prompt] {
            setStatusLine(prompt);
            setBackground(selector, colours::focusHighlight());
        };
        watcher->onFocusOut = [selector] { setBackground(selector, colours::infoBackground()); };
    }
    auto *viewerWatcher = new FocusWatcher(rtf結果表示);
    viewerWatcher->setObjectName(QStringLiteral("focusWatcher"));
    viewerWatcher->onFocusIn = [this] { setStatusLine(QStringLiteral("待機中です")); };
}

namespace {
// The eight controls that both colour sets recolour, in this order.
template <class Window>
std::array<QWidget *, 8> colourSetControls(Window *w)
{
    return {w->コマンド選択, w->ホスト名選択, w->ドメイン名選択, w->属性名選択,
            w->国名選択, w->txtURL, w->imgcboブラウザ切り替え, w->rtf結果表示};
}
} // namespace

void frmフォルダビュア::通常色設定()
{
    for (QWidget *w : colourSetControls(this))
        setBackground(w, colours::infoBackground());
}

void frmフォルダビュア::実行中色設定()
{
    for (QWidget *w : colourSetControls(this))
        setBackground(w, colours::threeDLight());
}
