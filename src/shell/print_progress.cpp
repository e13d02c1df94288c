// The print progress window 印刷中.
#include "shell/print_progress.h"

#include "platform/platform.h"
#include "shell/icons.h"
#include "shell/screen_keeper.h"
#include "shell/style.h"
#include "shell/widgets.h"

#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

印刷中::印刷中(QWidget *owner, int barIntervalMs, int displayMs) : QDialog(owner)
{
    registerResources();
    setObjectName(QStringLiteral("印刷中"));
    setWindowTitle(QStringLiteral("ロマリス印刷"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The client area with its background picture; a screen too small for it scrolls it.
    auto *client = new GradientBackground(this, QColor(255, 255, 255), QColor(220, 235, 250), QPointF(1, 0));
    client->setObjectName(QStringLiteral("クライアント領域"));
    client->setFixedSize(twips(6345), twips(1680));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingClient(client));

    shpシェープ = new QFrame(client);
    shpシェープ->setObjectName(QStringLiteral("shpシェープ"));
    shpシェープ->setGeometry(twips(1320), twips(120), twips(4935), twips(1215));
    shpシェープ->setStyleSheet(QStringLiteral("QFrame { background: #fff8e0; border: 1px solid #c0a060; border-radius: 10px; }"));

    印刷アイコン = new QLabel(client);
    印刷アイコン->setObjectName(QStringLiteral("印刷アイコン"));
    印刷アイコン->setGeometry(twips(240), twips(120), twips(960), twips(1215));
    印刷アイコン->setPixmap(programIcon(QStringLiteral("print")).pixmap(48, 48));
    印刷アイコン->setAlignment(Qt::AlignCenter);

    印刷ラベル = new QLabel(QStringLiteral("ドキュメントを印刷しています"), client);
    印刷ラベル->setObjectName(QStringLiteral("印刷ラベル"));
    印刷ラベル->move(twips(1920), twips(120));
    印刷ラベル->setFont(japaneseFont(12, true));
    印刷ラベル->adjustSize();

    ドキュメント名ラベル = new QLabel(QStringLiteral("ドキュメント名"), client);
    ドキュメント名ラベル->setObjectName(QStringLiteral("ドキュメント名ラベル"));
    ドキュメント名ラベル->move(twips(1920), twips(480));
    ドキュメント名ラベル->setFont(japaneseFont(9));
    ドキュメント名ラベル->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    ドキュメント名ラベル->adjustSize();

    ドキュメント名表示 = new QLabel(QStringLiteral("ドキュメント名表示欄"), client);
    ドキュメント名表示->setObjectName(QStringLiteral("ドキュメント名表示"));
    ドキュメント名表示->move(twips(1800), twips(960));
    ドキュメント名表示->setFont(japaneseFont(9, true));
    ドキュメント名表示->adjustSize();

    印刷時間表示 = new QProgressBar(client);
    印刷時間表示->setObjectName(QStringLiteral("印刷時間表示"));
    印刷時間表示->setGeometry(0, twips(1440), twips(6375), twips(255));
    印刷時間表示->setRange(0, 5);
    印刷時間表示->setValue(0);
    印刷時間表示->setTextVisible(false);
    印刷時間表示->setToolTip(QStringLiteral("印刷の進行状況を表しています"));

    // Load: the count starts at 0 and both timers run from the window's creation.
    intBarCount = 0;
    バー表示タイマー = new QTimer(this);
    バー表示タイマー->setObjectName(QStringLiteral("バー表示タイマー"));
    バー表示タイマー->setInterval(barIntervalMs);
    表示時間タイマー = new QTimer(this);
    表示時間タイマー->setObjectName(QStringLiteral("表示時間タイマー"));
    表示時間タイマー->setInterval(displayMs);
    表示時間タイマー->setSingleShot(true);
    QObject::connect(バー表示タイマー, &QTimer::timeout, this, &印刷中::バー表示タイマー_Timer);
    QObject::connect(表示時間タイマー, &QTimer::timeout, this, &印刷中::表示時間タイマー_Timer);
    QObject::connect(this, &QDialog::finished, this, &印刷中::Form_Unload);
    バー表示タイマー->start();
    表示時間タイマー->start();
    openWithinScreen(this, false);
}

void 印刷中::バー表示タイマー_Timer()
{
    // A tick that falls due once the bar is full leaves it full: the bar never leaves 0 to 5.
    if (intBarCount < 印刷時間表示->maximum())
        ++intBarCount;
    印刷時間表示->setValue(intBarCount);
}

void 印刷中::表示時間タイマー_Timer()
{
    close();
}

// However the window closes, neither timer ticks again.
void 印刷中::Form_Unload()
{
    バー表示タイマー->stop();
    表示時間タイマー->stop();
}

void 印刷中::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace printProgress {

void show(QWidget *owner)
{
    印刷中 window(owner);
    platform().showModal(window);
}

} // namespace printProgress
