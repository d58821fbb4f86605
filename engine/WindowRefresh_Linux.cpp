// The X11 form. A peer starts its refresh timer at its display's rate each time its
// bounds are read again (when made, moved, resized or shown), with 100 Hz for a display
// that names no rate and no timer at all for a rate below zero; the rate is read from
// JUCE's list of displays, which is this process's own. A peer paints only once the
// server has copied its last picture (a shared-memory completion event, which Xlib may
// already hold in its queue, where no file-descriptor wake-up reports it).

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowRefresh.h"

namespace WindowRefresh
{
    bool stopPeerRefreshTimers()
    {
        constexpr double noRefreshTimer = -1.0;
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        bool changed = false;

        for (auto& display : displays.displays)
        {
            if (display.verticalFrequencyHz != noRefreshTimer)
            {
                display.verticalFrequencyHz = noRefreshTimer;
                changed = true;
            }
        }

        return changed;
    }

    void paintPendingRepaints (juce::ComponentPeer& peer)
    {
        auto* x11 = juce::XWindowSystem::getInstanceWithoutCreating();
        const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();

        if (x11 == nullptr || window == 0)
            return;

        x11->processPendingPaintsForWindow (window);

        if (x11->getNumPaintsPendingForWindow (window) == 0)
            peer.performAnyPendingRepaintsNow();
    }
}
