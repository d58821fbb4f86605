// The saved state: round trip through the host's state block, reading rules, restores
// from other threads, and saves on other threads while the playlist is being edited.

#include "PluginTestSupport.h"
#include "PluginProcessor.h"
#include "FakeEngineSide.h"
#include "SavedStateBlock.h"

#include <cstring>
#include <iostream>
#include <thread>

using namespace PluginTest;

namespace
{
    // The fields vary with n so that a lost or swapped one shows: item 1 has pitch -4, delay 13
    // and xfade on, item 2 has pitch -3, delay 14 and xfade off. controlsVisible is switched on
    // although it is not saved, which lets the round trip show that it comes back off.
    PlaylistItem makeItem (int n)
    {
        PlaylistItem i;
        i.path = "/media/track " + juce::String (n) + ".wav";
        i.title = "Track " + juce::String (n);
        i.volume = 0.8f + 0.01f * (float) n;
        i.pitch = n - 5;
        i.speed = 1.3f;
        i.delay = 12 + n;
        i.xfade = (n % 2) == 1;
        i.controlsVisible = true;
        return i;
    }

    // Goes through JUCE's parser and writer, so it suits only well-formed text of modest depth.
    // States the parser must not meet are built by rawBlock instead.
    juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        auto xml = juce::parseXML (xmlText);
        EXPECT_NE (xml, nullptr) << xmlText;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    void restore (MarovaneAudioProcessor& p, const juce::String& xmlText)
    {
        const auto block = wrap (xmlText);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // The result is null when the block is not one of JUCE's XML blocks, so callers assert on it
    // before reading.
    std::unique_ptr<juce::XmlElement> save (MarovaneAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // The last item is the active one, and the tag goes into each path so that tests can tell
    // states apart. Three items tagged "new" give active 2, and restoring them makes "/new/2.wav"
    // the current path.
    juce::String stateWith (int numItems, const juce::String& root = "LumerockState", const juce::String& tag = "first")
    {
        juce::String s = "<" + root + " active=\"" + juce::String (numItems - 1) + "\"><Playlist>";

        for (int i = 0; i < numItems; ++i)
            s << "<Item path=\"/" << tag << "/" << i << ".wav\" title=\"" << tag << " " << i << "\"/>";

        return s + "</Playlist></" + root + ">";
    }
}

TEST (SavedState, RoundTripThroughTheHostsStateBlock)
{
    MarovaneAudioProcessor source;
    // The fields are set directly, without a timer tick. That is enough because a save on the
    // message thread reads the live playlist.
    source.audioEngine.playlist = { makeItem (1), makeItem (2) };
    source.audioEngine.currentIndex = 1;

    juce::MemoryBlock block;
    source.getStateInformation (block);
    // The wrapper's head takes eight bytes, the magic and the length, so only a larger block can
    // hold any text.
    ASSERT_GT (block.getSize(), (size_t) 8);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LumerockState");
    EXPECT_EQ (xml->getIntAttribute ("active"), 1);
    auto* list = xml->getChildByName ("Playlist");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 2);

    auto* first = list->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "Item");
    juce::StringArray names;
    for (int a = 0; a < first->getNumAttributes(); ++a)
        names.add (first->getAttributeName (a));
    // The comparison is ordered, so it pins the order in which the attributes are written as well
    // as their names.
    EXPECT_EQ (names, strings ({ "path", "title", "vol", "pitch", "speed", "delay", "xfade" }));
    EXPECT_EQ (first->getStringAttribute ("xfade"), "1");

    MarovaneAudioProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());
    auto& e = target.audioEngine;

    ASSERT_EQ (e.playlist.size(), (size_t) 2);
    for (size_t i = 0; i < 2; ++i)
    {
        auto expected = source.audioEngine.playlist[i];
        // This flag is not among the saved attributes, so a restored item is expected with it off
        // whatever the source had.
        expected.controlsVisible = false;
        EXPECT_TRUE (e.playlist[i] == expected) << i;
    }

    EXPECT_EQ (e.currentIndex, 1);
    EXPECT_EQ (e.currentPath, makeItem (2).path);
    EXPECT_EQ (e.currentVolume, makeItem (2).volume);
    // A fresh engine that restores takes exactly one load id, and the track is loaded without a
    // request to play it.
    EXPECT_EQ (e.loadId, 1u);
    EXPECT_EQ (e.pitchSemitones.load(), makeItem (2).pitch);
    EXPECT_FALSE (e.playPending);
}

TEST (SavedState, ItemsAreReadWithDefaultsAndClamps)
{
    struct Case { const char* attributes; float volume; float speed; int pitch; int delay; bool xfade; };
    // A missing speed and an unreadable one differ: without the attribute the item gets 1.0, while
    // "fast" is read as 0 and then raised to the lower bound of 0.1.
    const Case cases[] = {
        { "speed=\"5\"",              1.0f, 2.1f, 0, 0, false },
        { "speed=\"0.05\"",           1.0f, 0.1f, 0, 0, false },
        { "speed=\"fast\"",           1.0f, 0.1f, 0, 0, false },   // no number reads as 0
        { "vol=\"0.25\" xfade=\"1\"", 0.25f, 1.0f, 0, 0, true },
        { "pitch=\"-12\" delay=\"30\" xfade=\"0\"", 1.0f, 1.0f, -12, 30, false },
        { "pitch=\"40\" vol=\"7\"",   7.0f, 1.0f, 40, 0, false },   // only speed is clamped
        { "",                         1.0f, 1.0f, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        MarovaneAudioProcessor p;
        restore (p, "<LumerockState active=\"0\"><Playlist><Item path=\"/a.wav\" " + juce::String (c.attributes) + "/></Playlist></LumerockState>");
        ASSERT_EQ (p.audioEngine.playlist.size(), (size_t) 1) << c.attributes;
        const auto& item = p.audioEngine.playlist[0];
        EXPECT_EQ (item.volume, c.volume) << c.attributes;
        EXPECT_EQ (item.speed, c.speed) << c.attributes;
        EXPECT_EQ (item.pitch, c.pitch) << c.attributes;
        EXPECT_EQ (item.delay, c.delay) << c.attributes;
        EXPECT_EQ (item.xfade, c.xfade) << c.attributes;
        EXPECT_EQ (item.title, "") << c.attributes;
    }
}

TEST (SavedState, NonFiniteSpeedStaysInRange)
{
    struct Case { const char* speed; float expected; };

    // The infinities go to the nearer bound, but NaN has none and becomes 1.0. NaN compares false
    // with both bounds, so a clamp made of comparisons alone would let it through.
    for (const auto& c : { Case { "nan", 1.0f }, Case { "inf", 2.1f }, Case { "-inf", 0.1f } })
    {
        MarovaneAudioProcessor p;
        restore (p, "<LumerockState><Playlist><Item path=\"/a.wav\" speed=\"" + juce::String (c.speed) + "\"/></Playlist></LumerockState>");
        ASSERT_EQ (p.audioEngine.playlist.size(), (size_t) 1) << c.speed;
        EXPECT_EQ (p.audioEngine.playlist[0].speed, c.expected) << c.speed;
    }
}

TEST (SavedState, ActiveIsBroughtIntoRange)
{
    struct Case { const char* active; int expected; };
    // The playlist has three entries, so valid positions run from 0 to 2: 10 falls back to 2, -3
    // rises to 0, and a missing or unreadable value counts as 0.
    const Case cases[] = { { " active=\"-3\"", 0 }, { " active=\"10\"", 2 }, { "", 0 }, { " active=\"1\"", 1 }, { " active=\"x\"", 0 } };

    for (const auto& c : cases)
    {
        MarovaneAudioProcessor p;
        restore (p, "<LumerockState" + juce::String (c.active) + "><Playlist><Item path=\"/0.wav\"/><Item path=\"/1.wav\"/>"
                    "<Other path=\"/2.wav\"/></Playlist></LumerockState>");
        ASSERT_EQ (p.audioEngine.playlist.size(), (size_t) 3) << "any child tag is an item";
        EXPECT_EQ (p.audioEngine.currentIndex, c.expected) << c.active;
        EXPECT_EQ (p.audioEngine.currentPath, "/" + juce::String (c.expected) + ".wav");
    }
}

TEST (SavedState, EmptyPlaylistUnloadsAndStillNotifies)
{
    // The list may be empty, absent or under another name. In the third state the item is not
    // found, because items are looked for only inside a Playlist element.
    const char* states[] = { "<LumerockState active=\"2\"><Playlist/></LumerockState>",
                             "<LumerockState active=\"0\"/>",
                             "<LumerockState><Other><Item path=\"/x.wav\"/></Other></LumerockState>" };

    for (auto* state : states)
    {
        MarovaneAudioProcessor p;
        auto& e = p.audioEngine;
        // The restore has to undo a loaded track and a pending play, so both are set up first.
        // They come before the fake engine reports ready, and the commands taken later hold the
        // unload alone.
        e.loadTrack (makeItem (1));
        e.playlist = { makeItem (1) };
        e.currentIndex = 0;
        e.play();
        FakeEngineSide side (e.sharedMemory);
        side.setReady (true);

        int notified = 0;
        e.onStateRestored = [&] { ++notified; };
        restore (p, state);

        EXPECT_TRUE (e.playlist.empty()) << state;
        EXPECT_EQ (e.currentIndex, -1);
        EXPECT_EQ (e.currentPath, "");
        EXPECT_FALSE (e.playPending);
        EXPECT_EQ (notified, 1);
        EXPECT_EQ (side.takeCommands(), strings ({ "{\"type\": \"unload\"}" })) << state;
        // The 1 comes from the load at the start; unloading takes no new id.
        EXPECT_EQ (e.loadId, 1u);
    }
}

TEST (SavedState, RootNamesAndForeignBlocks)
{
    MarovaneAudioProcessor p;
    restore (p, stateWith (2, "MarovaneState"));
    ASSERT_EQ (p.audioEngine.playlist.size(), (size_t) 2) << "MarovaneState reads like LumerockState";

    restore (p, stateWith (3, "marovanestate", "lower"));
    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 3) << "the tag test ignores case";

    // The reference is the state with three items and active 2. None of the blocks that follow may
    // touch it, whether the root name is foreign, the wrapper is absent or there is no data at
    // all.
    const auto kept = p.audioEngine.playlist;
    auto unchanged = [&] { return p.audioEngine.playlist == kept && p.audioEngine.currentIndex == 2; };

    restore (p, stateWith (1, "OtherState"));
    EXPECT_TRUE (unchanged());

    const auto plain = stateWith (1);
    p.setStateInformation (plain.toRawUTF8(), (int) plain.getNumBytesAsUTF8());
    EXPECT_TRUE (unchanged()) << "XML without JUCE's wrapper";

    // A null pointer and a valid pointer with no bytes are separate cases, and both must leave the
    // state alone.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation ("", 0);
    EXPECT_TRUE (unchanged());
}

