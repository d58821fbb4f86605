// The ring and the queue with a real second thread playing the engine: it fills the
// ring and drains the queue while this thread reads audio and sends commands.

#include "SessionTestHelpers.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace SessionTest;

namespace
{
    // Frame numbers travel as floats. Up to 2^24 every whole number has an exact float, so 600000
    // can be compared with == without rounding.
    constexpr int totalFrames = 600000;
    constexpr int totalCommands = 4000;

    using Clock = std::chrono::steady_clock;

    // Plain fields without atomics: the engine thread writes them and the test reads them only
    // after join(), which makes the writes visible.
    struct EngineThreadResult
    {
        int framesWritten = 0;
        int commandsTaken = 0;
        int commandsOutOfOrder = 0;
        bool timedOut = false;
    };

    // The engine's side, written from the layout alone: samples before the write index,
    // the flag cleared before the read index moves.
    void runEngineSide (SharedMemoryManager& m, EngineThreadResult& result, Clock::time_point deadline)
    {
        auto* h = m.header;
        char* base = m.base();
        auto& readIndex = *reinterpret_cast<std::atomic<int32_t>*> (base + Session::readIndexOffset);
        auto& writeIndex = *reinterpret_cast<std::atomic<int32_t>*> (base + Session::writeIndexOffset);
        auto* ring = reinterpret_cast<float*> (base + Session::ringOffset);

        int nextFrame = 0;
        int blockSize = 1;

        while (nextFrame < totalFrames || result.commandsTaken < totalCommands)
        {
            if (Clock::now() > deadline)
            {
                result.timedOut = true;
                break;
            }

            bool didWork = false;

            // Takes every command that is ready before offering audio, so a full ring cannot hold
            // up the queue.
            for (;;)
            {
                const int r = readIndex.load();

                if (r == writeIndex.load())
                    break;

                auto& flag = *reinterpret_cast<std::atomic<uint8_t>*> (base + Session::slotsOffset + (size_t) r * Session::slotSize);

                // A moved write index alone does not make the slot readable: bit 0 of its flag
                // must be set too. Otherwise the slot is left for a later pass.
                if ((flag.load() & 1) == 0)
                    break;

                // The text is copied out while the flag is still set. Once the flag is cleared and
                // the read index has moved, a sender may overwrite the slot.
                const juce::String text (juce::CharPointer_UTF8 (base + Session::slotsOffset + (size_t) r * Session::slotSize + 1));

                // The count of commands taken doubles as the number expected next, so a lost,
                // repeated or swapped command shows up here.
                if (text != "cmd " + juce::String (result.commandsTaken))
                    ++result.commandsOutOfOrder;

                ++result.commandsTaken;
                flag.exchange (0);
                readIndex.exchange ((r + 1) % Session::numSlots);
                didWork = true;
            }

            if (nextFrame < totalFrames)
            {
                // Relaxed is enough for the write index because this thread is the only one that
                // changes it. The read index belongs to the other side and is loaded with acquire,
                // so the sample writes below cannot move ahead of it.
                const int w = h->audioWriteIndex.load (std::memory_order_relaxed);
                const int rr = h->audioReadIndex.load (std::memory_order_acquire);
                const int frames = juce::jmin (blockSize, totalFrames - nextFrame);

                // A block goes in whole or not at all. When it does not fit, the same frames are
                // tried again on the next pass.
                if (Session::maxWaitingFrames - Session::framesWaiting (w, rr) >= frames)
                {
                    int wi = w;

                    for (int i = 0; i < frames; ++i)
                    {
                        // Frame 0 is written as 1 and -1, frame 1 as 2 and -2. No real frame is
                        // ever zero, which lets the reader tell padding from audio, and the
                        // opposite signs expose a frame whose halves do not belong together.
                        ring[wi] = (float) (nextFrame + 1);
                        ring[wi + 1] = -(float) (nextFrame + 1);
                        ++nextFrame;
                        // The indices count floats, not frames, so one stereo frame moves them by
                        // two.
                        wi = (wi + 2) % Session::ringFloats;
                    }

                    // The release store publishes the samples written above; a reader that sees
                    // the new index also sees them.
                    h->audioWriteIndex.store (wi, std::memory_order_release);
                    // Gives 1, 14, 27 and so on, at most 996 + 13 = 1009, so that block edges keep
                    // falling at different places in the ring.
                    blockSize = blockSize % 997 + 13;
                    didWork = true;
                }
            }

            if (! didWork)
                std::this_thread::yield();
        }

        result.framesWritten = nextFrame;
    }
}

