// The session file on disk: name, size, initial bytes, field offsets, creation,
// clean-up of abandoned files, the two roles and the fallback folder.

#include "SessionTestHelpers.h"

#include <regex>
#include <sys/stat.h>

using namespace SessionTest;

namespace
{
    // Looks at files directly in the folder, not at sub-folders or what they hold.
    juce::Array<juce::File> sessionFilesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "Marovane2_IPC_v5_*.dat");
    }
}

TEST (SessionFile, NewFileHasTheNameSizeAndInitialBytes)
{
    auto m = makeCreator();
    const auto file = m->sessionFile;

    EXPECT_EQ (file.getParentDirectory(), tempFolder());
    EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(), std::regex ("Marovane2_IPC_v5_[0-9a-f]{32}\\.dat")))
        << file.getFileName();
    // 1048720 is 0x100090: 0x44 bytes of header, 0x80000 of ring, two 4-byte queue indices, 64
    // slots of 8193 bytes and 4 spare bytes.
    EXPECT_EQ (file.getSize(), (juce::int64) 1048720);

    const auto bytes = readBytes (file);
    ASSERT_EQ (bytes.getSize(), (size_t) 1048720);

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    EXPECT_EQ (readInt32 (data, 0x1C), 44100);
    EXPECT_EQ (readInt32 (data, 0x20), 512);

    size_t nonZero = 0;

    // Skips the eight bytes from 0x1C to 0x23, which hold the sample rate and block size checked
    // above; everything else in a new file has to be zero.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (data[i] != 0 && (i < 0x1C || i >= 0x24))
            ++nonZero;

    EXPECT_EQ (nonZero, (size_t) 0);
}

TEST (SessionFile, OnlyItsOwnerMayReadOrWriteIt)
{
    // Whatever the umask lets through, in the temporary folder and in the fallback.
    const auto oldMask = ::umask (0);
    auto m = makeCreator();
    SharedMemoryManager fallback (SessionRole::creator);
    const auto folder = tempFolder().getChildFile ("fallback-mode");
    // The result is kept and asserted only after the umask is restored, because a failing ASSERT
    // returns at once and would leave the whole process with a umask of 0.
    const bool created = fallback.createSessionIn (folder);
    ::umask (oldMask);

    ASSERT_TRUE (created);

    for (const auto& file : { m->sessionFile, fallback.sessionFile })
    {
        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
        // The mask drops the file type bits from st_mode and leaves the permissions: 0600 is read
        // and write for the owner and nothing for group or others.
        EXPECT_EQ (info.st_mode & 0777, 0600u) << file.getFullPathName();
        EXPECT_EQ (file.getSize(), (juce::int64) 1048720);
    }
}

TEST (SessionFile, EveryHeaderFieldLiesAtItsOffset)
{
    auto m = makeCreator();
    auto* h = m->header;

    // Distinct values written through the struct; the raw bytes must show each at its offset.
    h->engineReady.exchange (0x11);
    h->isPlaying.exchange (0x12);
    h->hasEnded.exchange (0x13);
    h->videoWindowVisible.exchange (0x14);
    h->position.exchange (0.75f);
    // Eight different bytes, so a field that is shifted, cut short or split in two cannot match by
    // chance.
    h->durationMs.exchange ((int64_t) 0x0102030405060708LL);
    h->engineHeartbeat.exchange (0x21222324);
    h->lastLoadId.exchange (0x25262728);
    h->lastLoadOk.exchange (0x29);
    h->hostSampleRate.exchange (96000);
    h->hostBlockSize.exchange (333);
    h->pluginHeartbeat.exchange (0x31323334);
    h->midiPlayPauseCount.exchange (0x35363738);
    h->midiStopCount.exchange (0x393a3b3c);
    h->midiShowVideoCount.exchange (0x41424344);
    h->audioWriteIndex.exchange (0x4546);
    h->audioReadIndex.exchange (0x4748);
    h->discardToIndex.exchange (0x494a);
    h->discardGeneration.exchange (0x51525354);

    // 68 is 0x44, the size of the header. Bytes that no line below sets, such as 0x19 to 0x1B
    // after the one-byte field, are expected to stay zero.
    unsigned char expected[68] = {};
    // Copies the value in the machine's own byte order, the same order in which the struct's
    // fields are stored.
    auto put32 = [&] (size_t offset, juce::uint32 v) { std::memcpy (expected + offset, &v, 4); };
    expected[0] = 0x11; expected[1] = 0x12; expected[2] = 0x13; expected[3] = 0x14;
    const float position = 0.75f;
    std::memcpy (expected + 0x04, &position, 4);
    const auto duration = (juce::uint64) 0x0102030405060708ULL;
    std::memcpy (expected + 0x08, &duration, 8);
    put32 (0x10, 0x21222324);
    put32 (0x14, 0x25262728);
    expected[0x18] = 0x29;
    put32 (0x1C, 96000);
    put32 (0x20, 333);
    put32 (0x24, 0x31323334);
    put32 (0x28, 0x35363738);
    put32 (0x2C, 0x393a3b3c);
    put32 (0x30, 0x41424344);
    put32 (0x34, 0x4546);
    put32 (0x38, 0x4748);
    put32 (0x3C, 0x494a);
    put32 (0x40, 0x51525354);

    // Reads through ordinary file access while the mapping is still open, so the values have to be
    // visible to another reader without closing the session first.
    const auto bytes = readBytes (m->sessionFile);
    ASSERT_EQ (bytes.getSize(), (size_t) 1048720);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());

    for (size_t i = 0; i < sizeof (expected); ++i)
        EXPECT_EQ ((int) data[i], (int) expected[i]) << "header byte 0x" << std::hex << i;

    EXPECT_EQ (data[0x44], 0) << "the ring starts after the header";
}

