/*
 * Registers the factory with JUCE before entering its main, which calls it to make the application
 * object.
 */
#include "MarovaneEngineApplication.h"

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new MarovaneEngineApplication();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