TEST (SavedState, ArbitraryBytesAndHugeStatesNeverCrash)
{
    MarovaneAudioProcessor p;
    // The seed is fixed, so a block that causes trouble turns up again in the next run.
    juce::Random random (1234);

    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock block ((size_t) random.nextInt (200), true);
        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) random.nextInt (256);

        // Half of them carry the wrapper's magic and an arbitrary length.
        if (round % 2 == 0 && block.getSize() >= 8)
        {
            // Random bytes would hardly ever match the magic, and without it a block is turned
            // away before its length and text are looked at.
            const juce::uint32 magic = 0x21324356;
            std::memcpy (block.getData(), &magic, 4);
        }

        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Odd attribute values, deep nesting and a large playlist.
    restore (p, "<LumerockState active=\"99999999999\"><Playlist><Item vol=\"1e308\" speed=\"-inf\" pitch=\"2147483647\" delay=\"-99999999999\"/>"
                "<Item><Item><Item/></Item></Item></Playlist></LumerockState>");
    // Only the direct children of the playlist become items, so the elements nested inside the
    // second one add nothing.
    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 2);

    juce::String deep;
    for (int i = 0; i < 500; ++i) deep << "<a>";
    for (int i = 0; i < 500; ++i) deep << "</a>";
    restore (p, "<LumerockState><Playlist>" + deep + "</Playlist></LumerockState>");
    // The whole nest is one direct child and so one item. The count falling from 2 to 1 also shows
    // that this depth is still read and not refused.
    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 1);

    restore (p, stateWith (4000));
    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 4000);
    EXPECT_EQ (p.audioEngine.currentIndex, 3999);

    auto saved = save (p);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("Playlist")->getNumChildElements(), 4000);
}

