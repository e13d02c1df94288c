// Window tests of the address parts, the command line, the command panel, the ExecWB snippet and the launcher.
#include "shell/common_state.h"
#include "shell/composition.h"
#include "support/fixtures.h"
#include "viewer/browser_control.h"
#include "shell/style.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test case for one window, held by fixture and reached through w(). Every test drives widgets
// the way a user would, with chooseItem, key clicks, focus changes and button clicks. It then
// reads the command line txtURL, the status line, state() and the fake platform's records. The
// fixture is rebuilt around every test, so nothing chosen in one test carries into the next.
class TestBuilder : public QObject {
    Q_OBJECT

    MainWindowFixture fixture;
    // Returns whatever fixture.window holds. launcherStartsAndCloses sets that to nullptr after
    // the window is destroyed, so w() yields null from that point in that test.
    frmフォルダビュア *w() const { return fixture.window; }

    // Returns the first ImageCombo child whose objectName equals name, or nullptr if there is
    // none. The attribute and country rows pass the selector's object name as data, so one table
    // can drive either selector.
    ImageCombo *selectorNamed(const QString &name) const { return w()->findChild<ImageCombo *>(name); }

    // Types into the domain selector as a user does: focus, then one key press and release per character.
    void typeDomain(const QString &text)
    {
        focusWidget(w()->ドメイン名選択);
        typeText(w()->ドメイン名選択, text);
    }
    // Puts text into the domain selector without a key (as a mouse paste does).
    void pasteDomain(const QString &text) { w()->ドメイン名選択->lineEdit()->setText(text); }
    // One press and release on the domain selector. The tests use the release to pull pasted text
    // into the line, so the key itself does not matter.
    void pressKey(Qt::Key key) { QTest::keyClick(w()->ドメイン名選択, key); }

    // The result viewer's text as lines (split at CR LF).
    QStringList viewerLines() const { return w()->rtf結果表示->text().split(u"\r\n"_s); }

    // The visibility check makes each start test also confirm that the panel for the chosen
    // command shows this button.
    void clickStart(QPushButton *button)
    {
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The ping command with an address built from the four selectors.
    void buildPingAddress(const QString &host, const QString &domain, const QString &attr, const QString &country)
    {
        chooseItem(w()->コマンド選択, u"ping"_s);
        chooseItem(w()->ホスト名選択, host);
        typeDomain(domain);
        chooseItem(w()->属性名選択, attr);
        chooseItem(w()->国名選択, country);
    }

private slots:
    // Qt Test runs init before every test function and before every data row, and runs cleanup
    // after each. So each row starts with a new window, state and fake.
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    // --- address parts and composition ---

    void composesThePartsInOrder()
    {
        chooseItem(w()->コマンド選択, u"ping"_s);
        QCOMPARE(w()->txtURL->text(), u"ping "_s);
        chooseItem(w()->ホスト名選択, u"ftp"_s);
        QCOMPARE(w()->txtURL->text(), u"ping ftp."_s);
        QCOMPARE(w()->statusLine(), u"ftpが選択されました。"_s);
        typeDomain(u"example"_s);
        QCOMPARE(w()->txtURL->text(), u"ping ftp.example"_s);
        chooseItem(w()->属性名選択, u"co"_s);
        QCOMPARE(w()->txtURL->text(), u"ping ftp.example.co"_s);
        chooseItem(w()->国名選択, u"jp"_s);
        QCOMPARE(w()->txtURL->text(), u"ping ftp.example.co.jp"_s);

        // Host parts keep a trailing dot and attribute and country parts a leading dot, while the
        // domain stays bare. The line is therefore prefix + host + domain + attribute + country.
        // currentTestAddress is the same line without the command prefix.
        const CommonState &s = state();
        QCOMPARE(s.strCmdPrefix, u"ping "_s);
        QCOMPARE(s.strHostPart, u"ftp."_s);
        QCOMPARE(s.strDomainPart, u"example"_s);
        QCOMPARE(s.strAttrPart, u".co"_s);
        QCOMPARE(s.strCountryPart, u".jp"_s);
        QCOMPARE(s.strAttrDesc, u"営利団体（企業など）"_s);
        QCOMPARE(s.strCountryName, u"日本"_s);
        QCOMPARE(currentTestAddress(), u"ftp.example.co.jp"_s);
    }

    void composesAnIpAddress()
    {
        // The (IPアドレス) host stores an empty host part and hides both selectors. Whatever is typed
        // in the domain selector then becomes the whole address.
        chooseItem(w()->コマンド選択, u"ping"_s);
        chooseItem(w()->ホスト名選択, u"(IPアドレス)"_s);
        QCOMPARE(w()->statusLine(), u"(IPアドレス)が選択されました。"_s);
        QVERIFY(w()->属性名選択->isHidden());
        QVERIFY(w()->国名選択->isHidden());
        typeDomain(u"192.168.0.1"_s);
        QCOMPARE(w()->txtURL->text(), u"ping 192.168.0.1"_s);
        QCOMPARE(state().strHostPart, QString());
        QCOMPARE(currentTestAddress(), u"192.168.0.1"_s);
    }

    // Named hosts give their label plus a dot and show the attribute and country pair. For
    // example, www1 gives part "www1." and line "ping www1.". The (IPアドレス) row gives an empty part
    // and hides the pair.
    void hostChoice_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("attrCountryShown");
        QTest::newRow("(IPアドレス)") << u"(IPアドレス)"_s << QString() << false;
        for (const char16_t *label : {u"www", u"www1", u"www2", u"www3", u"ftp"}) {
            const QString text = QString::fromUtf16(label);
            QTest::newRow(qPrintable(text)) << text << text + u"."_s << true;
        }
    }
    void hostChoice()
    {
        QFETCH(QString, item);
        QFETCH(QString, part);
        QFETCH(bool, attrCountryShown);
        chooseItem(w()->コマンド選択, u"ping"_s);
        // A stale part is planted so that each row proves the choice overwrites it. For the
        // (IPアドレス) row this means clearing it to an empty string.
        state().strHostPart = u"old."_s;
        // Hide or show the pair first, so that the choice has to change it.
        w()->属性名選択->setVisible(!attrCountryShown);
        w()->国名選択->setVisible(!attrCountryShown);
        chooseItem(w()->ホスト名選択, item);
        QCOMPARE(w()->statusLine(), item + u"が選択されました。"_s);
        QCOMPARE(state().strHostPart, part);
        QCOMPARE(w()->txtURL->text(), u"ping "_s + part);
        // isHidden reports only an explicit hide on the widget itself, unlike isVisible, which
        // also depends on ancestors being shown. These comparisons therefore hold whether or not
        // the window is on screen.
        QCOMPARE(!w()->属性名選択->isHidden(), attrCountryShown);
        QCOMPARE(!w()->国名選択->isHidden(), attrCountryShown);
    }

