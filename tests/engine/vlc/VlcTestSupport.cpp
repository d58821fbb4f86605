/*
 * Reads the engine's whole log file afresh on each call.
 */
#include "VlcTestSupport.h"
#include "EngineLog.h"

juce::String VlcTest::engineLogText()
{
    return getEngineLogFile().loadFileAsString();
}
