/*
 * Plays the part of a DAW's audio thread: it can first wait for the engines, then feeds each block
 * to every instance in turn, records the output and sleeps to keep real time. Work that belongs to
 * the message thread is handed over through atomic indices into the options, where -1 means
 * nothing is pending. For a rate change the audio thread also stops until the message thread has
 * signalled that it is done, so the message thread must keep polling while the audio runs.
 */
#include "AudioRunner.h"

#include "HostOutput.h"

void AudioRunner::applyPendingRateChange()
{
    // Called on every pass of the message loop; a negative index means there is nothing to do.
    const auto index = pendingRateChange.load();

    if (index < 0)
        return;

    const auto& change = options.rateChanges[(size_t) index];

    for (auto* inst : instances)
    {
        inst->plugin->releaseResources();
        // Only the rate changes. The maximum block size stays the one the buffers were made for.
        inst->plugin->prepareToPlay (change.rate, options.block);
    }

    emit ("RATE block=" + juce::String (change.block) + " rate=" + juce::String (change.rate) + " "
          + instances[0]->session.prepareFields());
    // Cleared before the signal: the audio thread may post its next request as soon as it wakes,
    // and clearing afterwards could wipe that out.
    pendingRateChange = -1;
    rateChanged.signal();
}

void AudioRunner::run()
{
    // --block-sizes never exceed --block, the prepared maximum.
    juce::AudioBuffer<float> buffer (2, juce::jmax (1, options.block));
    juce::MidiBuffer midi;
    // Reserves space up front so that adding notes does not normally allocate on the audio thread.
    midi.ensureSize (4096);

    startMs = juce::Time::getMillisecondCounterHiRes();
    msPaced = 0.0;
    currentRate = options.rate;

    // A negative number of seconds turns the wait off. A wait that ends without readiness leaves
    // notReady set, and no block is played.
    if (options.waitReadySeconds >= 0.0 && ! waitForEngines (buffer, midi))
    {
        notReady = true;
        return;
    }

    const int total = options.totalBlocks();

    for (int b = 0; b < total && ! threadShouldExit(); ++b)
    {
        // A DAW changes its rate with the audio stopped: the prepare call runs on the
        // message thread while this thread waits.
        for (size_t c = 0; c < options.rateChanges.size(); ++c)
        {
            if (options.rateChanges[c].block == b)
            {
                // Reset before the request is posted. The other way round, a quick answer could be
                // erased and this thread would wait on.
                rateChanged.reset();
                pendingRateChange = (int) c;
                // Waits in steps of 100 ms so that a request to stop the thread is noticed even if
                // nobody answers.
                while (! rateChanged.wait (100))
                    if (threadShouldExit())
                        return;

                currentRate = options.rateChanges[c].rate;
            }
        }

        const int n = options.blockSizeAt (b);
        // Refers to the first n samples of the larger buffer without copying or allocating.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);

        for (int i = 0; i < instances.size(); ++i)
        {
            auto& inst = *instances[i];
            // The buffer is shared by all instances, and a plug-in may leave its own events in it.
            midi.clear();

            for (const auto& note : options.notes)
                if (note.block == b)
                    midi.addEvent (juce::MidiMessage::noteOn (note.channel, note.note, (juce::uint8) note.velocity), 0);

            // Removes the output of the previous instance or block, so each plug-in starts from
            // silence.
            block.clear();
            inst.plugin->processBlock (block, midi);

            // Records only blocks that fit completely. Without an output file the recording has no
            // room and this is skipped.
            if (inst.recorded.getNumSamples() >= inst.recordedFrames + n)
            {
                for (int c = 0; c < 2; ++c)
                    inst.recorded.copyFrom (c, inst.recordedFrames, block, c, 0, n);

                inst.recordedFrames += n;
            }

            if (options.statusEvery > 0 && b % options.statusEvery == 0)
                emit ("STATUS inst=" + juce::String (i) + " block=" + juce::String (b) + " " + inst.session.statusFields());
        }

        blocksDone = b + 1;

        for (size_t c = 0; c < options.closeWindows.size(); ++c)
            if (options.closeWindows[c].block == b)
                pendingClose = (int) c;

        if (! options.fast)
            pace (n);
    }
}

bool AudioRunner::allReady() const
{
    for (auto* inst : instances)
        if (! inst->isReady (options.waitEngineOnly))
            return false;

    return true;
}

bool AudioRunner::waitForEngines (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + options.waitReadySeconds * 1000.0;
    auto nextStatus = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    int waited = 0;
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, options.block);

    while (! threadShouldExit())
    {
        if (allReady())
        {
            emit ("READY after=" + juce::String (waited));
            return true;
        }

        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now > deadline)
            return false;

        // Silent blocks keep running while the engines start, as they would in a DAW.
        for (auto* inst : instances)
        {
            midi.clear();
            block.clear();
            inst->plugin->processBlock (block, midi);
        }

        if (options.statusEvery > 0 && now >= nextStatus)
        {
            nextStatus = now + 1000.0;

            for (int i = 0; i < instances.size(); ++i)
                emit ("STATUS inst=" + juce::String (i) + " block=waiting " + instances[i]->session.statusFields());
        }

        ++waited;
        // The waiting blocks count towards the paced time, so playback carries on from the same
        // clock without a jump.
        pace (options.block);
    }

    return false;
}

void AudioRunner::pace (int frames)
{
    // Adds up exact durations, for example 512 frames at 48000 Hz are 10.667 ms. Measuring from
    // the start keeps the rounding of single sleeps from building up.
    msPaced += frames * 1000.0 / currentRate;
    const auto due = startMs + msPaced;
    const auto wait = due - juce::Time::getMillisecondCounterHiRes();

    // The sleep is cut to whole milliseconds, so a block may start slightly early. A late block
    // does not sleep at all, which lets the thread catch up.
    if (wait >= 1.0)
        juce::Thread::sleep ((int) wait);
}
