#pragma once

namespace juce { class ComponentPeer; }

// JUCE's Linux windows hand out their queued repaints from a timer of their own at the
// display's refresh rate, which runs whether or not anything waits to be painted. A
// window that stops it hands out its repaints itself.
namespace WindowRefresh
{
    // Keeps the refresh timer of every window of this process stopped: at once for a
    // window made from now on, and for one that exists at its next move, resize or
    // show. True when it changed anything (the first call, or the first after JUCE read
    // the displays again).
    bool stopPeerRefreshTimers();

    // What the peer's timer does on each tick: takes in the server's word that earlier
    // pictures have been copied, then paints what waits to be painted.
    void paintPendingRepaints (juce::ComponentPeer& peer);
}