    // Each row names the selector by object name, the item to choose, and the expected status
    // line, stored part and stored description. The （属性なし） and (空欄） rows expect an empty part
    // together with a non-empty description.
    void attributeAndCountryRows_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("description");
        QTest::newRow("attribute （属性なし）") << u"属性名選択"_s << u"（属性なし）"_s << u"属性なしが選択されました。"_s << u""_s << u"属性なし"_s;
        QTest::newRow("attribute com") << u"属性名選択"_s << u"com"_s << u"com(営利団体）が選択されました。"_s << u".com"_s << u"営利団体（企業など）"_s;
        QTest::newRow("attribute net") << u"属性名選択"_s << u"net"_s << u"net（ネットワーク事業者）が選択されました。"_s << u".net"_s << u"ネットワーク事業者（プロバイダなど）"_s;
        QTest::newRow("attribute org") << u"属性名選択"_s << u"org"_s << u"org（非営利団体）が選択されました。"_s << u".org"_s << u"非営利団体（ＮＰＯなど）"_s;
        QTest::newRow("attribute co") << u"属性名選択"_s << u"co"_s << u"co（営利団体）が選択されました。"_s << u".co"_s << u"営利団体（企業など）"_s;
        QTest::newRow("attribute ne") << u"属性名選択"_s << u"ne"_s << u"ne（ネットワーク事業者）が選択されました。"_s << u".ne"_s << u"ネットワーク事業者（プロバイダなど）"_s;
        QTest::newRow("attribute or") << u"属性名選択"_s << u"or"_s << u"or（非営利団体）が選択されました。"_s << u".or"_s << u"非営利団体（ＮＰＯなど）"_s;
        QTest::newRow("attribute gr") << u"属性名選択"_s << u"gr"_s << u"gr（任意団体）が選択されました。"_s << u".gr"_s << u"任意団体（サークル等）"_s;
        QTest::newRow("attribute ad") << u"属性名選択"_s << u"ad"_s << u"ad（ＪＰＮＩＣ会員）が選択されました。"_s << u".ad"_s << u"ＪＰＮＩＣ正会員"_s;
        QTest::newRow("attribute go") << u"属性名選択"_s << u"go"_s << u"go（政府機関）が選択されました。"_s << u".go"_s << u"政府機関"_s;
        QTest::newRow("attribute ac") << u"属性名選択"_s << u"ac"_s << u"ac（大学・大学院・研究機関）が選択されました。"_s << u".ac"_s << u"大学・研究機関"_s;
        QTest::newRow("attribute ed") << u"属性名選択"_s << u"ed"_s << u"ed（小中学校・高校）が選択されました。"_s << u".ed"_s << u"小中学校・高校等"_s;
        QTest::newRow("country (空欄）") << u"国名選択"_s << u"(空欄）"_s << u"アメリカが選択されました。"_s << u""_s << u"アメリカ"_s;
        QTest::newRow("country jp") << u"国名選択"_s << u"jp"_s << u"日本が選択されました。"_s << u".jp"_s << u"日本"_s;
        QTest::newRow("country tw") << u"国名選択"_s << u"tw"_s << u"中華民国（台湾）が選択されました。"_s << u".tw"_s << u"中華民国（台湾）"_s;
        QTest::newRow("country kr") << u"国名選択"_s << u"kr"_s << u"大韓民国（韓国）が選択されました。"_s << u".kr"_s << u"大韓民国（韓国）"_s;
        QTest::newRow("country to") << u"国名選択"_s << u"to"_s << u"トンガが選択されました。"_s << u".to"_s << u"トンガ"_s;
    }
    // The row's selector sets only its own pair of fields. The other selector's planted part stays
    // in the line.
    void attributeAndCountryRows()
    {
        QFETCH(QString, selector);
        QFETCH(QString, item);
        QFETCH(QString, status);
        QFETCH(QString, part);
        QFETCH(QString, description);
        chooseItem(w()->コマンド選択, u"ping"_s);
        chooseItem(w()->ホスト名選択, u"www"_s);
        typeDomain(u"example"_s);
        // Parts that the choice must replace, even by an empty one.
        state().strAttrPart = u".old"_s;
        state().strCountryPart = u".xx"_s;
        chooseItem(selectorNamed(selector), item);

        const CommonState &s = state();
        // The selector name decides which pair of CommonState fields the row checks: strAttrPart
        // with strAttrDesc, or strCountryPart with strCountryName.
        const bool attribute = selector == u"属性名選択"_s;
        QCOMPARE(w()->statusLine(), status);
        QCOMPARE(attribute ? s.strAttrPart : s.strCountryPart, part);
        QCOMPARE(attribute ? s.strAttrDesc : s.strCountryName, description);
        QCOMPARE(w()->txtURL->text(),
                 attribute ? u"ping www.example"_s + part + u".xx"_s : u"ping www.example.old"_s + part);
    }

    void onlyAChosenItemActs()
    {
        chooseItem(w()->コマンド選択, u"ping"_s);
        w()->setStatusLine(u"前の表示"_s);
        // The program changing a selector's text is not a choice.
        w()->ホスト名選択->setText(u"www"_s);
        w()->属性名選択->setText(u"com"_s);
        w()->国名選択->setText(u"jp"_s);
        // Flushes posted events, so any handler queued by the setText calls would have run before
        // the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(w()->statusLine(), u"前の表示"_s);
        QCOMPARE(state().strHostPart, QString());
        QCOMPARE(state().strAttrPart, QString());
        QCOMPARE(state().strCountryPart, QString());
        QCOMPARE(w()->txtURL->text(), u"ping "_s);
    }

    void domainFollowsEveryKeyRelease()
    {
        chooseItem(w()->コマンド選択, u"ping"_s);
        chooseItem(w()->ホスト名選択, u"www"_s);
        focusWidget(w()->ドメイン名選択);
        const QString typed = u"example"_s;
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClick(w()->ドメイン名選択, typed.at(i).toLatin1());
            QCOMPARE(w()->txtURL->text(), u"ping www."_s + typed.left(i + 1));
        }
        // Erasing with the keyboard takes the text off the line at once.
        pressKey(Qt::Key_Backspace);
        QCOMPARE(w()->txtURL->text(), u"ping www.exampl"_s);

        // A change without a key reaches the line at the next key release, whatever the key.
        pasteDomain(u"pasted"_s);
        // The paste alone leaves the line at the last keyed text.
        QCOMPARE(w()->txtURL->text(), u"ping www.exampl"_s);
        // Key_Left does not change the text. Its release alone carries the pasted text into both
        // the line and strDomainPart.
        pressKey(Qt::Key_Left);
        QCOMPARE(w()->txtURL->text(), u"ping www.pasted"_s);
        QCOMPARE(state().strDomainPart, u"pasted"_s);
    }

    void domainIsTakenWhenTheFocusLeaves()
    {
        chooseItem(w()->コマンド選択, u"ping"_s);
        focusWidget(w()->ドメイン名選択);
        // Taking focus switches the selector to the highlight colour.
        QCOMPARE(background(w()->ドメイン名選択), colours::focusHighlight());
        pasteDomain(u"example.jp"_s);
        QCOMPARE(w()->txtURL->text(), u"ping "_s);
        // Moving focus away commits the pasted text without any key. No host was chosen, so the
        // line has no host part before the domain.
        focusWidget(w()->ホスト名選択);
        QCOMPARE(w()->txtURL->text(), u"ping example.jp"_s);
        QCOMPARE(state().strDomainPart, u"example.jp"_s);
        // Losing focus restores the info background. The status line shows the prompt of the
        // selector that now has focus.
        QCOMPARE(background(w()->ドメイン名選択), colours::infoBackground());
        QCOMPARE(w()->statusLine(), u"ホスト名を選択してください"_s);
    }

    void ipAddressAfterAttributeAndCountry()
    {
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        chooseItem(w()->ホスト名選択, u"(IPアドレス)"_s);
        QVERIFY(w()->属性名選択->isHidden());
        QVERIFY(w()->国名選択->isHidden());
        // Hidden selectors keep their parts in the line.
        QCOMPARE(w()->txtURL->text(), u"ping example.co.jp"_s);

        // Choosing a named host again shows the pair with their earlier items. The whole address
        // comes back without either selector being chosen again.
        chooseItem(w()->ホスト名選択, u"www"_s);
        QVERIFY(!w()->属性名選択->isHidden());
        QVERIFY(!w()->国名選択->isHidden());
        QCOMPARE(w()->属性名選択->text(), u"co"_s);
        QCOMPARE(w()->国名選択->text(), u"jp"_s);
        QCOMPARE(w()->txtURL->text(), u"ping www.example.co.jp"_s);
    }

    // Each row is either typed key by key or pasted and followed by one key. The 40000-character
    // row goes past QLineEdit's default maxLength of 32767, so its exact round trip below needs
    // the selector's edit to take longer text.
    void badDomainInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed"); // typed key by key, or pasted and followed by one key
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("10000 characters") << QString(10000, u'a') << false;
        QTest::newRow("longer than a line edit holds by default") << QString(40000, u'b') << false;
        QTest::newRow("shell command") << u"; rm -rf ~"_s << true;
        QTest::newRow("substitutions") << u"$(reboot) `id` | cat /etc/passwd & x > y"_s << true;
        QTest::newRow("tab") << u"exa\tmple"_s << false;
        QTest::newRow("control characters") << u"a\u0001b\u001bc\u007f"_s << false;
        QTest::newRow("emoji") << u"😀🏠.example"_s << true;
        QTest::newRow("Japanese domain") << u"日本語ドメイン.jp"_s << true;
        QTest::newRow("quotes and percent") << u"\"'%s%n%x\\"_s << true;
    }
    // Input must pass through unchanged to the selector, strDomainPart, the line and
    // currentTestAddress, with nothing run or asked.
    void badDomainInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, typed);
        chooseItem(w()->コマンド選択, u"ping"_s);
        chooseItem(w()->ホスト名選択, u"(IPアドレス)"_s);
        focusWidget(w()->ドメイン名選択);
        if (typed) {
            typeText(w()->ドメイン名選択, text);
            // The End key's release is what moves the text into the line. For the empty row
            // nothing else is sent, so the line must read "ping ".
            pressKey(Qt::Key_End);
        } else {
            pasteDomain(text);
            pressKey(Qt::Key_End);
        }
        QCOMPARE(w()->ドメイン名選択->text(), text);
        QCOMPARE(state().strDomainPart, text);
        QCOMPARE(w()->txtURL->text(), u"ping "_s + text);
        // Focus leaving must not alter or re-filter the text already on the line.
        focusWidget(w()->rtf結果表示);
        QCOMPARE(w()->txtURL->text(), u"ping "_s + text);
        QCOMPARE(currentTestAddress(), text);
        // Typing runs nothing and asks nothing.
        QVERIFY(fake()->questions.isEmpty());
        QVERIFY(fake()->startedPrograms.isEmpty());
        // No item was added to the selector's list by the input.
        QCOMPARE(w()->ドメイン名選択->count(), 0);
    }

    // --- command choice and panel ---

    void panelPerCommand_data()
    {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<bool>("addressShown");
        QTest::addColumn<bool>("constantsShown");
        QTest::addColumn<QString>("startButton"); // the one start button shown, or empty
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("cmdName");
        const QString ping = u"ping"_s, snippet = u"VB Webbrowser ExecWB Help"_s, launcher = u"MS CONFIG"_s;
        const QString pingStatus = u"ping（接続テスト）が選択されました。"_s;
        const QString snippetStatus = u"VB Webbrowser ExecWB Helpが選択されました。"_s;
        const QString launcherStatus = u"MS CONFIG（バックグランドスタートアップ設定）が選択されました。"_s;
        const QString objectPrefix = u"（オブジェクト名）.ExecWB."_s;
        // With no choice, only the status and the result viewer are checked. No start button is
        // shown and the address selectors stay hidden.
        QTest::newRow("after start-up") << QStringList{} << false << false << QString() << u"待機中です"_s
                                        << QString() << QString();
        QTest::newRow("ping") << QStringList{ping} << true << false << u"cmdスタート"_s << pingStatus << u"ping "_s
                              << ping;
        QTest::newRow("snippet") << QStringList{snippet} << false << true << u"cmdコマンドスタート"_s << snippetStatus
                                 << u"VB Webbrowser ExecWB Help "_s << objectPrefix;
        QTest::newRow("launcher") << QStringList{launcher} << false << false << u"cmdMSCONFIGスタート"_s
                                  << launcherStatus << u"MS CONFIG "_s << launcher;
        QTest::newRow("ping, snippet") << QStringList{ping, snippet} << false << true << u"cmdコマンドスタート"_s
                                       << snippetStatus << u"VB Webbrowser ExecWB Help "_s << objectPrefix;
        QTest::newRow("snippet, ping") << QStringList{snippet, ping} << true << false << u"cmdスタート"_s
                                       << pingStatus << u"ping "_s << ping;
        QTest::newRow("ping, launcher") << QStringList{ping, launcher} << false << false
                                        << u"cmdMSCONFIGスタート"_s << launcherStatus << u"MS CONFIG "_s << launcher;
        QTest::newRow("snippet, launcher") << QStringList{snippet, launcher} << false << false
                                           << u"cmdMSCONFIGスタート"_s << launcherStatus << u"MS CONFIG "_s
                                           << launcher;
        QTest::newRow("launcher, snippet") << QStringList{launcher, snippet} << false << true
                                           << u"cmdコマンドスタート"_s << snippetStatus
                                           << u"VB Webbrowser ExecWB Help "_s << objectPrefix;
        QTest::newRow("launcher, ping") << QStringList{launcher, ping} << true << false << u"cmdスタート"_s
                                        << pingStatus << u"ping "_s << ping;
        QTest::newRow("ping, ping") << QStringList{ping, ping} << true << false << u"cmdスタート"_s << pingStatus
                                    << u"ping "_s << ping;
        QTest::newRow("snippet, snippet") << QStringList{snippet, snippet} << false << true
                                          << u"cmdコマンドスタート"_s << snippetStatus
                                          << u"VB Webbrowser ExecWB Help "_s << objectPrefix;
    }
    void panelPerCommand()
    {
        QFETCH(QStringList, choices);
        QFETCH(bool, addressShown);
        QFETCH(bool, constantsShown);
        QFETCH(QString, startButton);
        QFETCH(QString, status);
        QFETCH(QString, prefix);
        QFETCH(QString, cmdName);
        frmフォルダビュア *win = w();
        // The browser's visibility is recorded first so that a command choice is proven to leave
        // it as it was.
        const bool browserShownBefore = !win->wbrブラウザ->isHidden();
        for (const QString &choice : choices)
            chooseItem(win->コマンド選択, choice);

        QVERIFY(!win->コマンド選択->isHidden());
        for (QWidget *address : {win->ホスト名選択, win->ドメイン名選択, win->属性名選択, win->国名選択})
            QCOMPARE(!address->isHidden(), addressShown);
        QCOMPARE(!win->imgcbo定数1->isHidden(), constantsShown);
        QCOMPARE(!win->imgcbo定数2->isHidden(), constantsShown);
        // No command in these rows shows imgcbo定数3.
        QVERIFY(win->imgcbo定数3->isHidden());
        for (QPushButton *button : {win->cmdスタート, win->cmdコマンドスタート, win->cmdMSCONFIGスタート})
            QCOMPARE(!button->isHidden(), button->objectName() == startButton);
        QVERIFY(win->cmdサブコマンド->isHidden());
        QVERIFY(win->cmdブラウザ読み込み->isHidden());
        for (QPushButton *button : {win->cmd戻る, win->cmd進む, win->cmd再読込, win->cmd停止, win->cmdホーム})
            QVERIFY(button->isHidden());
        QVERIFY(!win->rtf結果表示->isHidden());
        QCOMPARE(!win->wbrブラウザ->isHidden(), browserShownBefore);

        QCOMPARE(win->statusLine(), status);
        QCOMPARE(state().strCmdPrefix, prefix);
        QCOMPARE(state().strCmdName, cmdName);
        // No address part is chosen in these rows, so the line holds only the prefix.
        QCOMPARE(win->txtURL->text(), prefix);
        // The constant lists hold the items of every snippet choice since the last other command.
        const qsizetype snippetsInARow = [&] {
            qsizetype n = 0;
            for (const QString &c : choices)
                n = c == u"VB Webbrowser ExecWB Help"_s ? n + 1 : 0;
            return n;
        }();
        // Each snippet choice in the run adds 5 items to the first list and 2 to the second.
        QCOMPARE(win->imgcbo定数1->count(), 5 * snippetsInARow);
        QCOMPARE(win->imgcbo定数2->count(), 2 * snippetsInARow);
    }

    void repeatedSnippetChoiceDoublesTheLists()
    {
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        chooseItem(w()->imgcbo定数1, u"上書き保存"_s);
        chooseItem(w()->imgcbo定数2, u"初期設定実行"_s);
        // A second snippet choice appends another copy of both lists without clearing them. It
        // keeps the current text and the chosen constants.
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        QCOMPARE(w()->imgcbo定数1->count(), 10);
        QCOMPARE(w()->imgcbo定数2->count(), 4);
        // The appended block repeats the first five items in the same order.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w()->imgcbo定数1->itemText(i + 5), w()->imgcbo定数1->itemText(i));
        QCOMPARE(w()->imgcbo定数1->itemText(4), u"コピー"_s);
        QCOMPARE(w()->imgcbo定数2->itemText(3), u"ユーザー設定実行"_s);
        QCOMPARE(w()->imgcbo定数1->text(), u"上書き保存"_s);
        QCOMPARE(w()->imgcbo定数2->text(), u"初期設定実行"_s);
        // strConst1Name has no leading dot and strConst2Name has one. On the line each chosen
        // constant adds a "-" and its label after the prefix's trailing space.
        QCOMPARE(state().strConst1Name, u"OLECMDID_SAVE"_s);
        QCOMPARE(state().strConst2Name, u".OLECMDEXECOPT_DODEFAULT"_s);
        QCOMPARE(w()->txtURL->text(), u"VB Webbrowser ExecWB Help -上書き保存-初期設定実行"_s);
    }

    void otherCommandsKeepTheAddress()
    {
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        // A command choice swaps only the prefix. The four address parts stay in place behind it.
        chooseItem(w()->コマンド選択, u"MS CONFIG"_s);
        QCOMPARE(w()->txtURL->text(), u"MS CONFIG www.example.co.jp"_s);
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        QCOMPARE(w()->txtURL->text(), u"VB Webbrowser ExecWB Help www.example.co.jp"_s);
        chooseItem(w()->コマンド選択, u"ping"_s);
        QCOMPARE(w()->txtURL->text(), u"ping www.example.co.jp"_s);
    }

    void constantChoiceEmptiesTheParts()
    {
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        focusWidget(w()->imgcbo定数1);
        chooseItem(w()->imgcbo定数1, u"上書き保存"_s);
        QCOMPARE(w()->txtURL->text(), u"VB Webbrowser ExecWB Help -上書き保存"_s);
        // A constant choice writes no message of its own: the prompt stays.
        QCOMPARE(w()->statusLine(), u"定数１の項目を選択してください"_s);
        // The constant choice has cleared all six address fields, including both descriptions.
        const CommonState &s = state();
        for (const QString &emptied : {s.strHostPart, s.strDomainPart, s.strAttrPart, s.strCountryPart,
                                       s.strAttrDesc, s.strCountryName})
            QVERIFY(emptied.isEmpty());

        // Going back to ping clears the constant labels, names and list, so the line is just "ping
        // ".
        chooseItem(w()->コマンド選択, u"ping"_s);
        QCOMPARE(w()->txtURL->text(), u"ping "_s);
        QCOMPARE(s.strConst1Label, QString());
        QCOMPARE(s.strConst1Name, QString());
        QCOMPARE(w()->imgcbo定数1->count(), 0);
        QCOMPARE(w()->imgcbo定数1->text(), QString());
        // The selectors still show their old choices; the parts come back one by one.
        QCOMPARE(w()->ホスト名選択->text(), u"www"_s);
        QCOMPARE(w()->ドメイン名選択->text(), u"example"_s);
        QCOMPARE(w()->属性名選択->text(), u"co"_s);
        // The domain selector still shows "example". A key release in it puts that back as the
        // domain part, with no host part because that part stays empty.
        focusWidget(w()->ドメイン名選択);
        pressKey(Qt::Key_Right);
        QCOMPARE(w()->txtURL->text(), u"ping example"_s);
        // Only the country is chosen again. The attribute part stays empty even though its
        // selector still shows co.
        chooseItem(w()->国名選択, u"jp"_s);
        QCOMPARE(w()->txtURL->text(), u"ping example.jp"_s);
    }

    // Either other command takes back everything the snippet constants set.
    void otherCommandEmptiesTheConstants_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("line");
        QTest::newRow("ping") << u"ping"_s << u"ping "_s;
        QTest::newRow("MS CONFIG") << u"MS CONFIG"_s << u"MS CONFIG "_s;
    }
    void otherCommandEmptiesTheConstants()
    {
        QFETCH(QString, command);
        QFETCH(QString, line);
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        chooseItem(w()->imgcbo定数1, u"コピー"_s);
        chooseItem(w()->imgcbo定数2, u"ユーザー設定実行"_s);
        chooseItem(w()->コマンド選択, command);

        const CommonState &s = state();
        // All four constant fields go empty whichever other command is chosen.
        for (const QString &emptied : {s.strConst1Label, s.strConst2Label, s.strConst1Name, s.strConst2Name})
            QVERIFY(emptied.isEmpty());
        // Both lists are cleared and hidden, not just hidden.
        for (ImageCombo *constant : {w()->imgcbo定数1, w()->imgcbo定数2}) {
            QCOMPARE(constant->text(), QString());
            QCOMPARE(constant->count(), 0);
            QVERIFY(constant->isHidden());
        }
        // The constant choice had emptied the address parts: the command word stands alone.
        QCOMPARE(w()->txtURL->text(), line);

        // Back to the snippet: fresh lists, nothing chosen, no label on the line.
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        // The other command broke the run of snippet choices, so the lists hold a single copy.
        QCOMPARE(w()->imgcbo定数1->count(), 5);
        QCOMPARE(w()->imgcbo定数2->count(), 2);
        QCOMPARE(w()->imgcbo定数1->text(), QString());
        QCOMPARE(w()->imgcbo定数2->text(), QString());
        QCOMPARE(w()->txtURL->text(), u"VB Webbrowser ExecWB Help "_s);
    }

    void secondConstantReplacesOnlyItsOwnPair()
    {
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        chooseItem(w()->imgcbo定数1, u"印刷"_s);
        chooseItem(w()->imgcbo定数2, u"ユーザー設定実行"_s);
        // Choosing constant 1 again replaces only strConst1Label and strConst1Name. The second
        // pair, stored with its leading "-", stays as it was.
        chooseItem(w()->imgcbo定数1, u"印刷プレビュー"_s);
        QCOMPARE(state().strConst1Name, u"OLECMDID_PRINTPREVIEW"_s);
        QCOMPARE(state().strConst2Label, u"-ユーザー設定実行"_s);
        QCOMPARE(w()->txtURL->text(), u"VB Webbrowser ExecWB Help -印刷プレビュー-ユーザー設定実行"_s);
    }

    // --- snippet ---

    void snippetText()
    {
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        chooseItem(w()->imgcbo定数1, u"上書き保存"_s);
        chooseItem(w()->imgcbo定数2, u"初期設定実行"_s);
        // Queues the answer that the fake gives to the confirmation question.
        fake()->answers = {Answer::Ok};
        clickStart(w()->cmdコマンドスタート);

        QCOMPARE(fake()->questions.size(), 1);
        const FakePlatform::Question &q = fake()->questions.first();
        QCOMPARE(q.text, u"VB Webbrowser ExecWB Help -上書き保存-初期設定実行でよろしいですか？"_s);
        QCOMPARE(q.title, u"ロマリス３．０"_s);
        QCOMPARE(q.buttons, Buttons::OkCancel);
        QCOMPARE(q.icon, MessageIcon::Question);
        // intAnswer holds 1 after Ok here, and 2 after Cancel in the cancel tests.
        QCOMPARE(state().intAnswer, std::int16_t(1));
        // The call line joins the object prefix, strConst1Name and strConst2Name. Here that is
        // "（オブジェクト名）.ExecWB." + "OLECMDID_SAVE" + ".OLECMDEXECOPT_DODEFAULT".
        const QString expected = u"ロマリス３．０\r\n"
                                 u"バージョン：Ver. 2. 3 11\r\n"
                                 u"\r\n"
                                 u"コマンド：VB Webbrowser ExecWB Help -上書き保存-初期設定実行\r\n"
                                 u"－－－－\r\n"
                                 u"\r\n"
                                 u"'VB Webbrowser ExecWB Help -上書き保存-初期設定実行\r\n"
                                 u"（オブジェクト名）.ExecWB.OLECMDID_SAVE.OLECMDEXECOPT_DODEFAULT\r\n"
                                 u"\r\n"
                                 u"－－－－\r\n"
                                 u"上記のコードをコピー＆ペーストしてください。"_s;
        QCOMPARE(w()->rtf結果表示->text(), expected);
        QCOMPARE(w()->statusLine(), u"実行終了しました"_s);
    }

    // In the "option only" row strConst1Name is empty and strConst2Name brings its own dot, which
    // gives "ExecWB..". With no constant, the call line ends at the prefix's dot.
    void snippetLines_data()
    {
        QTest::addColumn<QStringList>("constants1");
        QTest::addColumn<QStringList>("constants2");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("call");
        const QString cmd = u"VB Webbrowser ExecWB Help "_s;
        QTest::newRow("no constant") << QStringList{} << QStringList{} << cmd << u"（オブジェクト名）.ExecWB."_s;
        QTest::newRow("copy only") << QStringList{u"コピー"_s} << QStringList{} << cmd + u"-コピー"_s
                                   << u"（オブジェクト名）.ExecWB.OLECMDID_COPY"_s;
        QTest::newRow("option only") << QStringList{} << QStringList{u"ユーザー設定実行"_s}
                                     << cmd + u"-ユーザー設定実行"_s
                                     << u"（オブジェクト名）.ExecWB..OLECMDEXECOPT_DODEFAULT"_s;
        QTest::newRow("save as, user setting")
            << QStringList{u"名前を付けて保存"_s} << QStringList{u"ユーザー設定実行"_s}
            << cmd + u"-名前を付けて保存-ユーザー設定実行"_s
            << u"（オブジェクト名）.ExecWB.OLECMDID_SAVEAS.OLECMDEXECOPT_DODEFAULT"_s;
        QTest::newRow("print replaced by preview")
            << QStringList{u"印刷"_s, u"印刷プレビュー"_s} << QStringList{u"初期設定実行"_s}
            << cmd + u"-印刷プレビュー-初期設定実行"_s
            << u"（オブジェクト名）.ExecWB.OLECMDID_PRINTPREVIEW.OLECMDEXECOPT_DODEFAULT"_s;
    }
    void snippetLines()
    {
        QFETCH(QStringList, constants1);
        QFETCH(QStringList, constants2);
        QFETCH(QString, line);
        QFETCH(QString, call);
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        for (const QString &c : constants1)
            chooseItem(w()->imgcbo定数1, c);
        for (const QString &c : constants2)
            chooseItem(w()->imgcbo定数2, c);
        fake()->answers = {Answer::Ok};
        clickStart(w()->cmdコマンドスタート);
        const QStringList lines = viewerLines();
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.at(3), u"コマンド："_s + line);
        QCOMPARE(lines.at(6), u"'"_s + line);
        QCOMPARE(lines.at(7), call);
    }

    void snippetWithAnEarlierAddressAndAnEmptyLine()
    {
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        fake()->answers = {Answer::Ok};
        clickStart(w()->cmdコマンドスタート);
        // The snippet takes the line as it stands, so the earlier address follows the command
        // word.
        QCOMPARE(viewerLines().at(3), u"コマンド：VB Webbrowser ExecWB Help www.example.co.jp"_s);

        // The line is read as it stands, not recomposed (after a browser view it is empty).
        w()->txtURL->clear();
        fake()->answers = {Answer::Ok};
        clickStart(w()->cmdコマンドスタート);
        // The question is the line followed by its fixed suffix, so an empty line leaves the
        // suffix alone.
        QCOMPARE(fake()->questions.last().text, u"でよろしいですか？"_s);
        QCOMPARE(viewerLines().at(3), u"コマンド："_s);
        QCOMPARE(viewerLines().at(6), u"'"_s);
    }

    void snippetCancelLeavesTheViewer()
    {
        chooseItem(w()->コマンド選択, u"VB Webbrowser ExecWB Help"_s);
        chooseItem(w()->imgcbo定数1, u"コピー"_s);
        w()->rtf結果表示->setText(u"前の結果\r\n二行目"_s);
        fake()->answers = {Answer::Cancel};
        clickStart(w()->cmdコマンドスタート);
        QCOMPARE(fake()->questions.size(), 1);
        QCOMPARE(state().intAnswer, std::int16_t(2));
        // On Cancel the viewer keeps its earlier text exactly.
        QCOMPARE(w()->rtf結果表示->text(), u"前の結果\r\n二行目"_s);
        QCOMPARE(w()->statusLine(), u"コマンド実行をキャンセルされました。"_s);
    }

    // --- configuration launcher ---

    void launcherCancel()
    {
        chooseItem(w()->コマンド選択, u"MS CONFIG"_s);
        fake()->answers = {Answer::Cancel};
        clickStart(w()->cmdMSCONFIGスタート);
        QCOMPARE(fake()->questions.size(), 1);
        // The question is the line plus the suffix. The bare line "MS CONFIG " ends in a space,
        // which gives "MS CONFIG でよろしいですか？".
        QCOMPARE(fake()->questions.first().text, u"MS CONFIG でよろしいですか？"_s);
        QCOMPARE(state().intAnswer, std::int16_t(2));
        QVERIFY(fake()->startedPrograms.isEmpty());
        QCOMPARE(w()->statusLine(), u"コマンド実行をキャンセルされました。"_s);
        QVERIFY(w()->isVisible());
    }

    void launcherStartsAndCloses()
    {
        buildPingAddress(u"www"_s, u"example"_s, u"co"_s, u"jp"_s);
        chooseItem(w()->コマンド選択, u"MS CONFIG"_s);
        fake()->answers = {Answer::Ok};
        // A QPointer becomes null when the window object is destroyed, which lets the test see the
        // deletion without touching a dangling pointer.
        QPointer<frmフォルダビュア> window = w();
        clickStart(w()->cmdMSCONFIGスタート);
        QCOMPARE(fake()->questions.size(), 1);
        QCOMPARE(fake()->questions.first().text, u"MS CONFIG www.example.co.jpでよろしいですか？"_s);
        QCOMPARE(fake()->questions.first().icon, MessageIcon::Question);
        QCOMPARE(fake()->startedPrograms, QStringList{u"C:\\WINDOWS\\SYSTEM\\MSCONFIG.EXE"_s});
        QCOMPARE(state().intAnswer, std::int16_t(1));
        // After a successful start the window is hidden, and the status message is set before it
        // goes.
        QVERIFY(window && !window->isVisible());
        QCOMPARE(window->statusLine(), u"ＭＳＣＯＮＦＩＧを起動しました"_s);
        // The closed window goes away; nothing was asked about saving or exiting.
        QTRY_VERIFY(window.isNull());
        // Clears the fixture's copy of the destroyed window, since w() would otherwise return that
        // pointer.
        fixture.window = nullptr;
        QVERIFY(fake()->endStatuses.isEmpty());
    }

    void launcherFailureKeepsTheWindow()
    {
        chooseItem(w()->コマンド選択, u"MS CONFIG"_s);
        w()->rtf結果表示->setText(u"残す結果"_s);
        fake()->answers = {Answer::Ok};
        // Makes the fake report that the program failed to start.
        fake()->programStarts = false;
        clickStart(w()->cmdMSCONFIGスタート);
        QCOMPARE(fake()->startedPrograms, QStringList{u"C:\\WINDOWS\\SYSTEM\\MSCONFIG.EXE"_s});
        // The second question is the failure notice: Ok only, exclamation icon, and the path in
        // its text.
        QCOMPARE(fake()->questions.size(), 2);
        const FakePlatform::Question &told = fake()->questions.at(1);
        QCOMPARE(told.buttons, Buttons::Ok);
        QCOMPARE(told.icon, MessageIcon::Exclamation);
        QCOMPARE(told.title, u"ロマリス３．０"_s);
        QVERIFY(told.text.contains(u"起動できませんでした"_s));
        QVERIFY(told.text.contains(u"C:\\WINDOWS\\SYSTEM\\MSCONFIG.EXE"_s));
        // Flushes posted events so that a queued close would have taken effect before the window
        // is checked.
        QCoreApplication::processEvents();
        QVERIFY(w()->isVisible());
        QCOMPARE(w()->statusLine(), u"ＭＳＣＯＮＦＩＧを起動できませんでした"_s);
        QCOMPARE(w()->rtf結果表示->text(), u"残す結果"_s);
        // intAnswer keeps the 1 from the confirmation, after the failure notice.
        QCOMPARE(state().intAnswer, std::int16_t(1));
    }

private:
    // Non-owning pointer taken with fixture.fake's get(). Tests set answers and programStarts
    // through it before clicking, and read questions, startedPrograms and endStatuses afterwards.
    FakePlatform *fake() const { return fixture.fake.get(); }
};

// QTEST_MAIN creates the application object and runs every private slot in turn. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBuilder)
#include "test_builder.moc"
