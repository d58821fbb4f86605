#pragma once

#include "clap/ClapHosting.h"
#include "clap/ClapModule.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace ClapHosting
{
class HostTimer : public juce::Timer
{
public:
    explicit HostTimer (std::function<void()> f) : callback (std::move (f)) {}
    void timerCallback() override { callback(); }

private:
    std::function<void()> callback;
};

// The host side of one plug-in instance: the clap_host object the plug-in keeps, the
// plug-in and its extensions, and the timers and fds the plug-in asked for.
struct Connection
{
    Connection (std::shared_ptr<ClapModule> m, const Settings& s);
    ~Connection();

    bool create (const char* id, juce::String& error);

    // A strict host ends the run at a registration it has no callback for yet.
    void checkRegistration (const char* call) const;

    int audioChannels (bool isInput) const;

    static Connection& of (const clap_host* h) { return *static_cast<Connection*> (h->host_data); }

    //==============================================================================
    // The host's calls, as the plug-in makes them.
    static const void* getExtension (const clap_host* h, const char* id);
    static void requestCallback (const clap_host* h);
    static void markDirty (const clap_host* h);
    static bool registerTimer (const clap_host* h, uint32_t periodMs, clap_id* timerId);
    static bool unregisterTimer (const clap_host* h, clap_id timerId);
    static bool registerFd (const clap_host* h, int fd, uint32_t flags);
    static bool modifyFd (const clap_host* h, int fd, uint32_t flags);
    static bool unregisterFd (const clap_host* h, int fd);
    static bool requestResize (const clap_host* h, uint32_t width, uint32_t height);
    static void log (const clap_host*, int32_t severity, const char* message);
    static bool isMainThread (const clap_host*);
    static bool isAudioThread (const clap_host* h);

    //==============================================================================
    clap_host host {};
    std::shared_ptr<ClapModule> module;
    Settings settings;
    const clap_plugin* plugin = nullptr;

    const clap_plugin_audio_ports* audioPorts = nullptr;
    const clap_plugin_note_ports* notePorts = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_render* render = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timerExtension = nullptr;
    const clap_plugin_posix_fd_support* fdExtension = nullptr;

    std::map<clap_id, std::unique_ptr<HostTimer>> timers;
    clap_id nextTimerId = 1;
    std::set<int> fds;
    int timersEverRegistered = 0;
    std::atomic<int> timerCalls { 0 }, fdCalls { 0 };
    std::atomic<std::thread::id> audioThread {};
    std::function<void (int, int)> onResizeRequest;
    std::function<void()> onMarkDirty;
    bool extensionsRead = false;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

// The module's first plug-in, created and initialised with its extensions read.
std::unique_ptr<Connection> connect (const juce::File& file, const Settings& settings, juce::String& error);
} // namespace ClapHosting
