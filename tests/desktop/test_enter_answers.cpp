// Every question box of the main window and the windows, answered with the keyboard in the
// real box on a real X display, once as on GNOME (XDG_CURRENT_DESKTOP=GNOME, whose button
// order puts キャンセル first) and once as elsewhere: Enter gives the first answer of the
// box's set and Escape the cancelling one, on every desktop.
#include "support/fixtures.h"
#include "windows/window_test_support.h"

#include "app/window_switching.h"
#include "platform/qt_platform.h"
#include "shell/common_state.h"
#include "shell/composition.h"
#include "viewer/result_operations.h"
#include "windows/registry_window.h"
#include "windows/version_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What the user saw and did in the one box of a case.
struct Seen {
    QString buttons;      // the buttons' texts in the order the box shows them, "|" between
    QString defaultText;  // the text of the button Enter would press
    bool answered = false;
};

// Presses the key in the next message box to open, at the widget that has the focus in
// it, as a user's keyboard does.
void pressInNextBox(Qt::Key key, Seen *seen)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, key, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        QList<QAbstractButton *> shown = box->buttons();
        std::sort(shown.begin(), shown.end(), [box](QAbstractButton *a, QAbstractButton *b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        QStringList texts;
        for (QAbstractButton *b : shown)
            texts << b->text().remove(QLatin1Char('&')); // GNOME's theme gives OK a mnemonic
        seen->buttons = texts.join(QLatin1Char('|'));
        for (QPushButton *b : box->findChildren<QPushButton *>())
            if (b->isDefault())
                seen->defaultText = b->text().remove(QLatin1Char('&'));
        seen->answered = true;
        QWidget *target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, key);
    });
    timer->start();
}

// While it lives, the process's effective capabilities lack the ones that pass over file
// permissions, so that root too finds a folder without write permission unwritable.
class NoPermissionOverride {
public:
    NoPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_active = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~NoPermissionOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace

class TestEnterAnswers : public QObject {
    Q_OBJECT

    AuxiliaryWindowFixture fixture;
    MainWindowFixture &f = fixture.f;
    QtPlatform real;

    // Opens the question box the case names, through the path a user takes to it.
    void ask(const QString &box)
    {
        frmフォルダビュア &w = *f.window;
        if (box == u"command confirmation") {
            askCommandConfirmation(w, QStringLiteral("ping 127.0.0.1"));
        } else if (box == u"main window exit") {
            w.mnu終了->trigger();
        } else if (box == u"save into a folder that takes no new file") {
            // A file that may be written, in a folder that takes no new file.
            const QString folder = QDir(state().strAppPath).filePath(QStringLiteral("読み取り専用"));
            QVERIFY(QDir().mkpath(folder));
            const QString file = QDir(folder).filePath(QStringLiteral("結果.txt"));
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            w.rtf結果表示->setText(QStringLiteral("結果"));
            f.fake->saveAnswers = {file};
            {
                NoPermissionOverride asUser;
                w.mnu結果強制保存->trigger();
            }
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (box == u"result print") {
            printResult(w);
        } else if (box == u"window image print") {
            printWindowImage(w);
        } else if (box == u"page to text") {
            convertPageToText(w);
        } else if (box == u"registry window print") {
            w.mnuレジストリ->trigger();
            windowSwitching::registryWindowOrNull()->mnuハードコピー->trigger();
        } else if (box == u"registry window exit") {
            w.mnuレジストリ->trigger();
            windowSwitching::registryWindowOrNull()->mnu終了->trigger();
        } else if (box == u"version window image print") {
            w.mnuバージョン情報->trigger();
            windowSwitching::versionWindowOrNull()->mnuハードコピー->trigger();
        } else if (box == u"version window text print") {
            w.mnuバージョン情報->trigger();
            windowSwitching::versionWindowOrNull()->mnuデータ印刷->trigger();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown box ") + box));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        qInfo("XDG_CURRENT_DESKTOP=%s", qgetenv("XDG_CURRENT_DESKTOP").constData());
    }
    void init()
    {
        fixture.setUp();
        f.fake->realBoxes = &real;
        QVERIFY(QTest::qWaitForWindowActive(f.window));
    }
    void cleanup() { fixture.tearDown(); }

    void keyAnswersTheBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("defaultText");

        const QString ok = QStringLiteral("OK");
        const QString yes = QStringLiteral("はい(Y)");
        const struct {
            const char *box;
            Buttons buttons;
        } boxes[] = {
            {"command confirmation", Buttons::OkCancel},
            {"main window exit", Buttons::YesNoCancel},
            {"save into a folder that takes no new file", Buttons::OkCancel},
            {"result print", Buttons::OkCancel},
            {"window image print", Buttons::OkCancel},
            {"page to text", Buttons::OkCancel},
            {"registry window print", Buttons::OkCancel},
            {"registry window exit", Buttons::YesNoCancel},
            {"version window image print", Buttons::OkCancel},
            {"version window text print", Buttons::OkCancel},
        };
        for (const auto &b : boxes) {
            const bool yesNo = b.buttons == Buttons::YesNoCancel;
            QTest::addRow("%s, Enter", b.box) << QString::fromUtf8(b.box) << int(Qt::Key_Return) << b.buttons
                                              << (yesNo ? Answer::Yes : Answer::Ok) << (yesNo ? yes : ok);
            QTest::addRow("%s, Escape", b.box) << QString::fromUtf8(b.box) << int(Qt::Key_Escape) << b.buttons
                                               << Answer::Cancel << (yesNo ? yes : ok);
        }
    }
    void keyAnswersTheBox()
    {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(Buttons, buttons);
        QFETCH(int, answer);
        QFETCH(QString, defaultText);

        Seen seen;
        pressInNextBox(Qt::Key(key), &seen);
        ask(box);
        QVERIFY2(seen.answered, "no question box came");
        qInfo("%s: buttons %s, default %s", qPrintable(box), qPrintable(seen.buttons), qPrintable(seen.defaultText));
        QCOMPARE(f.fake->questions.size(), 1);
        QCOMPARE(f.fake->questions.constFirst().buttons, buttons);
        QCOMPARE(seen.defaultText, defaultText);
        QCOMPARE(f.fake->realAnswers, QList<int>{answer});
        // The box keeps its own texts: the design's button texts, whatever the order.
        const QStringList expectedButtons = buttons == Buttons::YesNoCancel
                                                ? QStringList{QStringLiteral("はい(Y)"), QStringLiteral("いいえ(N)"), QStringLiteral("キャンセル")}
                                                : QStringList{QStringLiteral("OK"), QStringLiteral("キャンセル")};
        QStringList shownButtons = seen.buttons.split(QLatin1Char('|'));
        shownButtons.sort();
        QStringList sortedExpected = expectedButtons;
        sortedExpected.sort();
        QCOMPARE(shownButtons, sortedExpected);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnterAnswers test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_enter_answers.moc"
