// A CLAP host as a DAW is one: dlopen, clap_entry, the plug-in factory, one plug-in
// object per instance, the host's extensions served on JUCE's message thread, blocks on
// the audio thread, state through streams, and the editor embedded into a host window.

#include "clap/ClapHosting.h"

#include "ClapAbi.h"
#include "platform/AudioThreadWatch.h"
#include "platform/Platform.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include <dlfcn.h>
#include <poll.h>

namespace ClapHosting
{
namespace
{
juce::String versionText (const clap_version& v)
{
    return juce::String (v.major) + "." + juce::String (v.minor) + "." + juce::String (v.revision);
}

juce::String text (const char* s)
{
    return s != nullptr ? juce::String (juce::CharPointer_UTF8 (s)) : juce::String();
}

juce::String quoted (const char* s)
{
    return "\"" + text (s) + "\"";
}

juce::String featureList (const clap_plugin_descriptor& d)
{
    juce::StringArray list;

    for (auto* f = d.features; f != nullptr && *f != nullptr; ++f)
        list.add (text (*f));

    return list.joinIntoString ("|");
}

//==============================================================================
// One loaded module per file, shared by its instances: init once, deinit at the end.
class ClapModule
{
public:
    static std::shared_ptr<ClapModule> open (const juce::File& file, juce::String& error)
    {
        static std::map<juce::String, std::weak_ptr<ClapModule>> modules;
        const auto path = file.getFullPathName();

        if (auto existing = modules[path].lock())
            return existing;

        if (! file.existsAsFile())
        {
            error = "no such file: " + path;
            return nullptr;
        }

        auto module = std::shared_ptr<ClapModule> (new ClapModule());
        module->handle = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (module->handle == nullptr)
        {
            error = "dlopen failed: " + text (dlerror());
            return nullptr;
        }

        module->entry = static_cast<const clap_plugin_entry*> (dlsym (module->handle, "clap_entry"));

        if (module->entry == nullptr)
        {
            error = "no clap_entry in " + path;
            return nullptr;
        }

        if (! clapVersionIsCompatible (module->entry->clap_version) || module->entry->init == nullptr)
        {
            error = "incompatible CLAP version " + versionText (module->entry->clap_version);
            return nullptr;
        }

        if (! module->entry->init (path.toRawUTF8()))
        {
            error = "clap_entry.init failed";
            return nullptr;
        }

        module->initialised = true;
        module->factory = static_cast<const clap_plugin_factory*> (module->entry->get_factory (clapPluginFactoryId));

        if (module->factory == nullptr)
        {
            error = "no plug-in factory";
            return nullptr;
        }

        modules[path] = module;
        return module;
    }

    ~ClapModule()
    {
        if (initialised && entry->deinit != nullptr)
            entry->deinit();

        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    bool initialised = false;

private:
    ClapModule() = default;
};

//==============================================================================
// JUCE's run loop keeps one callback per fd, while several plug-in instances (of one
// module, sharing its JUCE) may ask for the same fd: one registration serves them all.
class FdWatchers
{
public:
    using Callback = std::function<void (int)>;

    static void add (int fd, const void* owner, Callback callback)
    {
        auto& watchers = all()[fd];

        if (watchers.empty())
            juce::LinuxEventLoop::registerFdCallback (fd, [fd] (int) { dispatch (fd); }, POLLIN);

        watchers[owner] = std::move (callback);
    }

    static void remove (int fd, const void* owner)
    {
        auto it = all().find (fd);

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

        for (const auto& [owner, callback] : callbacks)
            if (all().count (fd) > 0 && all()[fd].count (owner) > 0)
                callback (fd);
    }
};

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
    Connection (std::shared_ptr<ClapModule> m, const Settings& s) : module (std::move (m)), settings (s)
    {
        host.clap_version = clapVersion;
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

    ~Connection()
    {
        *alive = false;

        if (plugin != nullptr)
            plugin->destroy (plugin);

        timers.clear();

        for (auto fd : fds)
            FdWatchers::remove (fd, this);
    }

    bool create (const char* id, juce::String& error)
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
            plugin->destroy (plugin);
            plugin = nullptr;
            return false;
        }

