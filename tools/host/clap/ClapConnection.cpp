// The host side of a CLAP plug-in: the clap_host it keeps, the extensions the host offers
// and their callbacks, served on JUCE's message thread.

#include "clap/ClapConnection.h"

#include "clap/ClapText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>

namespace ClapHosting
{
namespace
{
// JUCE's run loop keeps one callback per fd, while several plug-in instances (of one
// module, sharing its JUCE) may ask for the same fd: one registration serves them all.
class FdWatchers
{
public:
    using Callback = std::function<void (int)>;

    // The owner's address is the key, so a second add() by the same owner for the same fd replaces
    // its callback.
    static void add (int fd, const void* owner, Callback callback)
    {
        auto& watchers = all()[fd];

        // Only the first watcher of an fd registers with the run loop. The lambda holds the fd
        // number and looks the watchers up at each event, so it keeps no reference into the map.
        if (watchers.empty())
            juce::LinuxEventLoop::registerFdCallback (fd, [fd] (int) { dispatch (fd); }, POLLIN);

        watchers[owner] = std::move (callback);
    }

    static void remove (int fd, const void* owner)
    {
        auto it = all().find (fd);

        // The erase happens inside this condition. With two owners on one fd, the first remove()
        // stops here because a watcher is left; the second goes on and ends the run loop's
        // registration. An unknown fd or owner changes nothing.
        if (it == all().end() || it->second.erase (owner) == 0 || ! it->second.empty())
            return;

        all().erase (it);
        juce::LinuxEventLoop::unregisterFdCallback (fd);
    }

private:
    static std::map<int, std::map<const void*, Callback>>& all()
    {
        static std::map<int, std::map<const void*, Callback>> watchers;
        return watchers;
    }

    static void dispatch (int fd)
    {
        // A callback may add or remove watchers: call a copy.
        auto it = all().find (fd);

        if (it == all().end())
            return;

        const auto callbacks = it->second;

        // Each owner is looked up again before its call, since an earlier callback may have
        // removed it and its Connection may be gone. count (fd) is tested first because all()[fd]
        // would create an empty entry for a missing fd.
        for (const auto& [owner, callback] : callbacks)
            if (all().count (fd) > 0 && all()[fd].count (owner) > 0)
                callback (fd);
    }
};

// These tables have static storage, so the pointers that getExtension() hands out stay valid for
// as long as the process runs. They are shared by all connections; the clap_host argument tells
// the callbacks which one is meant.
const clap_host_timer_support hostTimers { Connection::registerTimer, Connection::unregisterTimer };
const clap_host_posix_fd_support hostFds { Connection::registerFd, Connection::modifyFd, Connection::unregisterFd };
// Only resize requests are acted on. Requests to show or hide the window are refused with false,
// and changed hints and a closed window are ignored.
const clap_host_gui hostGui { [] (const clap_host*) {}, Connection::requestResize,
                              [] (const clap_host*) { return false; }, [] (const clap_host*) { return false; },
                              [] (const clap_host*, bool) {} };
const clap_host_log hostLog { Connection::log };
const clap_host_thread_check hostThreadCheck { Connection::isMainThread, Connection::isAudioThread };
const clap_host_state hostState { Connection::markDirty };
const clap_host_latency hostLatency { [] (const clap_host*) {} };
} // namespace

Connection::Connection (std::shared_ptr<ClapModule> m, const Settings& s) : module (std::move (m)), settings (s)
{
    host.clap_version = clapVersion;
    // of() gets from the clap_host back to this object through host_data, and the plug-in keeps
    // the address of host, so a Connection must stay where it was built.
    host.host_data = this;
    host.name = "MarovaneHost";
    host.vendor = "Keldrith";
    host.url = "";
    host.version = "1.0";
    host.get_extension = getExtension;
    host.request_restart = [] (const clap_host*) {};
    host.request_process = [] (const clap_host*) {};
    host.request_callback = requestCallback;
}

// The order matters. Clearing alive first turns callbacks still in the message queue into no-ops.
// The plug-in is destroyed while the timers, fds and host are still there, so it can unregister
// them from its destroy(). What it left behind is dropped afterwards, and the module is released
// last, with the members.
Connection::~Connection()
{
    *alive = false;

    if (plugin != nullptr)
        plugin->destroy (plugin);

    timers.clear();

    for (auto fd : fds)
        FdWatchers::remove (fd, this);
}

bool Connection::create (const char* id, juce::String& error)
{
    plugin = module->factory->create_plugin (module->factory, &host, id);

    if (plugin == nullptr)
    {
        error = "create_plugin refused " + text (id);
        return false;
    }

    if (! plugin->init (plugin))
    {
        error = "the plug-in's init failed";
        // A plug-in whose init() failed must still be destroyed. The null pointer then keeps the
        // destructor from destroying it a second time.
        plugin->destroy (plugin);
        plugin = nullptr;
        return false;
    }

    // Extensions are queried after init(), as CLAP requires. A pointer stays null when the plug-in
    // lacks the extension, so users of these members test for null first.
    audioPorts = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, clapExtAudioPorts));
    notePorts = static_cast<const clap_plugin_note_ports*> (plugin->get_extension (plugin, clapExtNotePorts));
    state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, clapExtState));
    latency = static_cast<const clap_plugin_latency*> (plugin->get_extension (plugin, clapExtLatency));
    render = static_cast<const clap_plugin_render*> (plugin->get_extension (plugin, clapExtRender));
    gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, clapExtGui));
    timerExtension = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, clapExtTimerSupport));
    fdExtension = static_cast<const clap_plugin_posix_fd_support*> (plugin->get_extension (plugin, clapExtPosixFdSupport));
    // From here on checkRegistration() lets registrations pass in strict mode too.
    extensionsRead = true;
    return true;
}

