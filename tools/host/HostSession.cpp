/*
 * Finds the session file that a plug-in instance has mapped and prints its header, read in place,
 * as key=value text. Two listings, one taken before and one after an instance appears, go to
 * findNewSession(), and the file it picks goes to open(). The readers share the header pointer,
 * which points into the mapping and is null while the view is closed, so they give a fixed answer
 * then. Fields are loaded one after another, so a printed line is not a snapshot of a single
 * moment.
 */
#include "HostSession.h"
#include "platform/Platform.h"

juce::Array<juce::File> HostSessionView::listSessionFiles()
{
    // Only the files mapped in this process: another host's sessions in the same
    // folder are never taken for ours.
    juce::Array<juce::File> result;

    for (const auto& f : listFilesMappedHere())
        if (f.getFileName().startsWith (Session::fileNamePrefix) && f.getFileName().endsWith (Session::fileNameSuffix))
            result.add (f);

    return result;
}

// With A in `before` and A, B and C in `now`, A is skipped and the later modified of B and C wins.
// On equal times the first one met stays, because the comparison is strict.
juce::File HostSessionView::findNewSession (const juce::Array<juce::File>& before, const juce::Array<juce::File>& now)
{
    juce::File newest;

    for (const auto& f : now)
        if (! before.contains (f) && (newest == juce::File() || f.getLastModificationTime() > newest.getLastModificationTime()))
            newest = f;

    return newest;
}

bool HostSessionView::open (const juce::File& sessionFile)
{
    // Closing first means that a failed open() leaves the view closed, not showing the previous
    // session.
    close();

    // The last argument asks for a shared, non-exclusive mapping, so later writes to the file show
    // through header without opening it again.
    auto m = std::make_unique<juce::MemoryMappedFile> (sessionFile, juce::MemoryMappedFile::readOnly, false);

    // getData() is null when the mapping failed. The size test refuses a file that is shorter than
    // the layout, before header points into it.
    if (m->getData() == nullptr || m->getSize() < Session::fileSize)
        return false;

    file = sessionFile;
    mapping = std::move (m);
    header = static_cast<const SessionHeader*> (mapping->getData());
    return true;
}

void HostSessionView::close()
{
    // header points into mapping, so it is cleared before the mapping goes.
    header = nullptr;
    mapping.reset();
    file = juce::File();
}

bool HostSessionView::isEngineReady() const noexcept
{
    // Bit 0 alone decides: a stored 3 counts as ready, a stored 2 does not.
    return header != nullptr && (header->engineReady.load() & 1) != 0;
}

int HostSessionView::lastLoadId() const noexcept
{
    // 0 also stands for a closed view; HostedInstance::isReady() takes it as no load answered yet.
    return header != nullptr ? header->lastLoadId.load() : 0;
}

static juce::String bit (const std::atomic<uint8_t>& v)   { return juce::String ((int) (v.load() & 1)); }

juce::String HostSessionView::statusFields() const
{
    // The ready key is present even without a session, so a STATUS line can be read for it either
    // way.
    if (header == nullptr)
        return "ready=0 session=none";

    const auto& h = *header;
    return "ready=" + bit (h.engineReady)
         + " playing=" + bit (h.isPlaying)
         + " ended=" + bit (h.hasEnded)
         + " visible=" + bit (h.videoWindowVisible)
         + " pos=" + juce::String (h.position.load(), 4)
         + " dur=" + juce::String ((juce::int64) h.durationMs.load())
         + " loadId=" + juce::String (h.lastLoadId.load())
         + " loadOk=" + bit (h.lastLoadOk)
         + " ehb=" + juce::String (h.engineHeartbeat.load())
         + " phb=" + juce::String (h.pluginHeartbeat.load());
}

juce::String HostSessionView::infoFields() const
{
    // Returning here keeps the "session=none" of prepareFields() from turning up in the middle of
    // a line.
    if (header == nullptr)
        return "session=none";

    const auto& h = *header;
    return "engineReady=" + bit (h.engineReady)
         + " isPlaying=" + bit (h.isPlaying)
         + " hasEnded=" + bit (h.hasEnded)
         + " videoWindowVisible=" + bit (h.videoWindowVisible)
         + " position=" + juce::String (h.position.load(), 6)
         + " durationMs=" + juce::String ((juce::int64) h.durationMs.load())
         + " engineHeartbeat=" + juce::String (h.engineHeartbeat.load())
         + " pluginHeartbeat=" + juce::String (h.pluginHeartbeat.load())
         + " midiPlayPauseCount=" + juce::String (h.midiPlayPauseCount.load())
         + " midiStopCount=" + juce::String (h.midiStopCount.load())
         + " midiShowVideoCount=" + juce::String (h.midiShowVideoCount.load())
         + " lastLoadId=" + juce::String (h.lastLoadId.load())
         + " lastLoadOk=" + bit (h.lastLoadOk)
         + " " + prepareFields()
         + " audioWriteIndex=" + juce::String (h.audioWriteIndex.load())
         + " audioReadIndex=" + juce::String (h.audioReadIndex.load())
         + " discardGeneration=" + juce::String (h.discardGeneration.load());
}

juce::String HostSessionView::prepareFields() const
{
    if (header == nullptr)
        return "session=none";

    return "hostSampleRate=" + juce::String (header->hostSampleRate.load())
         + " hostBlockSize=" + juce::String (header->hostBlockSize.load());
}