        audioPorts = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, clapExtAudioPorts));
        notePorts = static_cast<const clap_plugin_note_ports*> (plugin->get_extension (plugin, clapExtNotePorts));
        state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, clapExtState));
        latency = static_cast<const clap_plugin_latency*> (plugin->get_extension (plugin, clapExtLatency));
        render = static_cast<const clap_plugin_render*> (plugin->get_extension (plugin, clapExtRender));
        gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, clapExtGui));
        timerExtension = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, clapExtTimerSupport));
        fdExtension = static_cast<const clap_plugin_posix_fd_support*> (plugin->get_extension (plugin, clapExtPosixFdSupport));
        extensionsRead = true;
        return true;
    }

    // A strict host ends the run at a registration it has no callback for yet.
    void checkRegistration (const char* call) const
    {
        if (! settings.strict || extensionsRead)
            return;

        std::fprintf (stderr, "MarovaneHost: strict host: %s() called before init() returned and the plug-in's "
                              "timer and fd support were read\n", call);
        std::fflush (stderr);
        std::_Exit (6);
    }

    // The plug-in's mark_dirty: counted on the main thread, refused (and told) elsewhere.
    static void markDirty (const clap_host* h)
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

    int audioChannels (bool isInput) const
    {
        int total = 0;

        for (uint32_t i = 0; audioPorts != nullptr && i < audioPorts->count (plugin, isInput); ++i)
        {
            clap_audio_port_info info {};

            if (audioPorts->get (plugin, i, isInput, &info))
                total += (int) info.channel_count;
        }

        return total;
    }

    static Connection& of (const clap_host* h) { return *static_cast<Connection*> (h->host_data); }

    //==============================================================================
    static const void* getExtension (const clap_host* h, const char* id);

    static void requestCallback (const clap_host* h)
    {
        auto& c = of (h);
        juce::MessageManager::callAsync ([stillAlive = c.alive, &c]
        {
            if (*stillAlive && c.plugin != nullptr)
                c.plugin->on_main_thread (c.plugin);
        });
    }

    static bool registerTimer (const clap_host* h, uint32_t periodMs, clap_id* timerId)
    {
        auto& c = of (h);

        c.checkRegistration ("register_timer");

        if (timerId == nullptr || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
            return false;

        const auto id = c.nextTimerId++;
        auto timer = std::make_unique<HostTimer> ([&c, id]
        {
            ++c.timerCalls;

            if (c.timerExtension != nullptr)
                c.timerExtension->on_timer (c.plugin, id);
        });

        timer->startTimer ((int) juce::jmax (1u, periodMs));
        c.timers[id] = std::move (timer);
        *timerId = id;
        return true;
    }

    static bool unregisterTimer (const clap_host* h, clap_id timerId)
    {
        return of (h).timers.erase (timerId) > 0;
    }

    static bool registerFd (const clap_host* h, int fd, uint32_t flags)
    {
        auto& c = of (h);
        c.checkRegistration ("register_fd");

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

    static bool modifyFd (const clap_host* h, int fd, uint32_t flags)
    {
        return of (h).fds.count (fd) > 0 && (flags & clapPosixFdRead) != 0;
    }

    static bool unregisterFd (const clap_host* h, int fd)
    {
        auto& c = of (h);

        if (c.fds.erase (fd) == 0)
            return false;

        FdWatchers::remove (fd, &c);
        return true;
    }

    static bool requestResize (const clap_host* h, uint32_t width, uint32_t height)
    {
        auto& c = of (h);
        juce::MessageManager::callAsync ([stillAlive = c.alive, &c, width, height]
        {
            if (*stillAlive && c.onResizeRequest != nullptr)
                c.onResizeRequest ((int) width, (int) height);
        });
        return true;
    }

    static void log (const clap_host*, int32_t severity, const char* message)
    {
        std::fprintf (stderr, "CLAPLOG severity=%d %s\n", (int) severity, message != nullptr ? message : "");
    }

    static bool isMainThread (const clap_host*)
    {
        return juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    static bool isAudioThread (const clap_host* h)
    {
        return of (h).audioThread.load() == std::this_thread::get_id();
    }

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

const clap_host_timer_support hostTimers { Connection::registerTimer, Connection::unregisterTimer };
const clap_host_posix_fd_support hostFds { Connection::registerFd, Connection::modifyFd, Connection::unregisterFd };
const clap_host_gui hostGui { [] (const clap_host*) {}, Connection::requestResize,
                              [] (const clap_host*) { return false; }, [] (const clap_host*) { return false; },
                              [] (const clap_host*, bool) {} };
const clap_host_log hostLog { Connection::log };
const clap_host_thread_check hostThreadCheck { Connection::isMainThread, Connection::isAudioThread };
const clap_host_state hostState { Connection::markDirty };
const clap_host_latency hostLatency { [] (const clap_host*) {} };

const void* Connection::getExtension (const clap_host* h, const char* id)
{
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

    auto connection = std::make_unique<Connection> (module, settings);

    if (! connection->create (desc->id, error))
        return nullptr;

    return connection;
}

//==============================================================================
// Streams over memory, moving at most `chunk` bytes a call, as some DAWs do.
struct ReadStream
{
    const char* data = nullptr;
    int64_t size = 0, position = 0, chunk = 1000;
    clap_istream stream { this, read };

    static int64_t read (const clap_istream* s, void* buffer, uint64_t wanted)
    {
        auto& r = *static_cast<ReadStream*> (s->ctx);
        const auto n = juce::jmin ((int64_t) wanted, r.chunk, r.size - r.position);

        if (n > 0)
            std::memcpy (buffer, r.data + r.position, (size_t) n);

        r.position += n;
        return n;
    }
};

struct WriteStream
{
    juce::MemoryOutputStream out;
    int64_t chunk = 4096;
    clap_ostream stream { this, write };

    static int64_t write (const clap_ostream* s, const void* buffer, uint64_t size)
    {
        auto& w = *static_cast<WriteStream*> (s->ctx);
        const auto n = juce::jmin ((int64_t) size, w.chunk);
        return w.out.write (buffer, (size_t) n) ? n : -1;
    }
};

//==============================================================================
// The editor window's content: the plug-in's gui embedded into an X window of ours.
class EmbeddedEditor : public juce::AudioProcessorEditor
{
public:
    EmbeddedEditor (juce::AudioProcessor& owner, Connection& c) : juce::AudioProcessorEditor (owner), connection (c)
    {
        auto& gui = *connection.gui;
        created = gui.create (connection.plugin, clapWindowApiX11, false);

        uint32_t w = 0, h = 0;

        // The order the ABI lays down for an embedded window: create, can_resize,
        // get_size, then set_parent and show once our window is on the screen.
        if (created)
        {
            gui.can_resize (connection.plugin);
            gui.get_size (connection.plugin, &w, &h);
        }

        setSize (juce::jmax (10, (int) w), juce::jmax (10, (int) h));
        addAndMakeVisible (embedded);

        connection.onResizeRequest = [this] (int width, int height) { setSize (width, height); };
    }

    ~EmbeddedEditor() override
    {
        connection.onResizeRequest = nullptr;

        if (created)
        {
            connection.gui->hide (connection.plugin);
            connection.gui->destroy (connection.plugin);
        }

        embedded.removeClient();
    }

    bool isCreated() const { return created; }
    bool isAttached() const { return attached; }
    unsigned long getHostWindowId() { return embedded.getHostWindowID(); }

    void resized() override { embedded.setBounds (getLocalBounds()); }
    void visibilityChanged() override { attach(); }
    void parentHierarchyChanged() override { attach(); }

private:
    void attach()
    {
        if (attached || ! created || getPeer() == nullptr || ! isShowing())
            return;

        clap_window window {};
        window.api = clapWindowApiX11;
        window.x11 = embedded.getHostWindowID();
        attached = window.x11 != 0 && connection.gui->set_parent (connection.plugin, &window);

        if (attached)
            connection.gui->show (connection.plugin);
    }

    Connection& connection;
    juce::XEmbedComponent embedded { true, false };
    bool created = false, attached = false;
};

//==============================================================================
class ClapInstance : public juce::AudioPluginInstance
{
public:
    ClapInstance (std::unique_ptr<Connection> c, const juce::File& f)
        : juce::AudioPluginInstance (busesFor (*c)), connection (std::move (c)), file (f)
    {
        events.resize (4096);
        list.ctx = this;
        list.size = [] (const clap_input_events* l) { return (uint32_t) static_cast<ClapInstance*> (l->ctx)->numEvents; };
        list.get = [] (const clap_input_events* l, uint32_t i) -> const clap_event_header*
        {
            auto& self = *static_cast<ClapInstance*> (l->ctx);
            return i < (uint32_t) self.numEvents ? &self.events[i].header : nullptr;
        };
        outList.ctx = this;
        outList.try_push = [] (const clap_output_events*, const clap_event_header*) { return false; };

        if (connection->latency != nullptr)
            setLatencySamples ((int) connection->latency->get (connection->plugin));

        // The host hears of the plug-in's mark_dirty as a JUCE host hears of a VST3 plug-in's.
        connection->onMarkDirty = [this] { updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true)); };
    }

    ~ClapInstance() override
    {
        releaseResources();
        connection.reset();
    }

    Connection& getConnection() { return *connection; }
    bool lastLoadOk = false;

    //==============================================================================
    const juce::String getName() const override { return text (connection->plugin->desc->name); }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        const auto& desc = *connection->plugin->desc;
        d.name = text (desc.name);
        d.descriptiveName = text (desc.description);
        d.pluginFormatName = "CLAP";
        d.category = featureList (desc);
        d.manufacturerName = text (desc.vendor);
        d.version = text (desc.version);
        d.fileOrIdentifier = file.getFullPathName();
        d.uniqueId = d.deprecatedUid = juce::String (desc.id).hashCode();
        d.isInstrument = d.category.contains ("instrument");
        d.numInputChannels = connection->audioChannels (true);
        d.numOutputChannels = connection->audioChannels (false);
        d.hasSharedContainer = false;
    }

    void prepareToPlay (double rate, int block) override
    {
        releaseResources();
        setRateAndBufferSizeDetails (rate, block);
        active = connection->plugin->activate (connection->plugin, rate, 1, (uint32_t) juce::jmax (1, block));
    }

    // An export: the render extension tells the plug-in (main thread).
    void setNonRealtime (bool isNonRealtime) noexcept override
    {
        juce::AudioPluginInstance::setNonRealtime (isNonRealtime);

        if (connection->render != nullptr)
            connection->render->set (connection->plugin, isNonRealtime ? clapRenderOffline : clapRenderRealtime);
    }

    void releaseResources() override
    {
        // The audio thread has stopped by now: its last duty is done here.
        if (processing)
            connection->plugin->stop_processing (connection->plugin);

        processing = false;

        if (active)
            connection->plugin->deactivate (connection->plugin);

        active = false;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const auto n = buffer.getNumSamples();

        if (! active)
        {
            buffer.clear();
            return;
        }

        connection->audioThread = std::this_thread::get_id();

        if (! processing)
            processing = connection->plugin->start_processing (connection->plugin);

        numEvents = 0;

        for (const auto meta : midi)
        {
            if (numEvents >= (int) events.size())
                break;

            const auto m = meta.getMessage();
            const auto time = (uint32_t) juce::jlimit (0, juce::jmax (0, n - 1), meta.samplePosition);
            auto& e = events[(size_t) numEvents];

            if (! connection->settings.midiEvents && (m.isNoteOn() || m.isNoteOff()))
            {
                e.note = {};
                e.note.header = { sizeof (clap_event_note), time, clapCoreEventSpaceId,
                                  m.isNoteOn() ? clapEventNoteOn : clapEventNoteOff, clapEventIsLive };
                e.note.note_id = -1;
                e.note.port_index = 0;
                e.note.channel = (int16_t) (m.getChannel() - 1);
                e.note.key = (int16_t) m.getNoteNumber();
                e.note.velocity = m.getFloatVelocity();
            }
            else if (m.getRawDataSize() <= 3)
            {
                e.midi = {};
                e.midi.header = { sizeof (clap_event_midi), time, clapCoreEventSpaceId, clapEventMidi, clapEventIsLive };
                std::memcpy (e.midi.data, m.getRawData(), (size_t) m.getRawDataSize());
            }
            else
            {
                continue;
            }

            ++numEvents;
        }

        clap_audio_buffer out {};
        out.data32 = const_cast<float**> (buffer.getArrayOfWritePointers());
        out.channel_count = (uint32_t) buffer.getNumChannels();

        clap_process p {};
        p.steady_time = steadyTime;
        p.frames_count = (uint32_t) n;
        p.audio_outputs = &out;
        p.audio_outputs_count = 1;
        p.in_events = &list;
        p.out_events = &outList;

        int32_t status = clapProcessError;

        {
            const AudioThreadWatch watch;
            status = connection->plugin->process (connection->plugin, &p);
        }

        if (status == clapProcessError)
            buffer.clear();

        steadyTime += n;
    }

    using juce::AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return notePortCount (true) > 0; }
    bool producesMidi() const override { return notePortCount (false) > 0; }

    bool hasEditor() const override
    {
        return connection->gui != nullptr && connection->gui->is_api_supported (connection->plugin, clapWindowApiX11, false);
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        if (! hasEditor())
            return nullptr;

        auto editor = std::make_unique<EmbeddedEditor> (*this, *connection);
        return editor->isCreated() ? editor.release() : nullptr;
    }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override
    {
        WriteStream w;
        const bool ok = connection->state != nullptr && connection->state->save (connection->plugin, &w.stream);
        dest = ok ? w.out.getMemoryBlock() : juce::MemoryBlock();
    }

    void setStateInformation (const void* data, int size) override
    {
        ReadStream r;
        r.data = static_cast<const char*> (data);
        r.size = juce::jmax (0, size);
        lastLoadOk = connection->state != nullptr && connection->state->load (connection->plugin, &r.stream);
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // A CLAP plug-in's ports are what it declares.
        return layout.getMainOutputChannelSet().size() == connection->audioChannels (false)
            && layout.getMainInputChannelSet().size() == connection->audioChannels (true);
    }

