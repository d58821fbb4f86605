// Logs its arguments, one INFO line each, from a process of its own.

#include "AppLogger.h"

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        AppLogger::getInstance().log (AppLogger::Level::info, juce::String::fromUTF8 (argv[i]));

    return 0;
}
