// The browser area of the main window as every subsystem sees it: the BrowserControl
// interface the windows drive and the host widget that creates the browser only when a
// browser view is first chosen (so that start-up never pays for a web engine).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// Command numbers and execution options of ExecWB.
constexpr int OLECMDID_SAVEAS = 4;
constexpr int OLECMDID_PRINT = 6;
constexpr int OLECMDID_PRINTPREVIEW = 7;
constexpr int OLECMDID_COPY = 12;
constexpr int OLECMDEXECOPT_DODEFAULT = 0;
constexpr int OLECMDEXECOPT_PROMPTUSER = 1;
constexpr int OLECMDEXECOPT_DONTPROMPTUSER = 2;

// What the windows use of the embedded browser.
class BrowserControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BrowserControl() override;

    // The widget that shows the page.
    virtual QWidget *widget() = 0;
    // A web address, a file path or a folder path.
    virtual void Navigate(const QString &target) = 0;
    // Back and forward do nothing at the ends of the history.
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    // The browser commands OLECMDID_SAVEAS, _PRINT, _PRINTPREVIEW and _COPY; others do nothing.
    virtual void ExecWB(int command, int option) = 0;
    // The page's address, fully encoded ("%20" for a space).
    virtual QString LocationURL() const = 0;
    // The page's title.
    virtual QString LocationName() const = 0;

    // The text or the markup inside the page's body element, handed over when it arrives;
    // nothing when the page has no body.
    using TextReceiver = std::function<void(const std::optional<QString> &)>;
    virtual void bodyInnerText(TextReceiver receiver) = 0;
    virtual void bodyInnerHtml(TextReceiver receiver) = 0;

Q_SIGNALS:
    void DownloadBegin();
    void DownloadComplete();
};

// The browser's place in the main window. It holds no browser until browser() is first called.
class BrowserHost : public QWidget {
    Q_OBJECT
public:
    // Makes the browser inside the host; the host owns what it returns.
    using Factory = std::function<BrowserControl *(BrowserHost *host)>;

    explicit BrowserHost(QWidget *parent = nullptr);
    ~BrowserHost() override;

    // The factory of every host created afterwards, in place of the engine's; an empty one
    // restores the engine's.
    static void setFactory(Factory factory);
    // Whether setFactory has put another factory in place of the engine's.
    static bool factoryReplaced();
    // The factory of the real browser over the web engine, set where the program is put together.
    static void setEngineFactory(Factory factory);

    // The browser, created on the first call.
    BrowserControl *browser();
    // The browser if it has been created, else nullptr.
    BrowserControl *existingBrowser() const { return m_browser; }

Q_SIGNALS:
    // The browser's own notifications, passed on.
    void DownloadBegin();
    void DownloadComplete();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives the browser's widget the part of the host that its parents leave in view.
    void placeBrowser();
    void watchParents();

    BrowserControl *m_browser = nullptr;
    QList<QPointer<QWidget>> m_watched;
};