private:
    static BusesProperties busesFor (const Connection& c)
    {
        BusesProperties buses;
        const auto inputs = c.audioChannels (true), outputs = c.audioChannels (false);

        if (inputs > 0)
            buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (inputs), true);

        if (outputs > 0)
            buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (outputs), true);

        return buses;
    }

    int notePortCount (bool isInput) const
    {
        return connection->notePorts != nullptr ? (int) connection->notePorts->count (connection->plugin, isInput) : 0;
    }

    union Event
    {
        clap_event_header header;
        clap_event_note note;
        clap_event_midi midi;
    };

    std::unique_ptr<Connection> connection;
    juce::File file;
    bool active = false, processing = false;
    int64_t steadyTime = 0;
    std::vector<Event> events;
    int numEvents = 0;
    clap_input_events list {};
    clap_output_events outList {};
};

ClapInstance* asClap (juce::AudioPluginInstance& instance)
{
    return dynamic_cast<ClapInstance*> (&instance);
}
} // namespace

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::File& file, const Settings& settings, juce::String& error)
{
    auto connection = connect (file, settings, error);

    if (connection == nullptr)
        return nullptr;

    return std::make_unique<ClapInstance> (std::move (connection), file);
}

bool describe (const juce::File& file, const Settings& settings, juce::StringArray& lines, juce::String& error)
{
    auto connection = connect (file, settings, error);

    if (connection == nullptr)
        return false;

    const auto& module = *connection->module;
    const auto& desc = *connection->plugin->desc;
    const auto* factory = module.factory;

    lines.add ("CLAPENTRY version=" + versionText (module.entry->clap_version)
               + " plugins=" + juce::String (factory->get_plugin_count (factory))
               + " descriptorPastEnd=" + juce::String (factory->get_plugin_descriptor (factory, 1) == nullptr ? "null" : "set"));
    lines.add ("CLAPDESC id=" + text (desc.id) + " name=" + quoted (desc.name) + " vendor=" + quoted (desc.vendor)
               + " version=" + quoted (desc.version) + " description=" + quoted (desc.description)
               + " url=" + quoted (desc.url) + " manual_url=" + quoted (desc.manual_url)
               + " support_url=" + quoted (desc.support_url) + " features=" + featureList (desc)
               + " clapVersion=" + versionText (desc.clap_version));

    const auto* plugin = connection->plugin;
    juce::String ports = "CLAPPORTS";

    for (const bool isInput : { true, false })
    {
        const auto* ap = connection->audioPorts;
        const auto count = ap != nullptr ? ap->count (plugin, isInput) : 0;
        ports << (isInput ? " audioIn=" : " audioOut=") << (int) count;

        for (uint32_t i = 0; i < count; ++i)
        {
            clap_audio_port_info info {};

            if (ap->get (plugin, i, isInput, &info))
                ports << (isInput ? " in" : " out") << (int) i << "=" << juce::String (info.name).replaceCharacter (' ', '_')
                      << ":" << (int) info.channel_count << ":" << text (info.port_type)
                      << ((info.flags & clapAudioPortIsMain) != 0 ? ":main" : "");
        }
    }

    for (const bool isInput : { true, false })
    {
        const auto* np = connection->notePorts;
        const auto count = np != nullptr ? np->count (plugin, isInput) : 0;
        ports << (isInput ? " noteIn=" : " noteOut=") << (int) count;

        for (uint32_t i = 0; i < count; ++i)
        {
            clap_note_port_info info {};

            if (np->get (plugin, i, isInput, &info))
                ports << (isInput ? " noteIn" : " noteOut") << (int) i << "dialects=" << (int) info.supported_dialects
                      << " noteIn" << (int) i << "preferred=" << (int) info.preferred_dialect;
        }
    }

    lines.add (ports);

    juce::String ext = "CLAPEXT";
    const char* ids[] = { clapExtAudioPorts, clapExtNotePorts, clapExtState, clapExtLatency, clapExtRender, clapExtGui,
                          clapExtTimerSupport, clapExtPosixFdSupport, "clap.params", "clap.no-such-extension" };

    for (auto* id : ids)
        ext << " " << juce::String (id).fromFirstOccurrenceOf ("clap.", false, false) << "="
            << (plugin->get_extension (plugin, id) != nullptr ? 1 : 0);

    if (connection->latency != nullptr)
        ext << " latency=" << (int) connection->latency->get (plugin);

    if (connection->render != nullptr)
        ext << " hardRealtime=" << (connection->render->has_hard_realtime_requirement (plugin) ? 1 : 0);

    if (connection->gui != nullptr)
        ext << " guiX11=" << (connection->gui->is_api_supported (plugin, clapWindowApiX11, false) ? 1 : 0)
            << " guiX11Floating=" << (connection->gui->is_api_supported (plugin, clapWindowApiX11, true) ? 1 : 0);

    lines.add (ext);
    return true;
}

