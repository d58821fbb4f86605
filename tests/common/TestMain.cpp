#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Runs every test with its own empty HOME and TMPDIR, so the log, the settings and the
// session files of a test never reach a real user profile.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/marovane-test-XXXXXX";
    const char* folder = mkdtemp (pattern);

    if (folder != nullptr)
    {
        const std::string home (folder);
        setenv ("HOME", home.c_str(), 1);
        const std::string tmp = home + "/tmp";
        mkdir (tmp.c_str(), 0700);
        setenv ("TMPDIR", tmp.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
        unsetenv ("XDG_MUSIC_DIR");
        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    // A passing run leaves nothing behind; a failing one keeps its files to look at.
    if (result == 0 && folder != nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    return result;
}
