/*
 * Declares the C structs, callback tables and constants through which a host and a plug-in module
 * call each other without sharing a C++ class. Control starts at clap_plugin_entry: its
 * get_factory yields the factory, whose create_plugin takes a clap_host and returns a clap_plugin.
 * Further features are reached by passing a string to get_extension and casting the result to the
 * matching struct. The audio and events of a block travel through clap_process. Member order,
 * width and padding are the contract between separately built binaries, so a member can't be
 * moved, inserted or resized.
 */
#pragma once

// The part of the CLAP 1.2 plug-in ABI that Marovane2's CLAP adapter and its test host
// use: entry, factory, plug-in and host objects, the process call with its events and
// audio buffers, streams, and the audio-ports, note-ports, state, latency, render, gui,
// timer-support, posix-fd-support, log and thread-check extensions. Layouts follow the
// ABI's C definitions for the platform's C compiler; the checks at the end hold them to
// the sizes and offsets of the x86_64 and AArch64 Linux ABIs.

#include <cstddef>
#include <cstdint>

// C language linkage covers the function pointer types too, so both sides agree on how a call is
// made whatever language each was written in.
extern "C"
{

//==============================================================================
struct clap_version
{
    // Only major decides compatibility: 1.0.3 and 2.0.0 pass clapVersionIsCompatible, 0.26.0 does
    // not.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

using clap_version_t = clap_version;

constexpr clap_version clapVersion { 1, 2, 0 };

// A host or plug-in built for any 1.x version can talk to any other.
constexpr bool clapVersionIsCompatible (const clap_version& v) noexcept { return v.major >= 1; }

using clap_id = uint32_t;
constexpr clap_id clapInvalidId = UINT32_MAX;

enum : uint32_t
{
    // Room for the text and its closing zero, so a name holds at most 255 bytes. The port structs
    // embed an array of this size, and another value would change their layout.
    clapNameSize = 256,
    clapPathSize = 1024
};

//==============================================================================
struct clap_plugin;
struct clap_host;
struct clap_process;

struct clap_plugin_descriptor
{
    // The member has the same name as its type, which C++ does not let one struct use both ways;
    // the alias clap_version_t avoids that clash.
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;   // ends with a null pointer
};

struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    // C callbacks carry no object of their own. The plug-in stores its instance here, and a
    // callback finds it again through the clap_plugin pointer it is given.
    void* plugin_data;

    // A host runs these in order: init once after creation, activate, start_processing, the
    // process calls, then stop_processing, deactivate and destroy. Extensions of the host may be
    // asked for from init onwards.
    bool (*init) (const clap_plugin*);
    void (*destroy) (const clap_plugin*);
    // After this, frames_count of a process call stays within maxFrames, so buffers can be
    // allocated here and not on the audio thread.
    bool (*activate) (const clap_plugin*, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void (*deactivate) (const clap_plugin*);
    bool (*start_processing) (const clap_plugin*);
    void (*stop_processing) (const clap_plugin*);
    void (*reset) (const clap_plugin*);
    int32_t (*process) (const clap_plugin*, const clap_process*);
    const void* (*get_extension) (const clap_plugin*, const char* id);
    // Answers the host's request_callback, which may be called from another thread to get work
    // onto the main one.
    void (*on_main_thread) (const clap_plugin*);
};

struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;

    const void* (*get_extension) (const clap_host*, const char* id);
    void (*request_restart) (const clap_host*);
    void (*request_process) (const clap_host*);
    void (*request_callback) (const clap_host*);
};

constexpr const char* clapPluginFactoryId = "clap.plugin-factory";

struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory*);
    const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory*, uint32_t index);
    const clap_plugin* (*create_plugin) (const clap_plugin_factory*, const clap_host*, const char* pluginId);
};

struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*get_factory) (const char* factoryId);
};

