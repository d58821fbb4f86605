#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <mutex>

// The plug-in's log: one file shared by every plug-in instance of every host process.
class AppLogger
{
public:
    enum class Level { info = 0, warn = 1, error = 2, debug = 3 };

    static AppLogger& getInstance();

    void log (Level level, const juce::String& message);

    static juce::String getLevelName (Level level);
    static juce::File getLogFileLocation();

    AppLogger (const AppLogger&) = delete;
    AppLogger& operator= (const AppLogger&) = delete;

private:
    AppLogger();
    ~AppLogger();

    void tryOpenLogFile();

    std::ofstream logStream;
    std::mutex logMutex;
    juce::File logFile;
};
