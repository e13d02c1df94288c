// Start-up: the load sequence, the shared record's fixed fields, the single-instance guard's
// effect in the window, failed components and the handler of unhandled errors.
#include "app/application.h"
#include "app/main_window_events.h"
#include "components/component.h"
#include "components/ping/ping_control.h"
#include "fixtures.h"
#include "shell/common_state.h"
#include "shell/icons.h"

#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <QLineEdit>
#include <QTest>

namespace {
// Throws a std::runtime_error from inside event delivery when it receives QEvent::User; every
// other event goes to QObject.
class Thrower : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("ディスクが一杯です");
        return QObject::event(e);
    }
};
} // namespace

// There is no init: each test builds its own state, with f.setUp or its own FakePlatform, and
// cleanup tears down and clears registered factories, so a failing factory from one row never
// reaches the next test.
class TestStartup : public QObject {
    Q_OBJECT
    MainWindowFixture f;

private Q_SLOTS:
    void cleanup()
    {
        f.tearDown();
        components::resetFactories();
    }

    void loadSequenceFillsTheFixedFields()
    {
        f.setUp(false);
        const CommonState &s = state();
        QCOMPARE(s.strCrLf, QStringLiteral("\r\n"));
        // Each number gets a space before it when not negative and a minus when negative; " 2", "
        // 3" and " 11" join as "Ver." + " 2" + "." + " 3" + " 11".
        QCOMPARE(s.strMajor, QStringLiteral(" 2"));
        QCOMPARE(s.strMinor, QStringLiteral(" 3"));
        QCOMPARE(s.strRevision, QStringLiteral(" 11"));
        QCOMPARE(s.strVersion, QStringLiteral("Ver. 2. 3 11"));
        QCOMPARE(s.strTitle, QStringLiteral("ロマリス３．０"));
        QCOMPARE(s.strCopyright, f.fake->info.copyright);
        QCOMPARE(s.strAppPath, f.fake->info.directory);
        // The directory as reported, plus the separator, plus "romaris3".
        QCOMPARE(s.strExePath, f.fake->info.directory + QDir::separator() + QStringLiteral("romaris3"));
        QCOMPARE(s.strPingVer, f.window->pinPingコントロール2->Version());
        QVERIFY(s.objCmdExec);
        QVERIFY(s.strCmdPrefix.isEmpty() && s.strHostPart.isEmpty() && s.strDomainPart.isEmpty());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("ロマリス３．０－テキスト"));
        QCOMPARE(f.window->statusLine(), QStringLiteral("待機中です"));
        QCOMPARE(f.window->コマンド選択->text(), QString());
        QCOMPARE(f.window->txtURL->text(), QString());
        QCOMPARE(f.window->imgcboブラウザ切り替え->text(), QStringLiteral("テキスト"));
        QCOMPARE(f.window->imgcbo定数1->count(), 0);
        QCOMPARE(f.window->imgcbo定数2->count(), 0);
        QCOMPARE(f.window->ドメイン名選択->count(), 0);
        // No end of the process was requested during a normal start.
        QCOMPARE(f.fake->endStatuses, QList<int>());
    }

    void selectorsAreFilledInOrder_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<int>>("pictures");
        QTest::newRow("command") << QStringLiteral("コマンド選択")
                                 << QStringList{"ping", "VB Webbrowser ExecWB Help", "MS CONFIG"} << QList<int>{1, 2, 3};
        QTest::newRow("host") << QStringLiteral("ホスト名選択")
                              << QStringList{"(IPアドレス)", "www", "www1", "www2", "www3", "ftp"}
                              << QList<int>{1, 2, 2, 2, 2, 3};
        QTest::newRow("attribute") << QStringLiteral("属性名選択")
                                   << QStringList{"（属性なし）", "com", "net", "org", "co", "ne", "or", "gr", "ad",
                                                  "go", "ac", "ed"}
                                   << QList<int>(12, 0);
        QTest::newRow("country") << QStringLiteral("国名選択") << QStringList{"(空欄）", "jp", "tw", "kr", "to"}
                                 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("view") << QStringLiteral("imgcboブラウザ切り替え")
                              << QStringList{"テキスト", "簡易ブラウザ", "ＪＰＮＩＣ　Ｗｈｏｉｓ", "クイックランチ設定",
                                             "送る項目設定", "お気に入り項目設定", "スタートアップ設定",
                                             "Ｗｉｎｄｏｗｓテンポラリ", "インターネットテンポラリ", "履歴記録",
                                             "システムフォルダ"}
                              << QList<int>{1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    }

    void selectorsAreFilledInOrder()
    {
        QFETCH(QString, selector);
        QFETCH(QStringList, items);
        QFETCH(QList<int>, pictures);
        f.setUp(false);
        auto *combo = f.window->findChild<ImageCombo *>(selector);
        QVERIFY(combo);
        QStringList texts;
        QList<int> numbers;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            numbers << combo->pictureOf(i);
            // An item has an icon exactly when its picture number is not 0.
            QCOMPARE(combo->itemIcon(i).isNull(), combo->pictureOf(i) == 0);
        }
        QCOMPARE(texts, items);
        QCOMPARE(numbers, pictures);
    }

    void imageListsHaveTheirCounts()
    {
        f.setUp(false);
        frmフォルダビュア &w = *f.window;
        // The counts match the highest picture numbers used above: 3 commands, 3 hosts, 5
        // countries, 4 views.
        QCOMPARE(w.ilsコマンドアイコン.count(), 3);
        QCOMPARE(w.ilsホスト名アイコン.count(), 3);
        QCOMPARE(w.ils国名アイコン.count(), 5);
        QCOMPARE(w.ils表示切り替え用.count(), 4);
        QCOMPARE(w.ils定数1.count(), 4);
        for (const ImageList *list : {&w.ilsコマンドアイコン, &w.ilsホスト名アイコン, &w.ils国名アイコン,
                                      &w.ils表示切り替え用, &w.ils定数1})
            for (int i = 1; i <= list->count(); ++i)
                QVERIFY2(!list->picture(i).pixmap(16, 16).isNull(), qPrintable(list->name()));
    }

    // The pictures come from the files drawn at build time: every size the windows ask for,
    // sharp on a doubled screen, greyed when disabled; a name without files draws nothing.
    void picturesAreDrawnAtEverySize()
    {
        f.setUp(false);
        frmフォルダビュア &w = *f.window;
        std::vector<QIcon> pictures = {programIcon(QStringLiteral("app")), programIcon(QStringLiteral("print")),
                                       programIcon(QStringLiteral("registry"))};
        for (const ImageList *list : {&w.ilsコマンドアイコン, &w.ilsホスト名アイコン, &w.ils国名アイコン,
                                      &w.ils表示切り替え用, &w.ils定数1})
            for (int i = 1; i <= list->count(); ++i)
                pictures.push_back(list->picture(i));
        const auto drawn = [](const QPixmap &pixmap) {
            const QImage image = pixmap.toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0)
                        return true;
            return false;
        };
        for (const QIcon &picture : pictures) {
            for (const int side : {16, 20, 32, 48, 200}) {
                const QPixmap pixmap = picture.pixmap(side, side);
                // Each side is capped at 128: a request for 200 gives 128 by 128, one for 48 gives
                // 48 by 48.
                QCOMPARE(pixmap.size(), QSize(std::min(side, 128), std::min(side, 128)));
                QVERIFY(drawn(pixmap));
            }
            // 16 logical pixels at a ratio of 2.0 give a 32 by 32 pixmap carrying that ratio.
            const QPixmap doubled = picture.pixmap(QSize(16, 16), 2.0);
            QCOMPARE(doubled.size(), QSize(32, 32));
            QCOMPARE(doubled.devicePixelRatio(), 2.0);
            // The disabled form must differ from the normal one at the same size.
            QVERIFY(picture.pixmap(24, 24, QIcon::Disabled).toImage() != picture.pixmap(24, 24).toImage());
        }
        // A name with no picture files gives a null pixmap rather than an empty image.
        QVERIFY(programIcon(QStringLiteral("no_such_picture")).pixmap(16, 16).isNull());
    }

    // The application's style hands out its standard pictures unread, and draws them as the
    // platform's style does.
    void standardPicturesAreTheStylesOwn()
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        // Both the application and the reference use Fusion, so any pixel difference comes from
        // useDeferredStandardIcons.
        app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(plain);
        useDeferredStandardIcons(*app);
        for (const QStyle::StandardPixmap which :
             {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxQuestion, QStyle::SP_ToolBarHorizontalExtensionButton}) {
            const QIcon deferred = app->style()->standardIcon(which);
            QVERIFY(!deferred.isNull());
            // The two pictures are compared pixel for pixel at 32 by 32.
            QCOMPARE(deferred.pixmap(32, 32).toImage(), plain->standardIcon(which).pixmap(32, 32).toImage());
        }
    }

    void versionText_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 2 3") << 1 << 2 << 3 << QStringLiteral("Ver. 1. 2 3");
        QTest::newRow("2 0 0") << 2 << 0 << 0 << QStringLiteral("Ver. 2. 0 0");
        QTest::newRow("2 3 11") << 2 << 3 << 11 << QStringLiteral("Ver. 2. 3 11");
        // Negative parts replace the space: "Ver." + "-1" + "." + " 2" + "-30" gives "Ver.-1.
        // 2-30".
        QTest::newRow("negative") << -1 << 2 << -30 << QStringLiteral("Ver.-1. 2-30");
    }

    void versionText()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, expected);
        FakePlatform fake;
        fake.info.major = qint16(major);
        fake.info.minor = qint16(minor);
        fake.info.revision = qint16(revision);
        setPlatform(&fake);
        // The shared record is cleared first, so strVersion can only come from バージョン設定.
        state() = {};
        共通変数宣言::バージョン設定();
        QCOMPARE(state().strVersion, expected);
        // The free function gives the same text as the record.
        QCOMPARE(::versionText(major, minor, revision), expected);
    }

    void exePathUsesTheDirectoryAsReported_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("expected");
        const QString sep = QDir::separator();
        QTest::newRow("ordinary") << QStringLiteral("/opt/romaris") << QStringLiteral("/opt/romaris") + sep + "romaris3";
        // The directory is used as reported, so "/" plus the separator and name gives a doubled
        // separator.
        QTest::newRow("root directory") << QStringLiteral("/") << QStringLiteral("/") + sep + "romaris3";
    }

    void exePathUsesTheDirectoryAsReported()
    {
        QFETCH(QString, directory);
        QFETCH(QString, expected);
        FakePlatform fake;
        fake.info.directory = directory;
        setPlatform(&fake);
        state() = {};
        共通変数宣言::アプリケーション情報設定();
        QCOMPARE(state().strExePath, expected);
        QCOMPARE(state().strAppPath, directory);
    }

    // A second instance ends at once with status 0 and does nothing else.
    void secondInstanceEndsBeforeAnythingElse()
    {
        // The record is cleared so the checks below show that nothing was filled in.
        state() = {};
        FakePlatform fake;
        fake.anotherInstance = true;
        setPlatform(&fake);
        frmフォルダビュア window;
        // Form_Load returns false and records end status 0 before any selector, title or command
        // executor is set up, and without asking anything.
        QVERIFY(!window.Form_Load());
        QCOMPARE(fake.endStatuses, QList<int>{0});
        QCOMPARE(window.コマンド選択->count(), 0);
        QVERIFY(state().strTitle.isEmpty());
        QVERIFY(!state().objCmdExec);
        QVERIFY(fake.questions.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("－"));
    }

    void failedComponentAbortsTheStart_data()
    {
        QTest::addColumn<QString>("progId");
        QTest::newRow("command executor") << QStringLiteral("ATLDos.CmdExec");
        QTest::newRow("ping control") << QStringLiteral("PINGLib.Ping");
    }

    void failedComponentAbortsTheStart()
    {
        QFETCH(QString, progId);
        state() = {};
        FakePlatform fake;
        setPlatform(&fake);
        // The factory for this progId returns an empty pointer.
        components::registerFactory(progId, [] { return std::shared_ptr<Component>(); });
        bool failed = false;
        try {
            // The ComponentError may come from construction or from Form_Load; either way the
            // unique_ptr deletes the window as the exception unwinds.
            const std::unique_ptr<frmフォルダビュア> window(app::createMainWindow());
            window->Form_Load();
        } catch (const ComponentError &error) {
            failed = true;
            QCOMPARE(error.progId, progId);
        }
        QVERIFY(failed);
        // No main window may be left behind after the failed start.
        QVERIFY(mainWindows().isEmpty());
    }

    // The platform's own dialogs and buttons speak Japanese.
    void qtsOwnTextsAreJapanese()
    {
        installQtTranslation(*QCoreApplication::instance());
        // Qt's own "Cancel" text is looked up in its QPlatformTheme context after the translation
        // is installed.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    }

    // An error that nothing handles reaches the application's handler: a Japanese error
    // report, then the end of the process with a non-zero status.
    void unhandledErrorIsReportedAndEndsTheProcess()
    {
        FakePlatform fake;
        setPlatform(&fake);
        Thrower thrower;
        QEvent event(QEvent::User);
        // The exception leaves Thrower::event inside sendEvent and reaches the application's
        // handler.
        QCoreApplication::sendEvent(&thrower, &event);
        // Exactly one critical report containing the error text, then end status 1 recorded by the
        // fake.
        QCOMPARE(fake.questions.size(), 1);
        QVERIFY(fake.questions[0].text.contains(QStringLiteral("ディスクが一杯です")));
        QVERIFY(fake.questions[0].text.startsWith(QStringLiteral("ロマリス３．０で処理できないエラー")));
        QCOMPARE(fake.questions[0].icon, MessageIcon::Critical);
        QCOMPARE(fake.endStatuses, QList<int>{1});
    }
};

int main(int argc, char **argv)
{
    // The tests run under RomarisApplication, whose handler
    // unhandledErrorIsReportedAndEndsTheProcess relies on, rather than a plain QApplication.
    RomarisApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
