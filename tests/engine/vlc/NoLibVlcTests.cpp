// The libVLC player in a program with no libVLC files beside it: every load fails, no
// audio arrives and every getter reads zero.

#include "VlcTestSupport.h"

using namespace VlcTest;

TEST (NoLibVlc, EveryLoadFailsAndThePlayerStaysSilent)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // The rest means nothing if the library's file lies beside the test program, so stop here.
    ASSERT_FALSE (folder.getChildFile (VlcLibrary::vlcFileName).exists());

    NativeMediaPlayer_VLC player;
    player.prepareToPlay (512, 48000.0);
    EXPECT_EQ (player.vlcInstance, nullptr);
    EXPECT_EQ (player.mediaPlayer, nullptr);
    // Initialisation counts as done even though it produced no instance.
    EXPECT_TRUE (player.initDone);

    const auto wav = makeSine ("nolib.wav", 0.5, 440.0, -6.0);

    // The first path is a real, playable file, so its failure is down to the absent library and
    // not to the path.
    for (auto path : { wav.getFullPathName(), folder.getFullPathName(), juce::String ("/nowhere/a.mp3"), juce::String() })
        EXPECT_FALSE (player.loadFile (path)) << path;

    player.play();
    player.pause();
    player.setPosition (0.5f);
    player.setRate (2.0f);
    player.setWindowHandle (reinterpret_cast<void*> ((uintptr_t) 5));
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (player.hasEnded());
    EXPECT_EQ (player.getPosition(), 0.0f);
    EXPECT_EQ (player.getLengthMs(), 0);
    EXPECT_EQ (player.getAvailableFrames(), 0);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // One non-zero sample is planted in the second channel, so silence afterwards shows that
    // render clears the block instead of leaving it untouched.
    block.setSample (1, 9, 0.5f);
    player.render (juce::AudioSourceChannelInfo (&block, 0, 512));
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
}
