// The narrow boundary between the program and the web engine library, which is loaded
// only when a browser view is first shown. Header only: neither side links the other.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

class QPrinter;
class QWidget;

// What the engine tells the program while it loads a page, and what it asks of it.
class BrowserEngineEvents {
public:
    virtual void loadStarted() = 0;
    virtual void loadFinished() = 0;
    // The scheme of the pages the program makes itself, which the engine serves from memory.
    virtual QByteArray pageScheme() = 0;
    // The markup (UTF-8) of such a page; nothing when the address names no page.
    virtual std::optional<QByteArray> generatedPage(const QUrl &url) = 0;

protected:
    ~BrowserEngineEvents() = default;
};

// One web view and its page.
class BrowserEngine {
public:
    enum class SaveFormat { SingleHtml = 1, CompleteHtml = 2, MimeHtml = 3 };

    virtual ~BrowserEngine() = default;
    // The widget that shows the page; the engine deletes it with itself.
    virtual QWidget *widget() = 0;
    virtual void navigate(const QUrl &url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // Runs a script in a world of its own beside the page's scripts; the result arrives
    // later, and never when the page has gone meanwhile.
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
    // Copies the page's selection to the clipboard.
    virtual void copy() = 0;
    // Prints the page on the printer, which must live until done is called.
    virtual void print(QPrinter *printer, std::function<void(bool ok)> done) = 0;
    // The engine's own print preview window, modal, on the printer.
    virtual void printPreview(QPrinter *printer) = 0;
    // Saves the page; done tells whether it was written.
    virtual void save(const QString &path, SaveFormat format, std::function<void(bool ok)> done) = 0;
};

// The symbols the library exports: the maker of a browser, and two steps that prepare the
// first one ahead, when a browser view is likely to be chosen soon. The first step runs on
// the thread that loaded the library and makes the OpenGL context the views share; the
// second runs on the window's thread and puts it in place (making it there if the first
// step did not run).
extern "C" {
using CreateBrowserEngineFunction = BrowserEngine *(*)(QWidget *parent, BrowserEngineEvents *events);
using PrepareBrowserEngineFunction = void (*)();
}
#define ROMARIS_CREATE_BROWSER_ENGINE "romaris_create_browser_engine"
#define ROMARIS_PREPARE_ENGINE_AHEAD "romaris_prepare_engine_ahead"
#define ROMARIS_PREPARE_BROWSER_ENGINE "romaris_prepare_browser_engine"
