#include "EngineLog.h"

#include <fstream>

juce::File getEngineLogFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Marovane")
               .getChildFile ("Logs")
               .getChildFile ("Marovane_Engine_Log.txt");
}

namespace
{
    constexpr juce::int64 maxLogBytes = 1048576;

    // Opened once per process: a log that has grown past 1 MiB starts over.
    const juce::File& logFile()
    {
        static const juce::File file = []
        {
            auto f = getEngineLogFile();
            f.getParentDirectory().createDirectory();

            if (f.getSize() > maxLogBytes)
                f.deleteFile();

            return f;
        }();

        return file;
    }
}

void logEngine (const juce::String& message)
{
    std::ofstream out (logFile().getFullPathName().toStdString(), std::ios::out | std::ios::app);

    if (! out.is_open())
        return;

    // The whole line, its end included, in one write, so that lines of several engines
    // appending at once never mix.
    const auto line = ("[" + juce::Time::getCurrentTime().toString (true, true, true, true) + "] "
                       + message + "\n").toStdString();
    out.write (line.data(), (std::streamsize) line.size());
    out.flush();
}