juce::StringArray probe (const juce::File& file)
{
    juce::StringArray lines;
    auto add = [&lines] (const juce::String& name, const juce::String& value) { lines.add ("PROBE " + name + "=" + value); };
    auto flag = [] (bool b) { return juce::String (b ? 1 : 0); };

    juce::String error;
    auto module = ClapModule::open (file, error);

    if (module == nullptr)
    {
        add ("error", error.quoted());
        return lines;
    }

    const auto* factory = module->factory;
    add ("unknownFactory", module->entry->get_factory ("clap.no-such-factory") == nullptr ? "null" : "set");
    add ("nullFactoryId", module->entry->get_factory (nullptr) == nullptr ? "null" : "set");
    add ("descriptorPastEnd", factory->get_plugin_descriptor (factory, 1) == nullptr ? "null" : "set");

    Settings quiet;
    quiet.offerExtensions = false;
    Connection c (module, quiet);

    add ("createUnknownId", factory->create_plugin (factory, &c.host, "com.example.other") == nullptr ? "null" : "set");
    add ("createNullId", factory->create_plugin (factory, &c.host, nullptr) == nullptr ? "null" : "set");
    add ("createNullHost", factory->create_plugin (factory, nullptr, "com.keldrith.marovane2") == nullptr ? "null" : "set");

    if (! c.create ("com.keldrith.marovane2", error))
    {
        add ("error", error.quoted());
        return lines;
    }

    const auto* p = c.plugin;
    add ("secondInit", flag (p->init (p)));
    add ("unknownExtension", p->get_extension (p, "clap.no-such-extension") == nullptr ? "null" : "set");
    add ("nullExtension", p->get_extension (p, nullptr) == nullptr ? "null" : "set");

    // Render modes: the two the ABI names, and one it does not.
    const auto* render = static_cast<const clap_plugin_render*> (p->get_extension (p, clapExtRender));
    add ("renderOffline", render != nullptr ? flag (render->set (p, clapRenderOffline)) : "none");
    add ("renderRealtime", render != nullptr ? flag (render->set (p, clapRenderRealtime)) : "none");
    add ("renderUnknownMode", render != nullptr ? flag (render->set (p, 7)) : "none");

    // Processing out of order.
    std::vector<float> left (4096), right (4096);
    float* channels[] = { left.data(), right.data() };
    clap_audio_buffer out { channels, nullptr, 2, 0, 0 };

    clap_event_note note {};
    note.header = { sizeof (clap_event_note), 0, clapCoreEventSpaceId, clapEventNoteOn, 0 };
    note.port_index = 0;
    note.key = 16;
    note.velocity = 0.8;
    const clap_event_header* noteEvents[] = { &note.header };
    clap_input_events in { noteEvents, [] (const clap_input_events*) { return 1u; },
                           [] (const clap_input_events* l, uint32_t i) { return i == 0 ? static_cast<const clap_event_header* const*> (l->ctx)[0] : nullptr; } };
    clap_input_events none { nullptr, [] (const clap_input_events*) { return 0u; }, [] (const clap_input_events*, uint32_t) -> const clap_event_header* { return nullptr; } };

    auto process = [&] (uint32_t frames, clap_audio_buffer* outputs, uint32_t outputCount, const clap_input_events* events)
    {
        clap_process pr {};
        pr.frames_count = frames;
        pr.audio_outputs = outputs;
        pr.audio_outputs_count = outputCount;
        pr.in_events = events;
        return juce::String (p->process (p, &pr));
    };

    add ("processBeforeActivate", process (256, &out, 1, &none));
    add ("processNull", juce::String (p->process (p, nullptr)));
    add ("startBeforeActivate", flag (p->start_processing (p)));
    add ("activateZeroRate", flag (p->activate (p, 0.0, 1, 512)));
    add ("activateNoFrames", flag (p->activate (p, 48000.0, 1, 0)));
    add ("activate", flag (p->activate (p, 48000.0, 1, 512)));
    add ("secondActivate", flag (p->activate (p, 44100.0, 1, 512)));
    add ("startProcessing", flag (p->start_processing (p)));

    // Blocks a host should not send: longer than the maximum (with a note past its end),
    // without outputs, mono, empty; a note that arrives in any of them still counts.
    note.header.time = 5000;
    std::fill (left.begin(), left.end(), 1.0f);
    add ("processTooLong", process (4096, &out, 1, &in));
    add ("tooLongSilent", flag (std::all_of (left.begin(), left.end(), [] (float v) { return v == 0.0f; })));
    add ("processNoOutputs", process (256, nullptr, 0, &in));
    clap_audio_buffer mono { channels, nullptr, 1, 0, 0 };
    add ("processMono", process (256, &mono, 1, &in));
    clap_audio_buffer nullChannels { nullptr, nullptr, 2, 0, 0 };
    add ("processNullChannels", process (256, &nullChannels, 1, &in));
    add ("processEmpty", process (0, &out, 1, &in));
    add ("processNullEvents", process (256, &out, 1, nullptr));

    // Bad events: wrong sizes, foreign spaces, keys and channels out of range, MIDI that is not.
    struct BadEvents
    {
        clap_event_note shortNote {}, foreign {}, badKey {}, badChannel {};
        clap_event_midi badMidi {}, sysexStart {};
        const clap_event_header* list[6] {};
    } bad;
    bad.shortNote.header = { 8, 0, clapCoreEventSpaceId, clapEventNoteOn, 0 };
    bad.foreign.header = { sizeof (clap_event_note), 0, 7, clapEventNoteOn, 0 };
    bad.badKey.header = { sizeof (clap_event_note), 0, clapCoreEventSpaceId, clapEventNoteOn, 0 };
    bad.badKey.key = 300;
    bad.badChannel.header = bad.badKey.header;
    bad.badChannel.key = 15;
    bad.badChannel.channel = 40;
    bad.badMidi.header = { sizeof (clap_event_midi), 0, clapCoreEventSpaceId, clapEventMidi, 0 };
    bad.badMidi.data[0] = 0x90;
    bad.badMidi.data[1] = 0x8f;
    bad.sysexStart.header = bad.badMidi.header;
    bad.sysexStart.data[0] = 0xf0;
    bad.list[0] = &bad.shortNote.header;
    bad.list[1] = &bad.foreign.header;
    bad.list[2] = &bad.badKey.header;
    bad.list[3] = &bad.badChannel.header;
    bad.list[4] = &bad.badMidi.header;
    bad.list[5] = &bad.sysexStart.header;
    clap_input_events badList { bad.list, [] (const clap_input_events*) { return 7u; },   // one more than there are
                                [] (const clap_input_events* l, uint32_t i) { return i < 6 ? static_cast<const clap_event_header* const*> (l->ctx)[i] : nullptr; } };
    add ("processBadEvents", process (256, &out, 1, &badList));

    p->reset (p);
    p->stop_processing (p);
    p->stop_processing (p);

    // State through broken streams.
    auto load = [p, &c] (const clap_istream* s) { return juce::String (c.state->load (p, s) ? 1 : 0); };
    WriteStream full;
    full.chunk = 1;   // one byte a call
    add ("saveByteByByte", flag (c.state->save (p, &full.stream)));
    const auto saved = full.out.getMemoryBlock();
    add ("savedSize", juce::String ((int) saved.getSize()));

    clap_ostream failing { nullptr, [] (const clap_ostream*, const void*, uint64_t) -> int64_t { return -1; } };
    clap_ostream stuck { nullptr, [] (const clap_ostream*, const void*, uint64_t) -> int64_t { return 0; } };
    add ("saveNullStream", flag (c.state->save (p, nullptr)));
    add ("saveFailingStream", flag (c.state->save (p, &failing)));
    add ("saveStuckStream", flag (c.state->save (p, &stuck)));

    clap_istream erroring { nullptr, [] (const clap_istream*, void*, uint64_t) -> int64_t { return -1; } };
    clap_istream overlong { nullptr, [] (const clap_istream*, void*, uint64_t size) -> int64_t { return (int64_t) size + 10; } };
    ReadStream empty;
    ReadStream shortState;
    shortState.data = static_cast<const char*> (saved.getData());
    shortState.size = (int64_t) saved.getSize() / 2;
    ReadStream garbage;
    garbage.data = "this is not a state block at all";
    garbage.size = (int64_t) std::strlen (garbage.data);
    ReadStream whole;
    whole.data = static_cast<const char*> (saved.getData());
    whole.size = (int64_t) saved.getSize();
    whole.chunk = 7;

    add ("loadNullStream", load (nullptr));
    add ("loadErroringStream", load (&erroring));
    add ("loadOverlongRead", load (&overlong));
    add ("loadEmptyStream", load (&empty.stream));
    add ("loadShortState", load (&shortState.stream));
    add ("loadGarbage", load (&garbage.stream));
    add ("loadWholeState", load (&whole.stream));

    // Ports asked for what is not there.
    clap_audio_port_info portInfo {};
    clap_note_port_info noteInfo {};
    add ("audioPortPastEnd", flag (c.audioPorts->get (p, 1, false, &portInfo)));
    add ("audioInputPort", flag (c.audioPorts->get (p, 0, true, &portInfo)));
    add ("audioPortNullInfo", flag (c.audioPorts->get (p, 0, false, nullptr)));
    add ("noteOutputPort", flag (c.notePorts->get (p, 0, false, &noteInfo)));
    add ("notePortNullInfo", flag (c.notePorts->get (p, 0, true, nullptr)));

    // The gui asked for what it does not do.
    const auto* gui = c.gui;
    add ("guiFloating", flag (gui->is_api_supported (p, clapWindowApiX11, true)));
    add ("guiWin32", flag (gui->is_api_supported (p, "win32", false)));
    add ("guiNullApi", flag (gui->is_api_supported (p, nullptr, false)));
    add ("guiCreateCocoa", flag (gui->create (p, "cocoa", false)));
    add ("guiSizeBeforeCreate", flag (gui->get_size (p, nullptr, nullptr)));
    add ("guiCreate", flag (gui->create (p, clapWindowApiX11, false)));
    add ("guiSecondCreate", flag (gui->create (p, clapWindowApiX11, false)));
    add ("guiNullParent", flag (gui->set_parent (p, nullptr)));
    clap_window wrongApi {};
    wrongApi.api = "win32";
    wrongApi.ptr = nullptr;
    add ("guiWrongParentApi", flag (gui->set_parent (p, &wrongApi)));
    add ("guiTransient", flag (gui->set_transient (p, &wrongApi)));
    add ("guiSizeNullOut", flag (gui->get_size (p, nullptr, nullptr)));
    gui->destroy (p);
    gui->destroy (p);

    // Foreign and null plug-in pointers.
    clap_plugin foreign = *p;
    foreign.plugin_data = nullptr;
    foreign.desc = nullptr;
    add ("foreignPluginProcess", juce::String (p->process (&foreign, nullptr)));
    add ("foreignPluginExtension", p->get_extension (&foreign, clapExtState) == nullptr ? "null" : "set");

    p->deactivate (p);
    p->deactivate (p);
    add ("processAfterDeactivate", process (256, &out, 1, &none));

    // Destroyed while active: the plug-in deactivates itself.
    add ("reactivate", flag (p->activate (p, 48000.0, 1, 512)));
    add ("done", "1");
    return lines;
}