TEST (SavedState, RestoreFromAnotherThreadIsSavedBackUntilApplied)
{
    MarovaneAudioProcessor p;
    restore (p, stateWith (1, "LumerockState", "old"));
    int notified = 0;
    p.audioEngine.onStateRestored = [&] { ++notified; };

    std::thread host ([&] { restore (p, stateWith (3, "LumerockState", "new")); });
    // Joining first fixes the order: the engine has received the restore, but the message loop has
    // not run since, so the state can only be waiting.
    host.join();

    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 1) << "not applied off the message thread";
    EXPECT_EQ (notified, 0);

    // A save on this thread and one on another both return the restored state.
    auto here = save (p);
    std::unique_ptr<juce::XmlElement> there;
    std::thread saver ([&] { there = save (p); });
    saver.join();

    // A host may save right after restoring. Returning the old single item here would lose the
    // state it had just handed over.
    for (auto* xml : { here.get(), there.get() })
    {
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("active"), 2);
        EXPECT_EQ (xml->getChildByName ("Playlist")->getNumChildElements(), 3);
        EXPECT_EQ (xml->getChildByName ("Playlist")->getChildElement (0)->getStringAttribute ("path"), "/new/0.wav");
    }

    // Running the loop lets the posted call apply the state. Applying it must also clear the
    // pending copy, or later saves would go on returning that copy instead of the live playlist.
    ASSERT_TRUE (dispatchUntil ([&] { return notified == 1; }, 10000));
    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 3);
    EXPECT_EQ (p.audioEngine.currentIndex, 2);
    EXPECT_EQ (p.audioEngine.currentPath, "/new/2.wav");
    EXPECT_EQ (p.audioEngine.pendingState, nullptr);
}

TEST (SavedState, OnlyTheNewestOfTwoRestoresIsApplied)
{
    MarovaneAudioProcessor p;
    int notified = 0;
    juce::StringArray seen;
    p.audioEngine.onStateRestored = [&] { ++notified; seen.add (p.audioEngine.currentPath); };

    // Both restores come from one thread and the loop does not run in between, so the second
    // replaces the first while both calls are still queued.
    std::thread host ([&]
    {
        restore (p, stateWith (2, "LumerockState", "first"));
        restore (p, stateWith (4, "LumerockState", "second"));
    });
    host.join();

    ASSERT_TRUE (dispatchUntil ([&] { return notified >= 1; }, 10000));

    // Both posted calls have run once a call posted after them has run.
    bool marker = false;
    juce::MessageManager::callAsync ([&] { marker = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return marker; }, 10000));

    // One notification with the second path shows that the first state was not applied even for a
    // moment.
    EXPECT_EQ (notified, 1);
    EXPECT_EQ (seen, strings ({ "/second/3.wav" }));
    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 4);
}

