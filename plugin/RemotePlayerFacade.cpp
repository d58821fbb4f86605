#include "RemotePlayerFacade.h"
#include "SharedMemoryManager.h"

namespace
{
    juce::String toCommandText (const juce::var& object)
    {
        return juce::JSON::toString (object, true, 15);
    }
}

juce::String RemotePlayerFacade::makeCommand (const juce::String& type)
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("type", type);
    return toCommandText (holder);
}

juce::String RemotePlayerFacade::makeCommand (const juce::String& type, const juce::String& key, float value)
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("type", type);
    object->setProperty (juce::Identifier (key), juce::var ((double) value));
    return toCommandText (holder);
}

juce::String RemotePlayerFacade::makeLoadCommand (const juce::String& path, float volume, float speed, unsigned int id)
{
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("type", "load");
    object->setProperty ("path", path);
    object->setProperty ("vol", juce::var ((double) volume));
    object->setProperty ("speed", juce::var ((double) speed));
    object->setProperty ("id", juce::var ((juce::int64) id));
    return toCommandText (holder);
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
        isPlaying          = (h->isPlaying.load() & 1) != 0;
        hasEnded           = (h->hasEnded.load() & 1) != 0;
        videoWindowVisible = (h->videoWindowVisible.load() & 1) != 0;
        position           = h->position.load();
        durationMs         = h->durationMs.load();
        return;
    }

    isPlaying = false;
    hasEnded = false;
    videoWindowVisible = false;
    position = 0.0f;
    durationMs = 0;
}