bool lastStateLoadOk (juce::AudioPluginInstance& instance)
{
    auto* clap = asClap (instance);
    return clap != nullptr && clap->lastLoadOk;
}

juce::String editorSizes (juce::AudioPluginInstance& instance)
{
    auto* clap = asClap (instance);

    if (clap == nullptr || clap->getConnection().gui == nullptr || dynamic_cast<EmbeddedEditor*> (instance.getActiveEditor()) == nullptr)
        return "none=1";

    const auto& gui = *clap->getConnection().gui;
    const auto* p = clap->getConnection().plugin;
    auto size = [&]
    {
        uint32_t w = 0, h = 0;
        return gui.get_size (p, &w, &h) ? juce::String (w) + "x" + juce::String (h) : juce::String ("none");
    };
    auto adjusted = [&] (uint32_t w, uint32_t h)
    {
        return gui.adjust_size (p, &w, &h) ? juce::String (w) + "x" + juce::String (h) : juce::String ("none");
    };

    clap_gui_resize_hints hints {};
    const bool hasHints = gui.get_resize_hints (p, &hints);
    juce::String line;
    line << "size=" << size() << " canResize=" << (gui.can_resize (p) ? 1 : 0)
         << " hints=" << (hasHints ? juce::String (hints.can_resize_horizontally ? 1 : 0) + "," + juce::String (hints.can_resize_vertically ? 1 : 0)
                                       + "," + juce::String (hints.preserve_aspect_ratio ? 1 : 0)
                                   : juce::String ("none"))
         << " adjustSmall=" << adjusted (10, 10) << " adjustLarge=" << adjusted (5000, 5000)
         << " setTooSmall=" << (gui.set_size (p, 10, 10) ? 1 : 0);
    line << " setSize=" << (gui.set_size (p, 1200, 800) ? 1 : 0) << " sizeAfter=" << size();
    gui.set_size (p, 1000, 700);
    line << " hide=" << (gui.hide (p) ? 1 : 0) << " show=" << (gui.show (p) ? 1 : 0);
    return line;
}