TEST (SavedState, RestorePostedJustBeforeDestructionDoesNothing)
{
    // Declared outside the inner scope because the queued call may run after the engine is gone
    // and would have to be noticed then.
    bool notified = false;

    {
        auto engine = std::make_unique<AudioEngine>();
        engine->onStateRestored = [&] { notified = true; };
        auto xml = juce::parseXML (stateWith (2));

        std::thread host ([&] { engine->setStateXml (xml.get()); });
        host.join();
        // Makes sure that a restore really is waiting when the engine is destroyed; otherwise the
        // test would pass without trying anything.
        EXPECT_NE (engine->pendingState, nullptr);
        engine.reset();
    }

    bool marker = false;
    juce::MessageManager::callAsync ([&] { marker = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return marker; }, 10000));
    EXPECT_FALSE (notified);
}

TEST (SavedState, BackgroundSavesNeverSeeAHalfChangedPlaylist)
{
    // The message thread rebuilds the playlist item by item; generation g has g % 5 + 1
    // items, all titled "gen g", with the last one active. A host thread saves meanwhile.
    AudioEngine engine;
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, inconsistent { 0 }, backwards { 0 };

    std::thread host ([&]
    {
        int lastGeneration = -1;

        while (! done.load())
        {
            std::unique_ptr<juce::XmlElement> xml (engine.getStateXml());
            auto* list = xml->getChildByName ("Playlist");
            const int count = list->getNumChildElements();
            ++saves;

            if (count == 0)
                continue;   // before the first publication

            const auto title = list->getChildElement (0)->getStringAttribute ("title");
            const int generation = title.fromFirstOccurrenceOf ("gen ", false, false).getIntValue();
            // The generation in the title fixes what the rest must be: generation 7 has three
            // items with the third active, so a count of 3 and active 2. A different count, or a
            // title from another generation, means the save mixed two states.
            bool ok = count == generation % 5 + 1 && xml->getIntAttribute ("active") == count - 1;

            for (auto* item : list->getChildIterator())
                ok = ok && item->getStringAttribute ("title") == title;

            if (! ok)
                ++inconsistent;

            // Saves outnumber or lag behind the ticks, so seeing a generation again is fine; only
            // an older one after a newer one counts.
            if (generation < lastGeneration)
                ++backwards;

            lastGeneration = generation;
        }
    });

    for (int generation = 0; generation < 3000; ++generation)
    {
        // From here until the tick the live playlist is incomplete, with too few items or no
        // active one. Saves on the host thread have to return the last published copy during that
        // time.
        engine.playlist.clear();
        engine.currentIndex = -1;

        for (int i = 0; i < generation % 5 + 1; ++i)
        {
            PlaylistItem item;
            item.title = "gen " + juce::String (generation);
            item.path = "/x/" + juce::String (i);
            engine.playlist.push_back (item);
        }

        engine.currentIndex = (int) engine.playlist.size() - 1;
        engine.timerCallback();   // the tick publishes the playlist
    }

    // Let the host thread see the last generation before it stops.
    waitUntil ([&] { return saves.load() > 100; }, 10000);
    // The host thread uses the engine and the counters by reference, so it has to be stopped and
    // joined before the results are read.
    done = true;
    host.join();

    EXPECT_GT (saves.load(), 100);
    EXPECT_EQ (inconsistent.load(), 0);
    EXPECT_EQ (backwards.load(), 0);

    // A save on the message thread reads the live playlist.
    engine.playlist.pop_back();
    std::unique_ptr<juce::XmlElement> live (engine.getStateXml());
    EXPECT_EQ (live->getChildByName ("Playlist")->getNumChildElements(), (int) engine.playlist.size());
}