//==============================================================================
// Events
struct clap_event_header
{
    uint32_t size;       // the whole event's size in bytes
    uint32_t time;       // sample offset in the block
    // Event numbers count only within their space: type 0 is a note-on in the core space and can
    // be something else in another, so this is tested before type.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

constexpr uint16_t clapCoreEventSpaceId = 0;

enum : uint16_t
{
    clapEventNoteOn = 0,
    clapEventNoteOff = 1,
    clapEventNoteChoke = 2,
    clapEventNoteEnd = 3,
    clapEventNoteExpression = 4,
    clapEventParamValue = 5,
    clapEventParamMod = 6,
    clapEventParamGestureBegin = 7,
    clapEventParamGestureEnd = 8,
    clapEventTransport = 9,
    clapEventMidi = 10,
    clapEventMidiSysex = 11,
    clapEventMidi2 = 12
};

enum : uint32_t
{
    clapEventIsLive = 1u << 0,
    clapEventDontRecord = 1u << 1
};

struct clap_event_note
{
    // The header comes first, so a clap_event_header pointer can be cast to the full event once
    // space, type and size have been checked.
    clap_event_header header;
    int32_t note_id;      // -1: none
    int16_t port_index;   // -1: any
    int16_t channel;      // 0..15, -1: any
    int16_t key;          // 0..127, -1: any
    double velocity;      // 0..1
};

struct clap_event_midi
{
    clap_event_header header;
    uint16_t port_index;
    // Three bytes whatever the message; a shorter one, such as a two-byte program change, leaves
    // the rest unused, and its length follows from the status byte.
    uint8_t data[3];
};

struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const clap_input_events*);
    // Valid for an index below what size returned. Events come sorted by time, and the result
    // points only to the header at the front of a larger struct.
    const clap_event_header* (*get) (const clap_input_events*, uint32_t index);
};

struct clap_output_events
{
    void* ctx;
    bool (*try_push) (const clap_output_events*, const clap_event_header*);
};

//==============================================================================
// Processing
struct clap_audio_buffer
{
    // One pointer per channel, channel_count in all. A buffer carries its samples in either data32
    // or data64, by the sample width in use.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n is a hint that channel n holds one value for the whole block: 3 marks both channels of
    // a stereo buffer.
    uint64_t constant_mask;
};

enum : int32_t
{
    clapProcessError = 0,
    clapProcessContinue = 1,
    clapProcessContinueIfNotQuiet = 2,
    clapProcessTail = 3,
    clapProcessSleep = 4
};

struct clap_event_transport;

struct clap_process
{
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

//==============================================================================
// Streams: read returns the bytes read (0 at the end, -1 on error); write returns the
// bytes written (-1 on error). Either may move fewer bytes than asked.
struct clap_istream
{
    void* ctx;
    int64_t (*read) (const clap_istream*, void* buffer, uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    int64_t (*write) (const clap_ostream*, const void* buffer, uint64_t size);
};

//==============================================================================
// Extensions
constexpr const char* clapExtAudioPorts = "clap.audio-ports";
constexpr const char* clapPortStereo = "stereo";

enum : uint32_t
{
    clapAudioPortIsMain = 1u << 0
};

struct clap_audio_port_info
{
    clap_id id;
    // Stored in the struct, not pointed to, so the plug-in copies the text into the host's memory
    // and no lifetime is shared.
    char name[clapNameSize];
    uint32_t flags;
    uint32_t channel_count;
    // Only a pointer crosses here, so it must refer to text that outlives the call, as the literal
    // behind clapPortStereo does.
    const char* port_type;
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    uint32_t (*count) (const clap_plugin*, bool isInput);
    bool (*get) (const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info*);
};

constexpr const char* clapExtNotePorts = "clap.note-ports";

enum : uint32_t
{
    clapNoteDialectClap = 1u << 0,
    clapNoteDialectMidi = 1u << 1,
    clapNoteDialectMidiMpe = 1u << 2,
    clapNoteDialectMidi2 = 1u << 3
};

struct clap_note_port_info
{
    clap_id id;
    // A set of dialect bits, while preferred_dialect holds one of them: 1 | 2 = 3 offers CLAP and
    // MIDI notes, with 1 or 2 as the preference.
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[clapNameSize];
};

struct clap_plugin_note_ports
{
    uint32_t (*count) (const clap_plugin*, bool isInput);
    bool (*get) (const clap_plugin*, uint32_t index, bool isInput, clap_note_port_info*);
};

constexpr const char* clapExtState = "clap.state";

struct clap_plugin_state
{
    // Streams may move part of a request, so both directions need a loop until all bytes are
    // through; false reports failure.
    bool (*save) (const clap_plugin*, const clap_ostream*);
    bool (*load) (const clap_plugin*, const clap_istream*);
};

struct clap_host_state
{
    void (*mark_dirty) (const clap_host*);
};

constexpr const char* clapExtLatency = "clap.latency";

struct clap_plugin_latency
{
    uint32_t (*get) (const clap_plugin*);
};

struct clap_host_latency
{
    void (*changed) (const clap_host*);
};

constexpr const char* clapExtRender = "clap.render";

using clap_plugin_render_mode = int32_t;

enum : clap_plugin_render_mode
{
    clapRenderRealtime = 0,
    clapRenderOffline = 1
};

struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const clap_plugin*);
    bool (*set) (const clap_plugin*, clap_plugin_render_mode mode);
};

