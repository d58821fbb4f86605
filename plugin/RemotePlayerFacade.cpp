#include "RemotePlayerFacade.h"
#include "SharedMemoryManager.h"
#include "JsonText.h"

// The texts are JUCE's single-line JSON layout: {"type": "seek", "pos": 0.25}, keys in
// the order they are set, floats widened to double with at most 15 decimals.
juce::String RemotePlayerFacade::makeCommand (const juce::String& type)
{
    return "{\"type\": " + JsonText::string (type) + "}";
}

juce::String RemotePlayerFacade::makeCommand (const juce::String& type, const juce::String& key, float value)
{
    return "{\"type\": " + JsonText::string (type) + ", " + JsonText::string (key) + ": "
         + JsonText::number ((double) value) + "}";
}

juce::String RemotePlayerFacade::makeLoadCommand (const juce::String& path, float volume, float speed, unsigned int id)
{
    return "{\"type\": \"load\", \"path\": " + JsonText::string (path)
         + ", \"vol\": " + JsonText::number ((double) volume)
         + ", \"speed\": " + JsonText::number ((double) speed)
         + ", \"id\": " + juce::String ((juce::int64) id) + "}";
}

void RemotePlayerFacade::send (const juce::String& type)
{
    sharedMemory.sendCommand (makeCommand (type));
}

void RemotePlayerFacade::send (const juce::String& type, const juce::String& key, float value)
{
    sharedMemory.sendCommand (makeCommand (type, key, value));
}

bool RemotePlayerFacade::loadFile (const juce::String& path, float volume, float speed, unsigned int id)
{
    return sharedMemory.sendCommand (makeLoadCommand (path, volume, speed, id));
}

void RemotePlayerFacade::setVolume (float v)   { send ("volume", "val", v); }
void RemotePlayerFacade::setRate (float r)     { send ("rate", "val", r); }
void RemotePlayerFacade::setPosition (float p) { send ("seek", "pos", p); }
void RemotePlayerFacade::pause()               { send ("pause"); }

void RemotePlayerFacade::refreshStatus()
{
    if (auto* h = sharedMemory.header; h != nullptr && (h->engineReady.load() & 1) != 0)
    {
        // The load id first: the engine publishes a load's status before its id, so the
        // fields read after a matching id belong to that load.
        statusLoadId       = (juce::uint32) h->lastLoadId.load();
        isPlaying          = (h->isPlaying.load() & 1) != 0;
        hasEnded           = (h->hasEnded.load() & 1) != 0;
        loadOk             = (h->lastLoadOk.load() & 1) != 0;
        videoWindowVisible = (h->videoWindowVisible.load() & 1) != 0;
        position           = h->position.load();
        durationMs         = h->durationMs.load();
        return;
    }

    statusLoadId = 0;
    isPlaying = false;
    hasEnded = false;
    loadOk = false;
    videoWindowVisible = false;
    position = 0.0f;
    durationMs = 0;
}