TEST (SavedState, TheNewestRestoreWinsWhateverThreadsTheyCameFrom)
{
    // Another thread then the message thread, and the message thread then another.
    for (const bool messageThreadLast : { true, false })
    {
        MarovaneAudioProcessor p;
        const auto offThread = stateWith (2, "LumerockState", "thread");
        const auto onMessageThread = stateWith (3, "LumerockState", "message");

        // The thread is joined but the loop is not run, so this restore is still waiting when the
        // next step begins. In one order an older restore is pending while a newer one is applied
        // directly; in the other the pending one is the newer.
        auto restoreOffThread = [&] { std::thread host ([&] { restore (p, offThread); }); host.join(); };

        if (messageThreadLast)
        {
            restoreOffThread();
            restore (p, onMessageThread);
        }
        else
        {
            restore (p, onMessageThread);
            restoreOffThread();
        }

        const auto expected = messageThreadLast ? "/message/2.wav" : "/thread/1.wav";
        const auto size = messageThreadLast ? (size_t) 3 : (size_t) 2;

        // A save before the message thread has run returns the newest state too.
        auto saved = save (p);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getChildByName ("Playlist")->getNumChildElements(), (int) size) << messageThreadLast;

        bool marker = false;
        // Any restore call was queued ahead of this marker, so once it has run an outdated restore
        // has had its chance to overwrite the newer state.
        juce::MessageManager::callAsync ([&] { marker = true; });
        ASSERT_TRUE (dispatchUntil ([&] { return marker; }, 10000));

        EXPECT_EQ (p.audioEngine.playlist.size(), size) << messageThreadLast;
        EXPECT_EQ (p.audioEngine.currentPath, expected) << messageThreadLast;
        EXPECT_EQ (p.audioEngine.pendingState, nullptr);
    }
}

namespace
{
    // The host's block for a raw XML text, made without parsing it.
    juce::MemoryBlock rawBlock (const juce::String& xmlText)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
        out << xmlText;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Nested for JUCE's parser, which steps over "</" after a broken UTF-8 lead byte,
    // though every element looks closed byte by byte.
    juce::MemoryBlock hiddenNestingBlock (int levels)
    {
        juce::MemoryOutputStream text;
        text << "<LumerockState active=\"0\"><Playlist><Item path=\"/deep.wav\">";

        // For the parser each round opens an element that it never sees closed, so the depth grows
        // by one per round, while a plain count of tags would stay flat.
        for (int i = 0; i < levels; ++i)
            text << "<a>\xe0</a>";

        text << "</Item></Playlist></LumerockState>";
        text.writeByte (0);

        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The text is built in a stream of its own because its size in bytes has to be written
        // ahead of it.
        out.writeInt ((int) text.getDataSize());
        out.write (text.getData(), text.getDataSize());
        return out.getMemoryBlock();
    }

   #if defined (__SANITIZE_ADDRESS__)
    constexpr size_t stackScale = 4;   // AddressSanitizer makes every frame several times larger
   #else
    constexpr size_t stackScale = 1;
   #endif

    juce::String nestedState (int levels)
    {
        juce::String s ("<LumerockState active=\"0\"><Playlist><Item path=\"/deep.wav\">");
        // A level takes seven bytes, three to open and four to close, so eight per level plus some
        // room for the frame avoids repeated growth at 100000 levels.
        s.preallocateBytes ((size_t) levels * 8 + 100);

        for (int i = 0; i < levels; ++i)
            s << "<a>";

        for (int i = 0; i < levels; ++i)
            s << "</a>";

        return s + "</Item></Playlist></LumerockState>";
    }
}