constexpr const char* clapExtGui = "clap.gui";
constexpr const char* clapWindowApiX11 = "x11";

struct clap_window
{
    // Tells which member of the union is set. Reading x11 makes sense only after api compares
    // equal to clapWindowApiX11.
    const char* api;
    union
    {
        void* cocoa;
        // As wide as a pointer under LP64, so the union takes 8 bytes there; X11 itself uses this
        // type for window numbers.
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // The ratio is width to height in whole numbers, so 1.5 can be sent as 1500 to 1000; it
    // matters only with preserve_aspect_ratio set.
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin*, const char* api, bool isFloating);
    bool (*get_preferred_api) (const clap_plugin*, const char** api, bool* isFloating);
    bool (*create) (const clap_plugin*, const char* api, bool isFloating);
    void (*destroy) (const clap_plugin*);
    bool (*set_scale) (const clap_plugin*, double scale);
    bool (*get_size) (const clap_plugin*, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin*);
    bool (*get_resize_hints) (const clap_plugin*, clap_gui_resize_hints*);
    bool (*adjust_size) (const clap_plugin*, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin*, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin*, const clap_window*);
    bool (*set_transient) (const clap_plugin*, const clap_window*);
    void (*suggest_title) (const clap_plugin*, const char* title);
    bool (*show) (const clap_plugin*);
    bool (*hide) (const clap_plugin*);
};

struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host*);
    bool (*request_resize) (const clap_host*, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host*);
    bool (*request_hide) (const clap_host*);
    void (*closed) (const clap_host*, bool wasDestroyed);
};

constexpr const char* clapExtTimerSupport = "clap.timer-support";

struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin*, clap_id timerId);
};

struct clap_host_timer_support
{
    // The host writes the new timer's number through timerId; on_timer receives it on each tick
    // and unregister_timer needs it to stop.
    bool (*register_timer) (const clap_host*, uint32_t periodMs, clap_id* timerId);
    bool (*unregister_timer) (const clap_host*, clap_id timerId);
};

constexpr const char* clapExtPosixFdSupport = "clap.posix-fd-support";

enum : uint32_t
{
    clapPosixFdRead = 1u << 0,
    clapPosixFdWrite = 1u << 1,
    clapPosixFdError = 1u << 2
};

struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin*, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host*, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host*, int fd, uint32_t flags);
    bool (*unregister_fd) (const clap_host*, int fd);
};

constexpr const char* clapExtLog = "clap.log";

enum : int32_t
{
    clapLogDebug = 0,
    clapLogInfo = 1,
    clapLogWarning = 2,
    clapLogError = 3,
    clapLogFatal = 4,
    clapLogHostMisbehaving = 5,
    clapLogPluginMisbehaving = 6
};

struct clap_host_log
{
    void (*log) (const clap_host*, int32_t severity, const char* message);
};

constexpr const char* clapExtThreadCheck = "clap.thread-check";

struct clap_host_thread_check
{
    bool (*is_main_thread) (const clap_host*);
    bool (*is_audio_thread) (const clap_host*);
};

} // extern "C"

//==============================================================================
// A wrong layout here would make host and plug-in read each other's memory wrongly.
#if defined (__LP64__) && (defined (__x86_64__) || defined (__aarch64__))
static_assert (sizeof (clap_version) == 12);

// Twelve bytes of version, four of padding to align the first pointer, then three pointers: 12 + 4
// + 24 = 40.
static_assert (sizeof (clap_plugin_entry) == 40);
static_assert (offsetof (clap_plugin_entry, init) == 16);
static_assert (offsetof (clap_plugin_entry, get_factory) == 32);

static_assert (sizeof (clap_plugin_descriptor) == 88);
static_assert (offsetof (clap_plugin_descriptor, id) == 16);
static_assert (offsetof (clap_plugin_descriptor, url) == 40);
static_assert (offsetof (clap_plugin_descriptor, version) == 64);
static_assert (offsetof (clap_plugin_descriptor, features) == 80);

static_assert (sizeof (clap_plugin) == 96);
static_assert (offsetof (clap_plugin, init) == 16);
static_assert (offsetof (clap_plugin, process) == 72);
static_assert (offsetof (clap_plugin, on_main_thread) == 88);

static_assert (sizeof (clap_host) == 88);
static_assert (offsetof (clap_host, host_data) == 16);
static_assert (offsetof (clap_host, get_extension) == 56);
static_assert (offsetof (clap_host, request_callback) == 80);

static_assert (sizeof (clap_plugin_factory) == 24);

