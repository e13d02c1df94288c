// The sub-command settings window frmサブコマンド設定.
#include "windows/subcommand_window.h"

#include "shell/icons.h"
#include "shell/screen_keeper.h"
#include "shell/style.h"
#include "shell/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

frmサブコマンド設定::frmサブコマンド設定() : QWidget(nullptr, Qt::Window)
{
    registerResources();
    setObjectName(QStringLiteral("frmサブコマンド設定"));
    setWindowTitle(QStringLiteral("ロマリスサブコマンド設定"));
    setWindowIcon(programIcon(QStringLiteral("app")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(japaneseFont(9));
    // The client area with its background picture; a screen too small for it scrolls it.
    auto *client = new GradientBackground(this, QColor(255, 255, 255), QColor(240, 244, 255));
    client->setObjectName(QStringLiteral("クライアント領域"));
    client->setFixedSize(twips(5085), twips(2115));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingClient(client));

    sldタイムアウト設定 = new QSlider(Qt::Vertical, client);
    sldタイムアウト設定->setObjectName(QStringLiteral("sldタイムアウト設定"));
    sldタイムアウト設定->setGeometry(twips(240), twips(600), twips(630), twips(975));
    sldタイムアウト設定->setRange(1, 5);
    sldタイムアウト設定->setSingleStep(1);
    sldタイムアウト設定->setPageStep(1);
    sldタイムアウト設定->setTickPosition(QSlider::TicksRight);
    sldタイムアウト設定->setTickInterval(1);
    sldタイムアウト設定->setValue(1);

    cmd設定 = new QPushButton(QStringLiteral("設定"), client);
    cmd設定->setObjectName(QStringLiteral("cmd設定"));
    cmd設定->setGeometry(twips(2640), twips(1560), twips(975), twips(495));

    cmdキャンセル = new QPushButton(QStringLiteral("キャンセル"), client);
    cmdキャンセル->setObjectName(QStringLiteral("cmdキャンセル"));
    cmdキャンセル->setGeometry(twips(3840), twips(1560), twips(1095), twips(495));

    Label1 = new QLabel(QStringLiteral("タイムアウト時間設定"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(120), twips(120), twips(2415), twips(255));
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    Label1->setPalette(palette);

    Text1 = new QLineEdit(client);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(1200), twips(840), twips(615), twips(375));

    setTabOrder(sldタイムアウト設定, cmd設定);
    setTabOrder(cmd設定, cmdキャンセル);
    setTabOrder(cmdキャンセル, Text1);

    connect(cmd設定, &QPushButton::clicked, this, &frmサブコマンド設定::cmd設定_Click);
    connect(cmdキャンセル, &QPushButton::clicked, this, &frmサブコマンド設定::cmdキャンセル_Click);
    openWithinScreen(this, false);
}

frmサブコマンド設定::~frmサブコマンド設定() = default;

// Both buttons only close the window: nothing reads the slider or the text box.
void frmサブコマンド設定::cmd設定_Click()
{
    close();
}

void frmサブコマンド設定::cmdキャンセル_Click()
{
    close();
}

namespace subcommandSettings {

frmサブコマンド設定 &show()
{
    return showOnce<frmサブコマンド設定>([] { return new frmサブコマンド設定; });
}

frmサブコマンド設定 *windowOrNull()
{
    return openWindow<frmサブコマンド設定>();
}

} // namespace subcommandSettings