// A strict host ends the run at a registration it has no callback for yet.
void Connection::checkRegistration (const char* call) const
{
    if (! settings.strict || extensionsRead)
        return;

    std::fprintf (stderr, "MarovaneHost: strict host: %s() called before init() returned and the plug-in's "
                          "timer and fd support were read\n", call);
    // std::_Exit() runs no destructors and need not flush streams, so the message is pushed out by
    // hand.
    std::fflush (stderr);
    std::_Exit (6);
}

// The plug-in's mark_dirty: counted on the main thread, refused (and told) elsewhere.
void Connection::markDirty (const clap_host* h)
{
    auto& c = of (h);

    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        std::fprintf (stderr, "MarovaneHost: mark_dirty() called off the main thread\n");
        return;
    }

    if (c.onMarkDirty != nullptr)
        c.onMarkDirty();
}

int Connection::audioChannels (bool isInput) const
{
    int total = 0;

    // Without the audio ports extension the loop does not start and the total is 0. A stereo and a
    // mono port give 2 + 1 = 3; a port whose get() fails adds nothing.
    for (uint32_t i = 0; audioPorts != nullptr && i < audioPorts->count (plugin, isInput); ++i)
    {
        clap_audio_port_info info {};

        if (audioPorts->get (plugin, i, isInput, &info))
            total += (int) info.channel_count;
    }

    return total;
}

void Connection::requestCallback (const clap_host* h)
{
    auto& c = of (h);
    // The call is moved to the message thread, where on_main_thread() belongs. The lambda shares
    // ownership of the alive flag, so it can test the flag after the Connection is gone, and it
    // touches c only when the flag is still true.
    juce::MessageManager::callAsync ([stillAlive = c.alive, &c]
    {
        if (*stillAlive && c.plugin != nullptr)
            c.plugin->on_main_thread (c.plugin);
    });
}