static_assert (sizeof (clap_event_header) == 16);
static_assert (offsetof (clap_event_header, time) == 4);
static_assert (offsetof (clap_event_header, space_id) == 8);
static_assert (offsetof (clap_event_header, type) == 10);
static_assert (offsetof (clap_event_header, flags) == 12);

// The key ends at byte 26 and the double needs a multiple of 8, so velocity starts at 32 and six
// bytes are padding.
static_assert (sizeof (clap_event_note) == 40);
static_assert (offsetof (clap_event_note, note_id) == 16);
static_assert (offsetof (clap_event_note, port_index) == 20);
static_assert (offsetof (clap_event_note, channel) == 22);
static_assert (offsetof (clap_event_note, key) == 24);
static_assert (offsetof (clap_event_note, velocity) == 32);

// The data ends at byte 21; the 4-byte alignment of the header rounds the size up to 24.
static_assert (sizeof (clap_event_midi) == 24);
static_assert (offsetof (clap_event_midi, port_index) == 16);
static_assert (offsetof (clap_event_midi, data) == 18);

static_assert (sizeof (clap_input_events) == 24);
static_assert (sizeof (clap_output_events) == 16);

static_assert (sizeof (clap_audio_buffer) == 32);
static_assert (offsetof (clap_audio_buffer, channel_count) == 16);
static_assert (offsetof (clap_audio_buffer, constant_mask) == 24);

static_assert (sizeof (clap_process) == 64);
static_assert (offsetof (clap_process, frames_count) == 8);
static_assert (offsetof (clap_process, transport) == 16);
static_assert (offsetof (clap_process, audio_outputs) == 32);
static_assert (offsetof (clap_process, audio_inputs_count) == 40);
static_assert (offsetof (clap_process, audio_outputs_count) == 44);
static_assert (offsetof (clap_process, in_events) == 48);
static_assert (offsetof (clap_process, out_events) == 56);

static_assert (sizeof (clap_istream) == 16);
static_assert (sizeof (clap_ostream) == 16);

// The name ends at 260 and the two 32-bit members after it at 268; four bytes of padding align
// port_type at 272, and four more at the end bring 284 to 288.
static_assert (sizeof (clap_audio_port_info) == 288);
static_assert (offsetof (clap_audio_port_info, name) == 4);
static_assert (offsetof (clap_audio_port_info, flags) == 260);
static_assert (offsetof (clap_audio_port_info, channel_count) == 264);
static_assert (offsetof (clap_audio_port_info, port_type) == 272);
static_assert (offsetof (clap_audio_port_info, in_place_pair) == 280);

static_assert (sizeof (clap_note_port_info) == 268);
static_assert (offsetof (clap_note_port_info, supported_dialects) == 4);
static_assert (offsetof (clap_note_port_info, preferred_dialect) == 8);
static_assert (offsetof (clap_note_port_info, name) == 12);

static_assert (sizeof (clap_plugin_audio_ports) == 16);
static_assert (sizeof (clap_plugin_note_ports) == 16);
static_assert (sizeof (clap_plugin_state) == 16);
static_assert (sizeof (clap_plugin_latency) == 8);
static_assert (sizeof (clap_plugin_render) == 16);
static_assert (offsetof (clap_plugin_render, set) == 8);

static_assert (sizeof (clap_window) == 16);
static_assert (offsetof (clap_window, x11) == 8);
// Three one-byte flags and one byte of padding, then two 32-bit numbers: 4 + 8 = 12.
static_assert (sizeof (clap_gui_resize_hints) == 12);
static_assert (offsetof (clap_gui_resize_hints, aspect_ratio_width) == 4);
static_assert (offsetof (clap_gui_resize_hints, aspect_ratio_height) == 8);
// Fifteen callbacks in a fixed order: set_parent is the eleventh, at 10 * 8 = 80, and hide the
// last, at 14 * 8 = 112.
static_assert (sizeof (clap_plugin_gui) == 15 * sizeof (void*));
static_assert (offsetof (clap_plugin_gui, set_parent) == 80);
static_assert (offsetof (clap_plugin_gui, hide) == 112);
static_assert (sizeof (clap_host_gui) == 40);

static_assert (sizeof (clap_plugin_timer_support) == 8);
static_assert (sizeof (clap_host_timer_support) == 16);
static_assert (sizeof (clap_plugin_posix_fd_support) == 8);
static_assert (sizeof (clap_host_posix_fd_support) == 24);
static_assert (sizeof (clap_host_log) == 8);
static_assert (sizeof (clap_host_thread_check) == 16);
#endif