TEST (SessionFile, RingQueueAndSlotsLieAtTheirOffsets)
{
    auto m = makeCreator();
    m->ring()[0] = 1.5f;
    // The last float lies at 0x44 + 131071 * 4 = 0x80040, directly before the queue's write index
    // at 0x80044.
    m->ring()[Session::ringFloats - 1] = -2.5f;

    // Slot 63 is reached by moving both indices there, as a running queue would.
    m->header->engineReady.exchange (1);
    // Equal indices mean an empty queue, so the next command goes into slot 63 and the one after
    // it into slot 0.
    m->commandWriteIndex().exchange (63);
    m->commandReadIndex().exchange (63);
    ASSERT_TRUE (m->sendCommand ("{\"type\": \"play\"}"));
    ASSERT_TRUE (m->sendCommand ("{\"type\": \"stop\"}"));

    const auto bytes = readBytes (m->sessionFile);
    const auto* data = static_cast<const char*> (bytes.getData());

    float first, last;
    std::memcpy (&first, data + 0x44, 4);
    std::memcpy (&last, data + 0x80040, 4);
    EXPECT_EQ (first, 1.5f);
    EXPECT_EQ (last, -2.5f);

    EXPECT_EQ (readInt32 (data, 0x80044), 1) << "commandWriteIndex wrapped from 63 past 0";
    EXPECT_EQ (readInt32 (data, 0x80048), 63) << "commandReadIndex";

    // A slot is one flag byte followed by 8192 bytes of text. Slot 63 therefore starts at 0x8004C
    // + 516159 = 0xFE08B and ends just before the spare bytes at 0x10008C.
    const size_t slot63 = 0x8004C + 63 * 8193;
    EXPECT_EQ (data[slot63], 1);
    EXPECT_STREQ (data + slot63 + 1, "{\"type\": \"play\"}");
    EXPECT_EQ (data[0x8004C], 1);
    EXPECT_STREQ (data + 0x8004C + 1, "{\"type\": \"stop\"}");

    for (size_t i = 0x10008C; i < 0x100090; ++i)
        EXPECT_EQ (data[i], 0) << "spare byte " << i;
}

TEST (SessionFile, SecondCreateSessionCreatesNothing)
{
    auto m = makeCreator();
    const auto first = m->sessionFile;
    auto* header = m->header;

    // A repeated call reports success and keeps the existing mapping, so pointers taken from the
    // first one remain valid.
    EXPECT_TRUE (m->createSession());
    EXPECT_EQ (m->sessionFile, first);
    EXPECT_EQ (m->header, header);
    EXPECT_EQ (sessionFilesIn (tempFolder()).size(), 1);
}

TEST (SessionFile, CreatorDeletesItsFileAttachedRoleNever)
{
    auto creator = makeCreator();
    const auto file = creator->sessionFile;

    {
        SharedMemoryManager engineSide (SessionRole::attached);
        // The attached side does not create a file: it is given the path and maps what is already
        // there.
        engineSide.sessionFile = file;
        ASSERT_TRUE (engineSide.mapFile());

        // Both mappings see the same bytes.
        engineSide.header->engineHeartbeat.fetch_add (7);
        EXPECT_EQ (creator->header->engineHeartbeat.load(), 7);
    }

    EXPECT_TRUE (file.existsAsFile()) << "the engine's manager must never delete the file";

    // Destroying the creator is what removes the file. The attached manager has already gone out
    // of scope above, with the file still in place.
    creator.reset();
    EXPECT_FALSE (file.existsAsFile());
}

TEST (SessionFile, MapFileRefusesShortOrMissingFiles)
{
    const auto shortFile = tempFolder().getChildFile ("short.dat");
    // One byte short is the closest case to a valid file. Mapping it would leave the end of the
    // layout without file content behind it.
    juce::MemoryBlock almost (Session::fileSize - 1, true);
    ASSERT_TRUE (shortFile.replaceWithData (almost.getData(), almost.getSize()));

    SharedMemoryManager m (SessionRole::attached);
    m.sessionFile = shortFile;
    EXPECT_FALSE (m.mapFile());
    EXPECT_EQ (m.header, nullptr);
    EXPECT_EQ (m.mappedFile, nullptr);

    // The same manager is used again, so a refused file must not leave anything behind that
    // affects the next attempt.
    m.sessionFile = tempFolder().getChildFile ("missing.dat");
    EXPECT_FALSE (m.mapFile());
    EXPECT_EQ (m.header, nullptr);
}

