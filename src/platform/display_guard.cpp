// The start of the windowing system, told in Japanese where it cannot be done.
#include "platform/display_guard.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler g_previous = nullptr;
QList<HeldMessage> g_held;

bool isSet(const char *name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt cannot go on without a platform; the process ends here, as Qt would, but with
        // the reason and the remedy.
        const QByteArray line = displayProblemText().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
        std::fflush(stderr);
        ::_exit(1);
    }
    // Held back until the platform is known to work: where it does not, the plugins' own
    // messages ("Failed to create wl_display") would only precede the one line.
    g_held.append({type, QByteArray(context.category ? context.category : "default"), text});
}

} // namespace

QString displayProblemText()
{
    const QString program = QStringLiteral("ロマリス３．０：");
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool wayland = isSet("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"
                         || platform.startsWith(u"wayland");
    if (!isSet("DISPLAY") && !wayland)
        return program + QStringLiteral("表示する画面がないため起動できません（DISPLAY も WAYLAND_DISPLAY もありません）。"
                                        "デスクトップのセッションの中で起動するか、xvfb-run -a romaris3 で仮想の画面に表示してください。");
    if (wayland && !isSet("DISPLAY"))
        return program + QStringLiteral("Wayland の画面を使えず、X の画面（DISPLAY）もないため起動できません。"
                                        "Wayland 用の Qt の部品を入れる（sudo apt install qt6-wayland）か、X のセッションで起動してください。");
    if (wayland)
        return program + QStringLiteral("Wayland の画面も X の画面（DISPLAY=%1）も使えないため起動できません。"
                                        "Wayland 用の Qt の部品を入れる（sudo apt install qt6-wayland）か、X サーバーが動いているか確かめてください。")
                             .arg(qEnvironmentVariable("DISPLAY"));
    return program + QStringLiteral("X の画面（DISPLAY=%1）に表示できないため起動できません。"
                                    "X サーバーが動いているか、この利用者に表示が許されているか確かめてください。")
                         .arg(qEnvironmentVariable("DISPLAY"));
}

DisplayGuard::DisplayGuard()
{
    g_held.clear();
    g_previous = qInstallMessageHandler(guardHandler);
}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(g_previous);
    const QList<HeldMessage> held = std::exchange(g_held, {});
    for (const HeldMessage &m : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}