TEST (SavedState, DeeplyNestedStatesAreIgnoredOnAndOffTheMessageThread)
{
    // The sign picks the form: a positive number nests openly, and -100000 builds 100000 levels of
    // the hidden kind.
    for (const int levels : { 30000, 100000, -100000 })
    {
        const auto block = levels > 0 ? rawBlock (nestedState (levels)) : hiddenNestingBlock (-levels);

        for (const bool offThread : { false, true })
        {
            MarovaneAudioProcessor p;
            // A known state goes in first, so its two items and current path still being there
            // show that the deep one was ignored.
            restore (p, stateWith (2, "LumerockState", "kept"));

            if (offThread)
            {
                std::thread host ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
                host.join();
            }
            else
            {
                p.setStateInformation (block.getData(), (int) block.getSize());
            }

            // A restore from the other thread would be applied only once the loop runs, so the
            // checks have to wait for calls queued before this one.
            bool marker = false;
            juce::MessageManager::callAsync ([&] { marker = true; });
            ASSERT_TRUE (dispatchUntil ([&] { return marker; }, 10000));

            EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 2) << levels << " levels, off thread " << offThread;
            EXPECT_EQ (p.audioEngine.currentPath, "/kept/1.wav") << levels;
        }
    }

    // The check before the parser: depths of plain texts, -1 for texts that are not.
    const struct { const char* text; int depth; } counted[] = {
        { "<a/>", 0 },
        { "<a><b/><c x=\"/&gt;\" y='&lt;d&gt;&#60;&#x3c;'>text &amp; more</c></a>", 2 },
        { "<a></a><b><c/></b>", 1 },                      // the parser stops after the root
        { "<?xml version=\"1.0\"?>\n<a>\n  <b>\n    <c/>\n  </b>\n</a>", 2 },
        { "<a x=\"\xc3\xa9\"><b>\xe2\x82\xac</b></a>", 2 },
        { "<a><b></a>", -1 },                             // the root never closes
        { "<a><!-- c --></a>", -1 },
        { "<a><?p?>text</a>", -1 },
        { "<a><![CDATA[<b>]]></a>", -1 },
        { "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</a>", -1 },
        { "<a>&e;</a>", -1 },
        { "<a x=\"&unknown;\"/>", -1 },
        { "<a x=1/>", -1 },
        { "<a q\"<b><b>\"></a>", -1 },
        { "<a x=\"<b>\"/>", -1 },
        { "< a/>", -1 },
        { "<a>\xe0</a><b><b></b></b>", -1 },              // broken UTF-8
        { "", -1 },
    };

    // A level is an element with an opening tag of its own, and a self-closing one adds none: a
    // holding b holding "<c/>" counts 2, and "<a/>" alone counts 0.
    for (const auto& c : counted)
        EXPECT_EQ (SavedStateBlock::plainDepth (c.text, std::strlen (c.text), SavedStateBlock::maxNesting), c.depth) << c.text;

    // The text is 28 bytes long and nests four deep. With a limit of 2 the answer is 3, one past
    // the limit, which is enough to refuse it without reading on.
    EXPECT_EQ (SavedStateBlock::plainDepth ("<a><b><c><d></d></c></b></a>", 28, 2), 3) << "counting stops past the limit";

    // The deepest state still read parses on a host thread with a 512 KB stack too
    // (the default for secondary threads on macOS).
    MarovaneAudioProcessor p;
    // The state, playlist and item elements take three levels of their own, so this text reaches
    // exactly the limit.
    const auto allowed = rawBlock (nestedState (SavedStateBlock::maxNesting - 3));

    // A JUCE thread is used because std::thread offers no way to choose the stack size.
    struct SmallStackThread : juce::Thread
    {
        explicit SmallStackThread (std::function<void()> w) : juce::Thread ("small stack", 512 * 1024 * stackScale), work (std::move (w)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    SmallStackThread host ([&] { p.setStateInformation (allowed.getData(), (int) allowed.getSize()); });
    host.startThread();
    ASSERT_TRUE (host.waitForThreadToExit (10000));
    // Being accepted is the point here: the path changes only if the state was parsed on the small
    // stack and then applied by the message loop.
    ASSERT_TRUE (dispatchUntil ([&] { return p.audioEngine.currentPath == "/deep.wav"; }, 10000));
}

TEST (SavedState, BuildingAndReadingGrowLinearlyWithThePlaylist)
{
    // The best of two runs of a save and a restore of n items, in milliseconds.
    auto timeFor = [] (int n)
    {
        MarovaneAudioProcessor p;

        for (int i = 0; i < n; ++i)
            p.audioEngine.playlist.push_back (makeItem (i % 50));

        p.audioEngine.currentIndex = 0;
        double best = 1.0e9;

        for (int run = 0; run < 2; ++run)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::MemoryBlock block;
            p.getStateInformation (block);
            // This runs on the message thread, where a restore is applied before the call returns,
            // so the measured time includes applying it.
            p.setStateInformation (block.getData(), (int) block.getSize());
            best = juce::jmin (best, juce::Time::getMillisecondCounterHiRes() - start);
            EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) n);
        }

        return best;
    };

    const auto small = timeFor (10000);
    const auto large = timeFor (40000);
    // Four times the items should take about four times as long, and the margin absorbs noise.
    // With 10 ms for the small playlist the limit is 70 ms, while quadratic growth would need
    // about 160 ms.
    EXPECT_LT (large, 5.0 * small + 20.0) << "10000 items: " << small << " ms, 40000 items: " << large << " ms";
    std::cout << "[ FIGURES  ] save and restore: 10000 items " << small << " ms, 40000 items " << large << " ms\n";
}

