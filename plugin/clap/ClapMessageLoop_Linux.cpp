// The Linux form: JUCE's host-driven event loop and its internal fd registry.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapMessageLoop.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
constexpr uint32_t timerPeriodMs = 10;

const void* hostExtension (const clap_host& host, const char* id)
{
    return host.get_extension != nullptr ? host.get_extension (&host, id) : nullptr;
}

void makeThisTheMessageThread()
{
    auto* mm = juce::MessageManager::getInstance();

    if (! mm->isThisTheMessageThread())
        mm->setCurrentThreadAsMessageThread();
}
} // namespace

struct ClapMessageLoop::Impl : private juce::LinuxEventLoopInternal::Listener
{
    explicit Impl (const clap_host& h) : host (h)
    {
        timers = static_cast<const clap_host_timer_support*> (hostExtension (host, clapExtTimerSupport));
        fds = static_cast<const clap_host_posix_fd_support*> (hostExtension (host, clapExtPosixFdSupport));

        if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
            timers = nullptr;

        if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
            fds = nullptr;

        if (timers == nullptr || host.request_callback == nullptr)
        {
            // The host cannot call us regularly: JUCE runs its own message thread.
            useOwnThread();
            return;
        }

        // The host's main thread is JUCE's message thread from now on, but the timer and
        // the fds wait for the first callback on it: a host may refuse them until init()
        // has returned and it has read our extensions. Messages queue up meanwhile.
        hostLoop = std::make_unique<juce::SharedResourcePointer<juce::HostDrivenEventLoop>>();
        registrationPending = true;
        host.request_callback (&host);
    }

    void useOwnThread()
    {
        // Shares the loop's stopped thread first, so that it runs on once the loop has gone.
        ownThread = std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>();
        hostLoop.reset();
        timers = nullptr;
        fds = nullptr;
    }

    void registerWithHost()
    {
        if (! registrationPending)
            return;

        registrationPending = false;

        if (! timers->register_timer (&host, timerPeriodMs, &timerId))
        {
            timerId = clapInvalidId;
            useOwnThread();
            return;
        }

        if (fds != nullptr)
        {
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
            listening = true;
            syncFds();
        }
    }

    ~Impl() override
    {
        if (listening)
        {
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

            for (auto fd : registeredFds)
                fds->unregister_fd (&host, fd);
        }

        if (timers != nullptr && timerId != clapInvalidId)
            timers->unregister_timer (&host, timerId);
    }

    void dispatchPending()
    {
        if (hostLoop != nullptr)
            (*hostLoop)->processPendingEvents();
    }

    void onFd (int fd)
    {
        if (hostLoop == nullptr)
            return;

        makeThisTheMessageThread();
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

    // Hands the host the fds JUCE watches now, and takes back those it no longer does.
    void syncFds()
    {
        fdsChanged = false;
        auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort (current.begin(), current.end());

        for (auto fd : registeredFds)
            if (! std::binary_search (current.begin(), current.end(), fd))
                fds->unregister_fd (&host, fd);

        std::vector<int> kept;

        for (auto fd : current)
        {
            const bool known = std::binary_search (registeredFds.begin(), registeredFds.end(), fd);

            if (known || fds->register_fd (&host, fd, clapPosixFdRead))
                kept.push_back (fd);
        }

        registeredFds = std::move (kept);
    }

    void fdCallbacksChanged() override
    {
        // The host's fd calls belong on its main thread, which is JUCE's message thread here.
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            syncFds();
            return;
        }

        fdsChanged = true;

        if (host.request_callback != nullptr)
            host.request_callback (&host);
    }

    const clap_host& host;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;
    clap_id timerId = clapInvalidId;
    std::vector<int> registeredFds;   // sorted
    std::atomic<bool> fdsChanged { false };
    bool registrationPending = false;
    bool listening = false;

    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> ownThread;
    std::unique_ptr<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> hostLoop;
};

ClapMessageLoop::ClapMessageLoop (const clap_host& host)
    : impl (std::make_unique<Impl> (host))
{
}

ClapMessageLoop::~ClapMessageLoop() = default;

void ClapMessageLoop::onTimer (clap_id timerId)
{
    if (timerId == impl->timerId)
        impl->dispatchPending();
}

void ClapMessageLoop::onFd (int fd, uint32_t)
{
    impl->onFd (fd);
}

void ClapMessageLoop::registerWithHost()
{
    impl->registerWithHost();
}

void ClapMessageLoop::onMainThread()
{
    impl->registerWithHost();

    if (impl->listening && impl->fdsChanged.exchange (false))
        impl->syncFds();
}
