// The program's private modules: the one table of loaded modules and their entry points.
#include "platform/private_modules.h"

#include "platform/install_layout.h"

#include <QCoreApplication>
#include <QLibrary>
#include <chrono>
#include <future>
#include <map>
#include <memory>

namespace {

// One module: its library, kept loaded for the rest of the process, and the outcome of
// its one load.
struct Module {
    std::unique_ptr<QLibrary> library; // unloads nothing when it goes at the process's end
    std::shared_future<void> load;     // goes first: a load still running is waited for
    void *entry = nullptr;
    QString error;
};

// Modules are never removed while the process runs, so an entry stays where it is while a
// load thread uses it.
std::map<QString, std::unique_ptr<Module>> &loadedModules()
{
    static std::map<QString, std::unique_ptr<Module>> table;
    return table;
}

Module &startLoad(const QString &fileName, const char *symbol, std::launch policy, const char *threadStep = nullptr)
{
    std::unique_ptr<Module> &module = loadedModules()[fileName];
    if (module)
        return *module;
    module = std::make_unique<Module>();
    module->library = std::make_unique<QLibrary>(privateModules::path(fileName));
    const QByteArray name(symbol);
    const QByteArray step(threadStep ? threadStep : "");
    module->load = std::async(policy, [m = module.get(), name, step] {
                       if (m->library->load())
                           m->entry = reinterpret_cast<void *>(m->library->resolve(name.constData()));
                       if (!m->entry) {
                           m->error = m->library->errorString();
                           return;
                       }
                       if (!step.isEmpty())
                           if (const auto run = reinterpret_cast<void (*)()>(m->library->resolve(step.constData())))
                               run();
                   }).share();
    return *module;
}

} // namespace

namespace privateModules {

QString path(const QString &fileName)
{
    return installLayout::libraryPath(QCoreApplication::applicationDirPath(), fileName);
}

void preload(const QString &fileName, const char *symbol, const char *threadStep)
{
    startLoad(fileName, symbol, std::launch::async, threadStep);
}

bool loadStarted(const QString &fileName)
{
    return loadedModules().count(fileName) > 0;
}

bool loadFinished(const QString &fileName)
{
    const auto found = loadedModules().find(fileName);
    if (found == loadedModules().end() || !found->second->load.valid())
        return false;
    return found->second->load.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void *function(const QString &fileName, const char *symbol)
{
    if (!loadFinished(fileName))
        return nullptr;
    Module &module = *loadedModules().at(fileName);
    return module.entry ? reinterpret_cast<void *>(module.library->resolve(symbol)) : nullptr;
}

void *entryPoint(const QString &fileName, const char *symbol, QString *error)
{
    Module &module = startLoad(fileName, symbol, std::launch::deferred);
    module.load.wait();
    if (error)
        *error = module.error;
    return module.entry;
}

} // namespace privateModules
