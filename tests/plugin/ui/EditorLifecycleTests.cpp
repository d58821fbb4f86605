// Opening and closing the editor, and unloading the module after the help bubble was
// shown: nothing of the editor may stay behind.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

TEST (EditorLifecycle, OpeningAndClosingManyTimesLeavesNothingBehind)
{
    ensureGui (installQuietXErrorHandler);
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    EditorHarness h;
    h.connectEngine();
    const auto engineTimer = h.engine().getTimerPeriodMs();

    for (int round = 0; round < 15; ++round)
    {
        SCOPED_TRACE (round);

        if (h.editor == nullptr)
        {
            h.editor.reset (dynamic_cast<MarovaneProcessorEditor*> (h.processor->createEditor()));
            ASSERT_NE (h.editor, nullptr);
            h.editor->addToDesktop (0);
            h.editor->setVisible (true);
            h.mouse.release (*h.editor, { 2, 2 });
        }

        EXPECT_EQ (MainComponent::getNumLiveInstances(), 1);

        // Help shown and a long press armed while the editor goes away.
        h.mouse.click (h.page().stopButton, true);
        ASSERT_NE (getSharedMidiTooltip(), nullptr);
        h.mouse.press (h.page().playButton, { 10, 10 });
        pumpFor (20);

        h.editor.reset();

        EXPECT_EQ (MainComponent::getNumLiveInstances(), 0);
        EXPECT_EQ (getSharedMidiTooltip(), nullptr) << "the bubble goes with the last editor";
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    }

    // Closed while the bubble fades out: its fading stand-in goes too.
    h.editor.reset (dynamic_cast<MarovaneProcessorEditor*> (h.processor->createEditor()));
    h.editor->addToDesktop (0);
    h.editor->setVisible (true);
    h.mouse.release (*h.editor, { 2, 2 });
    h.mouse.click (h.page().stopButton, true);
    ASSERT_NE (getSharedMidiTooltip(), nullptr);
    ASSERT_TRUE (pumpUntil ([] { return ! getSharedMidiTooltip()->isVisible(); }));
    h.editor.reset();
    EXPECT_FALSE (desktop.getAnimator().isAnimating());
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);

    // The engine link lives on, still supervising at its rate, still connected.
    pumpFor (100);
    EXPECT_EQ (h.engine().getTimerPeriodMs(), engineTimer);
    EXPECT_TRUE (h.engine().connected);
    EXPECT_TRUE (h.engine().engineProcess.isRunning());
    EXPECT_FALSE (typesOf (takeCommands (*h.fake)).contains ("quit"));
}

TEST (EditorLifecycle, TwoEditorsShareTheBubbleUntilTheLastCloses)
{
    EditorHarness first;
    EditorHarness second;
    second.editor->setTopLeftPosition (300, 300); // side by side, as a host shows two windows

    first.mouse.click (first.page().playButton, true);
    auto* bubble = getSharedMidiTooltip();
    ASSERT_NE (bubble, nullptr);
    second.mouse.click (second.page().stopButton, true);
    EXPECT_EQ (getSharedMidiTooltip(), bubble);
    EXPECT_EQ (bubble->shownText, "MIDI: Note 16");

    first.editor.reset();
    EXPECT_EQ (getSharedMidiTooltip(), bubble) << "still in use by the other editor";
    second.editor.reset();
    EXPECT_EQ (getSharedMidiTooltip(), nullptr);
}

// The host's unload in one process: the editor shown and its bubble fading out, editor
// and instance deleted, JUCE's GUI shut down, then the module's statics destroyed at exit.
TEST (EditorLifecycleDeathTest, UnloadAfterTheBubbleWasShownExitsCleanly)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            {
                installQuietXErrorHandler();

                // The desktop made before the windowing system, so that JUCE's shutdown
                // closes the display first: the order in which leftovers crash.
                juce::Desktop::getInstance();
                juce::ScopedJuceInitialiser_GUI gui;
                {
                    auto processor = std::make_unique<MarovaneAudioProcessor>();
                    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
                    editor->addToDesktop (0);
                    editor->setVisible (true);

                    auto* main = dynamic_cast<MarovaneProcessorEditor*> (editor.get())->mainComponent.get();
                    TestMouse mouse;
                    mouse.click (*main->mediaPage->showVideoButton, true);

                    if (getSharedMidiTooltip() == nullptr || ! getSharedMidiTooltip()->isVisible())
                        std::_Exit (3);

                    // Closed while the bubble's 150 ms fade-out runs.
                    if (! pumpUntil ([] { return ! getSharedMidiTooltip()->isVisible(); }))
                        std::_Exit (4);

                    pumpFor (40); // the fading stand-in window gets painted

                    editor.reset();
                    processor.reset();
                }
            }
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// A message box, a file chooser or the manual still open when the editor closes goes with it.
TEST (EditorLifecycle, ClosingWithItsWindowsOpenLeavesNoneBehind)
{
    ensureGui (installQuietXErrorHandler);
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    EditorHarness h;
    auto& view = *h.page().playlistComponent;
    view.addFiles ({ juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("notes.txt") });
    view.browseForMedia();
    h.header().openManual();
    pumpFor (200);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 4);   // the editor and its three windows

    h.editor.reset();
    pumpFor (200);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}