juce::String embeddingInfo (juce::AudioPluginInstance& instance)
{
    auto* editor = dynamic_cast<EmbeddedEditor*> (instance.getActiveEditor());

    if (editor == nullptr)
        return "attached=0 hostWindowChildren=-1";

    return "attached=" + juce::String (editor->isAttached() ? 1 : 0)
         + " hostWindowChildren=" + juce::String (countX11ChildWindows (editor->getHostWindowId()));
}

juce::String audioThreadStatistics()
{
    if (! AudioThreadWatch::isAvailable())
        return "counted=0";

    const auto c = AudioThreadWatch::counts();
    return "counted=1 processCalls=" + juce::String (c.watchedCalls) + " heapCalls=" + juce::String (c.heapCalls)
         + " lockCalls=" + juce::String (c.lockCalls);
}

juce::String loopStatistics (juce::AudioPluginInstance& instance)
{
    auto* clap = asClap (instance);

    if (clap == nullptr)
        return {};

    auto& c = clap->getConnection();
    return "timers=" + juce::String ((int) c.timers.size()) + " timerCalls=" + juce::String (c.timerCalls.load())
         + " fds=" + juce::String ((int) c.fds.size()) + " fdCalls=" + juce::String (c.fdCalls.load());
}
} // namespace ClapHosting
