// A browser for window tests: records what it is told, reports the location it is given
// and raises its notifications when the test says so.
#pragma once

#include "viewer/browser_control.h"

#include <QList>
#include <QPair>
#include <QStringList>

class FakeBrowser final : public BrowserControl {
    Q_OBJECT
public:
    explicit FakeBrowser(QWidget *host) : BrowserControl(host), m_widget(new QWidget(host))
    {
        ++created;
        last = this;
    }
    ~FakeBrowser() override
    {
        if (last == this)
            last = nullptr;
    }

    // Makes every new main window use a fake browser; counts and last start afresh.
    static void install()
    {
        created = 0;
        last = nullptr;
        BrowserHost::setFactory([](BrowserHost *host) { return new FakeBrowser(host); });
    }
    static void uninstall() { BrowserHost::setFactory({}); }

    static inline int created = 0;
    static inline FakeBrowser *last = nullptr;

    QStringList navigations;
    int backs = 0, forwards = 0, refreshes = 0, stops = 0;
    QList<QPair<int, int>> commands;
    QString url;
    QString name;
    std::optional<QString> innerText;
    std::optional<QString> innerHtml;

    void begin() { Q_EMIT DownloadBegin(); }
    void complete() { Q_EMIT DownloadComplete(); }

    QWidget *widget() override { return m_widget; }
    void Navigate(const QString &target) override { navigations << target; }
    void GoBack() override { ++backs; }
    void GoForward() override { ++forwards; }
    void Refresh() override { ++refreshes; }
    void Stop() override { ++stops; }
    void ExecWB(int command, int option) override { commands << qMakePair(command, option); }
    QString LocationURL() const override { return url; }
    QString LocationName() const override { return name; }
    void bodyInnerText(TextReceiver receiver) override { receiver(innerText); }
    void bodyInnerHtml(TextReceiver receiver) override { receiver(innerHtml); }

private:
    QWidget *m_widget;
};