TEST (SessionConcurrency, EverySampleAndCommandArrivesInOrder)
{
    auto m = makeCreator();
    m->header->engineReady.exchange (1);

    // Both loops share this deadline, so if one side stalls the test fails instead of hanging.
    const auto deadline = Clock::now() + std::chrono::seconds (90);
    EngineThreadResult engineResult;
    std::thread engine ([&] { runEngineSide (*m, engineResult, deadline); });

    juce::AudioBuffer<float> dest (2, 1024);
    int expectedFrame = 0;
    int commandsSent = 0;
    int wrongFrames = 0;
    int tornFrames = 0;
    int badPadding = 0;
    int blockSize = 1;
    bool timedOut = false;

    while (expectedFrame < totalFrames || commandsSent < totalCommands)
    {
        if (Clock::now() > deadline)
        {
            timedOut = true;
            // Leaves the loop but not the test: the thread still has to be joined below, as
            // destroying a joinable std::thread ends the process.
            break;
        }

        // A refused command keeps its number and is sent again on the next pass, so the engine
        // sees the numbers without gaps.
        if (commandsSent < totalCommands && m->sendCommand ("cmd " + juce::String (commandsSent)))
            ++commandsSent;

        // All the audio has arrived and only commands are left to send; popping more would just
        // return padding.
        if (expectedFrame >= totalFrames)
        {
            std::this_thread::yield();
            continue;
        }

        m->popAudio (dest, blockSize);
        const float* left = dest.getReadPointer (0);
        const float* right = dest.getReadPointer (1);
        bool padding = false;

        for (int i = 0; i < blockSize; ++i)
        {
            if (! padding && left[i] == 0.0f && right[i] == 0.0f)
                padding = true;   // the ring ran dry: the rest of the block is zeros

            if (padding)
            {
                if (left[i] != 0.0f || right[i] != 0.0f)
                    ++badPadding;
                continue;
            }

            // The expected number moves on even after a mismatch, so a single lost frame makes all
            // later ones count as wrong.
            if (left[i] != (float) (expectedFrame + 1))
                ++wrongFrames;

            if (right[i] != -left[i])
                ++tornFrames;

            ++expectedFrame;
        }

        blockSize = blockSize % 1017 + 7;   // 7..1023, within the destination

        if (padding)
            std::this_thread::yield();
    }

    engine.join();

    EXPECT_FALSE (timedOut);
    EXPECT_FALSE (engineResult.timedOut);
    EXPECT_EQ (expectedFrame, totalFrames);
    EXPECT_EQ (engineResult.framesWritten, totalFrames);
    EXPECT_EQ (wrongFrames, 0);
    EXPECT_EQ (tornFrames, 0);
    EXPECT_EQ (badPadding, 0);
    EXPECT_EQ (engineResult.commandsTaken, totalCommands);
    EXPECT_EQ (engineResult.commandsOutOfOrder, 0);
}

TEST (SessionConcurrency, TwoWritersInOneInstanceNeverShareASlot)
{
    auto m = makeCreator();
    m->header->engineReady.exchange (1);

    constexpr int perThread = 1500;
    const auto deadline = Clock::now() + std::chrono::seconds (60);
    std::atomic<bool> stop { false };
    std::atomic<int> taken { 0 };
    std::atomic<int> malformed { 0 };
    juce::StringArray received;

    std::thread engine ([&]
    {
        // This thread is the only reader of the queue, so it can check the index and the flag in
        // separate steps without another thread taking the slot in between.
        while (! stop.load() && Clock::now() < deadline)
        {
            const int r = m->commandReadIndex().load();

            if (r == m->commandWriteIndex().load() || (m->slotFlag (r).load() & 1) == 0)
            {
                std::this_thread::yield();
                continue;
            }

            const juce::String text (juce::CharPointer_UTF8 (m->slotText (r)));

            if (! (text.startsWith ("a ") || text.startsWith ("b ")))
                ++malformed;

            // The array has no lock: only this thread touches it until join(), and the test reads
            // it afterwards.
            received.add (text);
            m->slotFlag (r).exchange (0);
            m->commandReadIndex().exchange ((r + 1) % Session::numSlots);
            // Counted after the text is stored and the slot is released, so the wait below cannot
            // end before the last command has been recorded.
            ++taken;
        }
    });

    auto writer = [&] (const char* prefix)
    {
        // The number advances only when the send succeeds, so each writer's sequence has no gaps
        // even when the queue is full.
        for (int i = 0; i < perThread && Clock::now() < deadline;)
            if (m->sendCommand (juce::String (prefix) + juce::String (i)))
                ++i;
            else
                std::this_thread::yield();
    };

    std::thread a (writer, "a ");
    std::thread b (writer, "b ");
    a.join();
    b.join();

    // The reader checks the stop flag before it looks at the queue, so stopping it earlier could
    // leave commands behind.
    while (taken.load() < 2 * perThread && Clock::now() < deadline)
        std::this_thread::yield();

    stop = true;
    engine.join();

    ASSERT_EQ (taken.load(), 2 * perThread);
    EXPECT_EQ (malformed.load(), 0);

    // Each writer's commands arrive in its own order.
    int nextA = 0, nextB = 0;

    // The two writers may interleave in any way, so each prefix has its own counter. For example a
    // 0, b 0, b 1, a 1 is a valid order.
    for (auto& text : received)
    {
        if (text.startsWith ("a "))
            EXPECT_EQ (text.substring (2).getIntValue(), nextA++);
        else
            EXPECT_EQ (text.substring (2).getIntValue(), nextB++);
    }
}