TEST (SessionFile, DeleteAbandonedSessionsGoesByFileTimeAndName)
{
    const auto folder = tempFolder().getChildFile ("abandoned");
    ASSERT_TRUE (folder.createDirectory());

    const auto now = juce::Time::getCurrentTime();
    const auto eightDays = now - juce::RelativeTime::days (8);
    // Six and eight days lie on either side of the age limit, so the test does not depend on the
    // exact moment at which a file expires.
    const auto sixDays = now - juce::RelativeTime::days (6);

    // Each row differs from a deletable file in one respect, such as age, version, extension or
    // folder, so a failure points at the rule that broke.
    struct Case { juce::String path; juce::Time modified; bool kept; };
    const Case cases[] = {
        { "Marovane2_IPC_v5_0123456789abcdef0123456789abcdef.dat", eightDays, false },
        { "Marovane2_IPC_v5_x.dat",                                eightDays, false },
        { "Marovane2_IPC_v5_fedcba9876543210fedcba9876543210.dat", sixDays,   true },
        { "Marovane2_IPC_v4_0123456789abcdef0123456789abcdef.dat", eightDays, true },
        { "Marovane2_IPC_v5_old.txt",                              eightDays, true },
        { "other.dat",                                             eightDays, true },
        { "sub/Marovane2_IPC_v5_0123456789abcdef0123456789abcdef.dat", eightDays, true },
    };

    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.path);
        // Creating the file also creates its parent, which is how the sub folder of the last row
        // comes about.
        ASSERT_TRUE (f.create().wasOk());
        // The time is set after the file exists, since creating it stamps it with the current
        // time.
        ASSERT_TRUE (f.setLastModificationTime (c.modified));
    }

    // A sub-folder whose own name matches the pattern is not a file: it stays.
    const auto matchingFolder = folder.getChildFile ("Marovane2_IPC_v5_dir.dat");
    ASSERT_TRUE (matchingFolder.createDirectory());
    ASSERT_TRUE (matchingFolder.setLastModificationTime (eightDays));

    SharedMemoryManager::deleteAbandonedSessions (folder);

    // Every row is checked after a single clean-up, so the files to keep and the files to delete
    // are present side by side.
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.path).existsAsFile(), c.kept) << c.path;

    EXPECT_TRUE (matchingFolder.isDirectory());
}

TEST (SessionFile, CreateSessionInCleansTheFolderFirst)
{
    const auto old = tempFolder().getChildFile ("Marovane2_IPC_v5_00000000000000000000000000000000.dat");
    ASSERT_TRUE (old.create().wasOk());
    ASSERT_TRUE (old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (8)));

    // Creating the session triggers the clean-up. The new file matches the same name pattern but
    // is recent, so it has to survive.
    auto m = makeCreator();
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (m->sessionFile.existsAsFile());
}

TEST (SessionFile, FallsBackToTheApplicationDataFolder)
{
    // A plain file where the temporary folder should be makes that folder unusable.
    const auto blocker = tempFolder().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The blocker's path is worked out before TMPDIR changes, because tempFolder() follows that
    // variable. The destructor puts the old value back for the tests that follow.
    const ScopedEnv tmp ("TMPDIR", blocker.getFullPathName());

    auto m = makeCreator();
    const auto expectedFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                    .getChildFile (".config/Marovane/Session");
    EXPECT_EQ (m->sessionFile.getParentDirectory(), expectedFolder);
    EXPECT_EQ (m->sessionFile.getSize(), (juce::int64) 1048720);
    // The default rate shows that the fallback file was also mapped and initialised, not merely
    // created.
    EXPECT_EQ (m->header->hostSampleRate.load(), 44100);
}

TEST (SessionFile, WithoutAnyUsableFolderThereIsNoSession)
{
    const auto blocker = tempFolder().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const ScopedEnv tmp ("TMPDIR", blocker.getFullPathName());
    // The fallback folder lies under the home directory, so pointing HOME at a plain file closes
    // that way as well.
    const ScopedEnv home ("HOME", blocker.getFullPathName());

    SharedMemoryManager m (SessionRole::creator);
    EXPECT_FALSE (m.createSession());
    EXPECT_EQ (m.header, nullptr);
    EXPECT_EQ (m.sessionFile, juce::File());
    EXPECT_FALSE (m.sendCommand ("{\"type\": \"play\"}"));

    juce::AudioBuffer<float> dest (2, 64);
    // Filled with a non-zero value first, so the silence checked below can only come from popAudio
    // clearing the buffer.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dest.getWritePointer (ch), 0.5f, 64);

    m.popAudio (dest, 64);
    EXPECT_EQ (dest.getMagnitude (0, 64), 0.0f);
    m.resetForNewEngine();   // nothing to reset, must not crash
}
