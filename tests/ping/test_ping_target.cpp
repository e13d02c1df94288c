// Tests of the one path from typed text to a ping target: what it accepts and the sentence
// for what it refuses.
#include "components/ping/ping_target.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each pair of slots follows the QtTest data-driven form: the _data slot declares named columns
// and adds rows, and the matching slot fetches one row at a time with QFETCH and runs once per
// row.
class TestPingTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Folding maps full-width letters and digits, full-width dots and both ideographic full stops
    // to ASCII, and trims ordinary and ideographic spaces, while kanji pass through unchanged.
    void folds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folded");
        QTest::newRow("full-width name") << u"ｌｏｃａｌｈｏｓｔ"_s << u"localhost"_s;
        QTest::newRow("full-width digits and dots") << u"１２７．０．０．１"_s << u"127.0.0.1"_s;
        QTest::newRow("ideographic full stops") << u"１２７。０。０。１"_s << u"127.0.0.1"_s;
        QTest::newRow("half-width ideographic stop") << u"example｡jp"_s << u"example.jp"_s;
        // A leading U+3000 and a trailing ASCII space are both removed, so trimming covers both
        // kinds of space.
        QTest::newRow("ideographic spaces around") << u"\u3000127.0.0.1 "_s << u"127.0.0.1"_s;
        QTest::newRow("kanji kept") << u"日本語。ｊｐ"_s << u"日本語.jp"_s;
    }
    void folds()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folded);
        QCOMPARE(PingTarget::fold(typed), folded);
    }

    // What can be tested: the text as the tests name it, what goes to the resolver or the
    // socket, and the family.
    void accepts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("family");
        // Families are carried as int so they fit an int column and compare with QCOMPARE.
        const int name = int(PingTarget::Family::Name);
        const int v4 = int(PingTarget::Family::V4);
        const int v6 = int(PingTarget::Family::V6);
        QTest::newRow("IPv4") << u"127.0.0.1"_s << u"127.0.0.1"_s << u"127.0.0.1"_s << v4;
        QTest::newRow("full-width IPv4, padded") << u" １２７。０。０。１\u3000"_s << u"127.0.0.1"_s << u"127.0.0.1"_s << v4;
        QTest::newRow("IPv6") << u"::1"_s << u"::1"_s << u"::1"_s << v6;
        // Brackets and surrounding blanks are stripped from both text and host, and a zone suffix
        // after the percent sign is kept in both.
        QTest::newRow("IPv6 in brackets") << u"[::1]"_s << u"::1"_s << u"::1"_s << v6;
        QTest::newRow("full-width IPv6") << u"：：１"_s << u"::1"_s << u"::1"_s << v6;
        QTest::newRow("IPv6 with zone, in brackets") << u" [fe80::1%lo] "_s << u"fe80::1%lo"_s << u"fe80::1%lo"_s << v6;
        QTest::newRow("loopback with zone") << u"::1%lo"_s << u"::1%lo"_s << u"::1%lo"_s << v6;
        // The text keeps the mapped IPv6 form as typed, while host and family come from the
        // embedded IPv4 address.
        QTest::newRow("IPv4 in IPv6 form") << u"::ffff:127.0.0.1"_s << u"::ffff:127.0.0.1"_s << u"127.0.0.1"_s << v4;
        // The unspecified address is this host, as for the system's ping.
        QTest::newRow("0") << u"0"_s << u"0"_s << u"127.0.0.1"_s << v4;
        QTest::newRow("0.0.0.0") << u"0.0.0.0"_s << u"0.0.0.0"_s << u"127.0.0.1"_s << v4;
        QTest::newRow("::") << u"::"_s << u"::"_s << u"::1"_s << v6;
        QTest::newRow("full-width name") << u"ｌｏｃａｌｈｏｓｔ"_s << u"localhost"_s << u"localhost"_s << name;
        // The text keeps the folded Unicode name, while host holds the ASCII form that starts with
        // "xn--".
        QTest::newRow("Japanese domain") << u"日本語。ｊｐ"_s << u"日本語.jp"_s << u"xn--wgv71a119e.jp"_s << name;
        const QString label63(63, u'a');
        // Four labels of 63 joined by dots make 4×63+3 = 255 characters; left(253) cuts this to
        // exactly the accepted maximum, with the last label shortened to 61, so no label exceeds
        // 63.
        const QString longest = QStringList(4, label63).join(u'.').left(253);
        QTest::newRow("253 characters") << longest << longest << longest << name;
        QString kanji; // 19 kanji take 61 bytes as "xn--" and Punycode, 20 take 64
        // Stepping by 997 from 0x4E00 gives distinct ideographs that stay inside the CJK block:
        // the 19th is 0x941A and a 20th would be 0x97FF.
        for (int i = 0; i < 19; ++i)
            kanji += QChar(0x4E00 + i * 997);
        // The expected host is taken from fromText itself rather than written out; the row then
        // checks that the same input is accepted and yields that host, and startsWith proves the
        // conversion took place.
        const PingTarget japanese = PingTarget::fromText(kanji + u".jp"_s);
        QVERIFY(japanese.host.startsWith(u"xn--"_s));
        QTest::newRow("Japanese label within its bound") << kanji + u".jp"_s << kanji + u".jp"_s << japanese.host << name;
    }
    void accepts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, family);
        const PingTarget target = PingTarget::fromText(typed);
        QVERIFY2(target.isValid(), qPrintable(target.reason));
        QCOMPARE(target.text, text);
        QCOMPARE(target.host, host);
        QCOMPARE(int(target.family), family);
        // isAddress must agree with the family: true for V4 and V6, false for Name.
        QCOMPARE(target.isAddress(), family != int(PingTarget::Family::Name));
    }

    // What cannot be tested, with the whole sentence every mode shows.
    void refuses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        // Nothing, blanks only and empty brackets all give this one sentence, so trimming and
        // unbracketing happen before the emptiness check.
        const QString empty = u"テストするアドレスが空です。"_s;
        QTest::newRow("empty") << QString() << empty;
        QTest::newRow("blanks and ideographic spaces") << u" \u3000 "_s << empty;
        QTest::newRow("empty brackets") << u"[]"_s << empty;
        // The count in the sentence is the typed length, here 10000.
        QTest::newRow("ten thousand characters") << QString(10000, u'a')
                                                 << u"宛先が長すぎます（10000文字）。ホスト名は253文字までです。"_s;
        // 251 characters plus ".a.b" make 255, with every label short, so only the total-length
        // rule refuses it.
        QTest::newRow("255 characters") << QStringList(4, QString(63, u'a')).join(u'.').left(251) + u".a.b"_s
                                        << u"宛先が長すぎます（255文字）。ホスト名は253文字までです。"_s;
        // Labels are counted from 1 on the left: "www" is the first, the 64 b's the second, and
        // the bound is given in bytes.
        QTest::newRow("a label of 64") << u"www."_s + QString(64, u'b') + u".jp"_s
                                       << u"宛先の2番目のラベル（点で区切られた部分）が長すぎます（64バイト）。ラベルは63バイトまでです。"_s;
        QString kanji;
        for (int i = 0; i < 20; ++i)
            kanji += QChar(0x4E00 + i * 997);
        // Twenty kanji reach 64 bytes only in their ASCII form, so a label's length is measured
        // after conversion.
        QTest::newRow("a Japanese label long in its ASCII form")
            << kanji + u".jp"_s << u"宛先の1番目のラベル（点で区切られた部分）が長すぎます（64バイト）。ラベルは63バイトまでです。"_s;
        // Control characters are shown as their pictures, so the sentence stays one line.
        QTest::newRow("CR LF at the end") << u"127.0.0.1\r\n"_s
                                          << u"「127.0.0.1\u240D\u240A」はアドレスにもホスト名にも使えない文字列です。"_s;
        QTest::newRow("tab") << u"\t127.0.0.1"_s << u"「\u2409127.0.0.1」はアドレスにもホスト名にも使えない文字列です。"_s;
        // The NUL appears as its picture and the text after it is kept, so the string is not cut
        // short at the NUL.
        QTest::newRow("NUL then more") << QString::fromUtf16(u"127.0.0.1\0evil", 14)
                                       << u"「127.0.0.1\u2400evil」はアドレスにもホスト名にも使えない文字列です。"_s;
        // U+0085 is shown as the replacement character U+FFFD rather than as a control picture.
        QTest::newRow("C1 control") << u"local\u0085host"_s << u"「local\uFFFDhost」はアドレスにもホスト名にも使えない文字列です。"_s;
        // 300 x's and a newline: the quoted text is cut to 200 characters and followed by an
        // ellipsis.
        QTest::newRow("control character in a long text")
            << QString(300, u'x') + u"\n"_s << u"「"_s + QString(200, u'x') + u"…」はアドレスにもホスト名にも使えない文字列です。"_s;
        // Shell metacharacters are refused, and the text is quoted whole in the sentence.
        QTest::newRow("shell metacharacters") << u"127.0.0.1; touch /tmp/romaris-owned"_s
                                              << u"「127.0.0.1; touch /tmp/romaris-owned」はアドレスにもホスト名にも使えない文字列です。"_s;
        QTest::newRow("command substitution") << u"$(id)`id`|&>x"_s << u"「$(id)`id`|&>x」はアドレスにもホスト名にも使えない文字列です。"_s;
        QTest::newRow("reserved name") << u"存在しない.invalid"_s
                                       << u"ホスト名「存在しない.invalid」は存在しない名前のために予約されています。"_s;
        // The quoted name is the folded form, with its upper case kept.
        QTest::newRow("reserved name, full-width") << u"ＮＯＮＥ．ＩＮＶＡＬＩＤ"_s
                                                   << u"ホスト名「NONE.INVALID」は存在しない名前のために予約されています。"_s;
        // An emoji label under .invalid gets the reserved-name sentence, not the one about
        // unusable characters.
        QTest::newRow("emoji under the reserved name") << u"😀.invalid"_s
                                                       << u"ホスト名「😀.invalid」は存在しない名前のために予約されています。"_s;
        QTest::newRow("zone naming no interface") << u"fe80::1%nosuchif0"_s
                                                  << u"アドレス「fe80::1%nosuchif0」のゾーン「nosuchif0」に当たるネットワークインターフェースがこのコンピュータにありません。"_s;
        // A zone given as an interface number must also exist; the quoted address drops the
        // brackets.
        QTest::newRow("zone of no interface number") << u"[fe80::1%99999]"_s
                                                     << u"アドレス「fe80::1%99999」のゾーン「99999」に当たるネットワークインターフェースがこのコンピュータにありません。"_s;
        QTest::newRow("link-local without zone") << u"fe80::1"_s
                                                 << u"リンクローカルアドレス「fe80::1」には、使うネットワークインターフェースを「%」のあとに付けてください（例：fe80::1%eth0）。"_s;
    }
    void refuses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        const PingTarget target = PingTarget::fromText(typed);
        QVERIFY(!target.isValid());
        QCOMPARE(target.reason, reason);
        // A refused target carries no host, only its reason.
        QVERIFY(target.host.isEmpty());
    }
};

// QTEST_GUILESS_MAIN supplies a main that creates a QCoreApplication and runs this class's slots.
QTEST_GUILESS_MAIN(TestPingTarget)
#include "test_ping_target.moc"
