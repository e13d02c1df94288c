// The command line's event lines end to end: a target behind a veth pair in namespaces of
// the test's own stops answering when nftables drops its echo requests, then answers
// again; romaris3 --monitor prints "down" once and "back" once, where they belong among the
// test lines.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestAlertLines : public QObject {
    Q_OBJECT

    // Why namespaces of the test's own cannot be made here; empty when they can.
    static QString namespacesProblem()
    {
        QProcess probe;
        probe.start(u"unshare"_s, {u"-rnm"_s, u"true"_s});
        if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return u"this machine does not allow unprivileged user and network namespaces (unshare -rnm): "_s
                + QString::fromUtf8(probe.readAllStandardError()).trimmed();
        for (const char *tool : {"ip", "nft"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool), {u"/usr/sbin"_s, u"/sbin"_s}).isEmpty())
                return QLatin1String(tool) + u" is not installed (iproute2, nftables)"_s;
        }
        return {};
    }

private Q_SLOTS:
    // Alone, and beside a target that answers all along in the same run: each target's
    // losses are counted on their own, so the other's replies neither hide the deaf one's
    // losses nor make an event of their own.
    void downThenBack_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::newRow("one target") << QString();
        QTest::newRow("beside a target that answers") << u"127.0.0.1"_s;
    }
    void downThenBack()
    {
        QFETCH(QString, beside);
        const QString problem = namespacesProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        QProcess process;
        // 100 ms apart, each lost one over before the next is sent (so the tests end in
        // order), deaf from about 1.5 s to 3.5 s: about twenty tests lost in a row.
        QStringList targets{u"198.18.7.2"_s};
        if (!beside.isEmpty())
            targets << beside;
        process.start(u"unshare"_s, QStringList{u"-rnm"_s, u"sh"_s, QStringLiteral(LOSS_LINK_SCRIPT), u"1500"_s, u"2000"_s,
                                                QStringLiteral(ROMARIS_EXE), u"--monitor"_s}
                                        + targets
                                        + QStringList{u"--count"_s, u"60"_s, u"--interval"_s, u"100"_s, u"--timeout"_s, u"80"_s,
                                                      u"--alert-losses"_s, u"3"_s});
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(u"loss_link: answering"_s), qPrintable(err + out));
        QVERIFY2(process.exitCode() == 0, qPrintable(err + out));

        // The test lines' results in order, the events among them.
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        QStringList order;
        static const QRegularExpression event(u"^\\d\\d:\\d\\d:\\d\\d　宛先が(応答しません|応答を再開しました)：198\\.18\\.7\\.2"_s);
        QString downLine;
        int besideTests = 0;
        for (QString line : lines) {
            const QRegularExpressionMatch match = event.match(line);
            if (!beside.isEmpty() && !match.hasMatch()) {
                // Each test line names its target first.
                if (line.startsWith(beside + u'\u3000')) {
                    ++besideTests;
                    QVERIFY2(line.endsWith(u"応答あり"_s), qPrintable(line));
                    continue;
                }
                if (!line.startsWith(u"198.18.7.2\u3000"_s))
                    continue;
                line = line.mid(11);
            }
            if (match.hasMatch()) {
                order << (match.captured(1) == u"応答しません"_s ? u"DOWN"_s : u"BACK"_s);
                if (order.last() == u"DOWN"_s)
                    downLine = line;
            } else if (line.endsWith(u"応答あり"_s)) {
                order << u"R"_s;
            } else if (line.endsWith(u"応答なし"_s)) {
                order << u"L"_s;
            }
        }
        const QString sequence = order.join(u' ');
        // Replies, then three losses and "down", more losses, "back" with the first reply
        // after them, and replies to the end: exactly one of each event.
        static const QRegularExpression expected(u"^(R )+L L L DOWN (L )*R BACK( R)+$"_s);
        QVERIFY2(expected.match(sequence).hasMatch(), qPrintable(sequence + u'\n' + out));
        QVERIFY2(downLine.endsWith(u"（3 回続けて応答なし）"_s), qPrintable(downLine));
        QCOMPARE(order.count(u"DOWN"_s), 1);
        QCOMPARE(order.count(u"BACK"_s), 1);
        if (!beside.isEmpty()) {
            QCOMPARE(besideTests, 60);
            QVERIFY2(!out.contains(u"宛先が応答しません："_s + beside) && !out.contains(u"宛先が応答を再開しました："_s + beside),
                     qPrintable(out));
            QCOMPARE(order.count(u"R"_s) + order.count(u"L"_s), 60);
        }
    }
};

QTEST_GUILESS_MAIN(TestAlertLines)
#include "test_alert_lines.moc"
