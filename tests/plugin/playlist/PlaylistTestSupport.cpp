/*
 * Runs a plug-in processor and its playlist view against a fake engine that shares the processor's
 * session memory. A test opens the view, connects the engine if it needs one, then moves time by
 * hand: a tick publishes a status, has the core copy it and runs the view's timer callback. The
 * view has to be open before the first tick or added track, since both go through it.
 */
#include "PlaylistTestSupport.h"

//==============================================================================
PlaylistTest::PlaylistTest()
{
    ensureGui();
    processor = std::make_unique<MarovaneAudioProcessor>();
    fake = std::make_unique<FakeEngineSide> (processor->audioEngine.sharedMemory);

    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("playlist-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    root.createDirectory();
}

PlaylistTest::~PlaylistTest()
{
    // The view was built on the processor's engine and settings, so it goes while they still
    // exist.
    view.reset();

    // An engine that is not ready is not asked to quit, so teardown never waits.
    if (processor->audioEngine.sharedMemory.header != nullptr)
        fake->setReady (false);

    processor->audioEngine.engineProcess.kill();
    processor.reset();
    root.deleteRecursively();
}

void PlaylistTest::openView (int width, int height)
{
    view = std::make_unique<PlaylistComponent> (engine(), processor->ioSettings);
    view->showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
    {
        boxes.push_back ({ icon, title, text });
    };
    view->setSize (width, height);
}

void PlaylistTest::connectEngine()
{
    // A live child process stands in for the engine program, so supervision sees it
    // running; the test plays its session side.
    ASSERT_TRUE (engine().engineProcess.start (juce::StringArray { "sleep", "600" }));
    fake->setReady (true);
    fake->beat();
    // Called by hand, after the ready flag and the beat are set, so the connection is made here
    // without waiting for a timer.
    engine().timerCallback();
    ASSERT_TRUE (engine().connected);
    // Whatever connecting queued is dropped, so a test reads only the commands its own steps
    // cause.
    fake->takeCommands();
}

void PlaylistTest::tick (bool ended, bool playing)
{
    const bool ok = ! (loadFails && loadFails (engine().currentPath));
    published.push_back ({ ended && ok, playing && ok, engine().loadId, ok });
    // With a lag of 2 and five entries the index is 5 - 1 - 2 = 2, the third entry. The lag is
    // capped at the entries there are, so the first tick reads entry 0.
    const auto& seen = published[published.size() - 1 - juce::jmin ((size_t) statusLagTicks, published.size() - 1)];

    fake->setEnded (seen.ended);
    fake->setPlaying (seen.playing);
    fake->reportLoad ((int) seen.loadId, seen.ok);
    engine().remotePlayer->refreshStatus();
    view->timerCallback();
}

void PlaylistTest::ticks (int n, bool ended, bool playing)
{
    for (int i = 0; i < n; ++i)
        tick (ended, playing);
}

juce::File PlaylistTest::makeFile (const juce::String& relativePath, const juce::String& content)
{
    auto f = root.getChildFile (relativePath);
    f.getParentDirectory().createDirectory();
    f.replaceWithText (content);
    return f;
}

void PlaylistTest::addTracks (int n)
{
    juce::Array<juce::File> files;

    for (int i = 1; i <= n; ++i)
        files.add (makeFile ("tracks/t" + juce::String (i) + ".wav"));

    view->addFiles (files);
}
