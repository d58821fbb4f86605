/*
 * Appends time-stamped lines to a text file under the user's application data folder. The first
 * getInstance call builds the logger, whose constructor opens the file; log then writes and
 * flushes line by line under a mutex, trying the open again whenever the stream is closed.
 */
#include "AppLogger.h"

namespace
{
    constexpr juce::int64 maxLogBytes = 1048576;
}

AppLogger& AppLogger::getInstance()
{
    static AppLogger instance;
    return instance;
}

AppLogger::AppLogger()
{
    tryOpenLogFile();
}

AppLogger::~AppLogger()
{
    if (logStream.is_open())
        logStream.close();
}

juce::File AppLogger::getLogFileLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Marovane")
               .getChildFile ("Logs")
               .getChildFile ("Marovane_VST_Log.txt");
}

juce::String AppLogger::getLevelName (Level level)
{
    switch (level)
    {
        case Level::info:  return "INFO";
        case Level::warn:  return "WARN";
        case Level::error: return "ERROR";
        case Level::debug: return "DEBUG";
    }

    return "INFO";
}

void AppLogger::tryOpenLogFile()
{
    auto file = getLogFileLocation();
    auto folder = file.getParentDirectory();

    if (! folder.exists())
        folder.createDirectory();

    logFile = file;

    // The size is looked at only when the file is opened, so a running session can grow past the
    // limit. The old log is deleted whole, not trimmed.
    if (logFile.getSize() > maxLogBytes)
        logFile.deleteFile();

    if (logStream.is_open())
        logStream.close();

    logStream.clear();
    logStream.open (logFile.getFullPathName().toStdString(), std::ios::app);

    if (logStream.is_open())
    {
        logStream << "\n=== NEW SESSION ===\n" << std::endl;
        logStream.flush();
    }
}

void AppLogger::log (Level level, const juce::String& message)
{
    // The lock covers the reopening too. The mutex is not recursive, so nothing called from here
    // may log.
    std::lock_guard<std::mutex> lock (logMutex);

    if (! logStream.is_open())
    {
        tryOpenLogFile();

        // The message is dropped, and the next call tries the file again.
        if (! logStream.is_open())
            return;
    }

    const auto line = ("[" + juce::Time::getCurrentTime().toString (true, true, true, true) + "] ["
                       + getLevelName (level) + "] " + message + "\n").toStdString();

    // The stream is empty after each flush, so the whole line, its end included, goes
    // out in one write: lines of other processes appending to the file never cut in.
    logStream.write (line.data(), (std::streamsize) line.size());
    logStream.flush();
}
