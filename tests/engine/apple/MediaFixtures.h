#pragma once

#include "MediaTools.h"
#include "Polling.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// Test media made on the fly with Debian's ffmpeg, in the run's own temporary folder.
namespace MediaFixtures
{
    inline juce::File folder()
    {
        static const juce::File dir = []
        {
            auto d = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("video-media");
            d.createDirectory();
            return d;
        }();
        return dir;
    }

    // Runs ffmpeg with the arguments, writing the given file; false when it failed.
    inline bool ffmpeg (const juce::String& arguments, const juce::File& output)
    {
        juce::String errors;
        const auto ok = MediaTools::ffmpeg (arguments, output, &errors);

        if (! ok)
            ADD_FAILURE() << "ffmpeg failed: " << errors;

        return ok;
    }

    // Makes a file once per run.
    inline juce::File make (const juce::String& name, const std::function<bool (const juce::File&)>& recipe)
    {
        auto file = folder().getChildFile (name);

        if (! file.existsAsFile())
            recipe (file);

        return file;
    }

    inline juce::String x264() { return " -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p "; }

    // A clip of seconds length, 320 x 240 at 25 fps, with a 1 kHz tone (amplitude 1/8) at 44.1 kHz.
    inline juce::File audioVideo (const juce::String& name, double seconds = 2.0)
    {
        return make (name, [seconds] (const juce::File& f)
        {
            const auto d = juce::String (seconds);
            return ffmpeg ("-f lavfi -i testsrc2=size=320x240:rate=25:duration=" + d
                           + " -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=" + d
                           + x264() + "-g 25 -c:a aac -b:a 128k -ac 2", f);
        });
    }

    // Red for the first second, green for the second, blue for the third (keyframes 4 s apart).
    inline juce::File colourClip (const juce::String& name = "colours.mp4", const juce::String& size = "320x240")
    {
        return make (name, [size] (const juce::File& f)
        {
            return ffmpeg ("-f lavfi -i color=c=red:s=" + size + ":r=25:d=1"
                           " -f lavfi -i color=c=lime:s=" + size + ":r=25:d=1"
                           " -f lavfi -i color=c=blue:s=" + size + ":r=25:d=1"
                           " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3"
                           " -filter_complex [0:v][1:v][2:v]concat=n=3:v=1:a=0[v] -map [v] -map 3:a"
                           + x264() + "-g 100 -c:a aac -ac 2", f);
        });
    }

    // Copies the first fraction of a file.
    inline juce::File truncated (const juce::File& source, const juce::String& name, double fraction)
    {
        return make (name, [&] (const juce::File& f)
        {
            return MediaTools::copyFirstBytes (f, source, (size_t) ((double) source.getSize() * fraction));
        });
    }

    inline juce::File garbage (const juce::String& name)
    {
        return make (name, [] (const juce::File& f) { return MediaTools::writeRandomBytes (f, 64 * 1024, 1234); });
    }

    // Polls until the condition holds or the timeout passes.
    inline bool waitFor (const std::function<bool()>& condition, double timeoutSeconds = 20.0)
    {
        return Polling::waitUntil (condition, (int) (timeoutSeconds * 1000.0));
    }
}