bool Connection::registerTimer (const clap_host* h, uint32_t periodMs, clap_id* timerId)
{
    auto& c = of (h);

    c.checkRegistration ("register_timer");

    if (timerId == nullptr || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return false;

    // Ids count up from 1 and are not handed out again after unregisterTimer(), so an old id
    // cannot name a newer timer.
    const auto id = c.nextTimerId++;
    auto timer = std::make_unique<HostTimer> ([&c, id]
    {
        ++c.timerCalls;

        // timerExtension is still null for a timer that ticks before create() has read the
        // extensions: such a tick is counted but not passed on.
        if (c.timerExtension != nullptr)
            c.timerExtension->on_timer (c.plugin, id);
    });

    // A period of 0 becomes 1 ms; 16 stays 16.
    timer->startTimer ((int) juce::jmax (1u, periodMs));
    c.timers[id] = std::move (timer);
    *timerId = id;
    return true;
}

bool Connection::unregisterTimer (const clap_host* h, clap_id timerId)
{
    // Erasing the entry destroys the HostTimer, which stops it. An unknown id gives false.
    return of (h).timers.erase (timerId) > 0;
}

bool Connection::registerFd (const clap_host* h, int fd, uint32_t flags)
{
    auto& c = of (h);
    c.checkRegistration ("register_fd");

    // Refuses a negative fd, one this connection already has, and flags without read. Read
    // together with write is accepted, but only readiness to read is reported.
    if (fd < 0 || c.fds.count (fd) > 0 || (flags & clapPosixFdRead) == 0)
        return false;

    c.fds.insert (fd);
    FdWatchers::add (fd, &c, [&c] (int readyFd)
    {
        ++c.fdCalls;

        if (c.fdExtension != nullptr)
            c.fdExtension->on_fd (c.plugin, readyFd, clapPosixFdRead);
    });
    return true;
}

bool Connection::modifyFd (const clap_host* h, int fd, uint32_t flags)
{
    // Nothing is changed here: the fd keeps being watched for reading. The answer is true for a
    // registered fd whose new flags still include read, and false when read is dropped.
    return of (h).fds.count (fd) > 0 && (flags & clapPosixFdRead) != 0;
}

bool Connection::unregisterFd (const clap_host* h, int fd)
{
    auto& c = of (h);

    // fds belongs to this connection, so an fd that only another instance registered gives false
    // and its watcher is left alone.
    if (c.fds.erase (fd) == 0)
        return false;

    FdWatchers::remove (fd, &c);
    return true;
}

bool Connection::requestResize (const clap_host* h, uint32_t width, uint32_t height)
{
    auto& c = of (h);
    juce::MessageManager::callAsync ([stillAlive = c.alive, &c, width, height]
    {
        if (*stillAlive && c.onResizeRequest != nullptr)
            c.onResizeRequest ((int) width, (int) height);
    });
    // true means that the request was queued: onResizeRequest runs later on the message thread,
    // and not at all if it is unset or the connection has gone by then.
    return true;
}

void Connection::log (const clap_host*, int32_t severity, const char* message)
{
    std::fprintf (stderr, "CLAPLOG severity=%d %s\n", (int) severity, message != nullptr ? message : "");
}

bool Connection::isMainThread (const clap_host*)
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

bool Connection::isAudioThread (const clap_host* h)
{
    // A default-constructed thread id equals that of no running thread, so the answer is false
    // until audioThread is set.
    return of (h).audioThread.load() == std::this_thread::get_id();
}

const void* Connection::getExtension (const clap_host* h, const char* id)
{
    // With offerExtensions off, each query gives null, as from a host that supports no extensions.
    if (h == nullptr || id == nullptr || ! of (h).settings.offerExtensions)
        return nullptr;

    const std::pair<const char*, const void*> offered[] = {
        { clapExtTimerSupport, &hostTimers }, { clapExtPosixFdSupport, &hostFds }, { clapExtGui, &hostGui },
        { clapExtLog, &hostLog }, { clapExtThreadCheck, &hostThreadCheck }, { clapExtState, &hostState },
        { clapExtLatency, &hostLatency } };

    for (const auto& [name, extension] : offered)
        if (std::strcmp (id, name) == 0)
            return extension;

    return nullptr;
}

std::unique_ptr<Connection> connect (const juce::File& file, const Settings& settings, juce::String& error)
{
    auto module = ClapModule::open (file, error);

    if (module == nullptr)
        return nullptr;

    if (module->factory->get_plugin_count (module->factory) == 0)
    {
        error = "the factory lists no plug-in";
        return nullptr;
    }

    const auto* desc = module->factory->get_plugin_descriptor (module->factory, 0);

    if (desc == nullptr || desc->id == nullptr)
    {
        error = "the factory's first descriptor is missing";
        return nullptr;
    }

    // The connection shares ownership of the module, so the module lives on after this function
    // returns. If create() fails, the connection is dropped with plugin already null.
    auto connection = std::make_unique<Connection> (module, settings);

    if (! connection->create (desc->id, error))
        return nullptr;

    return connection;
}
} // namespace ClapHosting