TEST (SavedState, VolumeIsKeptInsideTheRangeTheSliderSets)
{
    const float top = PlaylistItem::maxVolume();
    EXPECT_NEAR (top, 12.5893f, 1e-4f);

    struct Case { const char* vol; float expected; };
    // Finite values outside the range go to the nearer end, and non-finite ones become 1.0, unlike
    // the speed, where infinities go to the bounds. 1e308 is finite as a double but too large for
    // a float, so it must be limited before it is narrowed, or it would pass for infinity. For
    // "-0" either sign of zero passes, since the two compare equal.
    const Case cases[] = {
        { "3e38", top }, { "1e6", top }, { "1e308", top }, { "12.6", top },
        { "-1", 0.0f }, { "-3e38", 0.0f }, { "-0", 0.0f },
        { "nan", 1.0f }, { "inf", 1.0f }, { "-inf", 1.0f },
        { "0.05", 0.05f }, { "0.7", 0.7f }, { "12.5", 12.5f }, { "0", 0.0f },
    };

    for (const auto& c : cases)
    {
        MarovaneAudioProcessor p;
        restore (p, "<LumerockState active=\"0\"><Playlist><Item path=\"/a.wav\" vol=\"" + juce::String (c.vol) + "\"/></Playlist></LumerockState>");
        ASSERT_EQ (p.audioEngine.playlist.size(), (size_t) 1) << c.vol;
        EXPECT_EQ (p.audioEngine.playlist[0].volume, c.expected) << c.vol;
        // The only item is the active one, so the volume the engine takes over on loading must be
        // the limited value too.
        EXPECT_EQ (p.audioEngine.currentVolume, c.expected) << c.vol;
    }
}

TEST (SavedState, AProcessingInstructionInsideTheStateIsNotOurs)
{
    // JUCE's parser never returns from this text (found by the state fuzzer).
    MarovaneAudioProcessor p;
    restore (p, stateWith (2, "LumerockState", "kept"));

    // The block is made without parsing, as the test itself would otherwise hang in the parser.
    // The text has to be refused before the parser sees it, and the valid item ahead of the
    // instruction must not be taken over either.
    const auto block = rawBlock ("<LumerockState active=\"0\"><Playlist><Item path=\"/new.wav\"/> <?p x?>text</Playlist></LumerockState>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (p.audioEngine.playlist.size(), (size_t) 2);
    EXPECT_EQ (p.audioEngine.currentPath, "/kept/1.wav");
}
