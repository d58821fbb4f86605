// MarovaneHost without --plugin loads the bundle of the build tree it stands in, found
// from its own location: a host copied into another tree (another clone's build) loads
// that tree's bundle, or none, never the one of the tree it was built in.

#include "E2EHarness.h"

#include <gtest/gtest.h>

using namespace e2e;

TEST (HostDefaultPluginE2E, TheDefaultBundleIsTheOneBesideTheHostsOwnTree)
{
    if (isClapRun())
        GTEST_SKIP() << "the default is the VST3 bundle";

    // The bundle's place relative to the host, as in the build tree.
    const auto host = hostExecutable();
    const auto buildTree = host.getParentDirectory().getParentDirectory();
    const auto bundleFromTree = bundle().getRelativePathFrom (buildTree);
    ASSERT_FALSE (bundleFromTree.startsWith ("..")) << bundle().getFullPathName();

    const auto otherTree = workFolder().getChildFile ("other-clone-build");
    otherTree.deleteRecursively();
    const auto otherHost = otherTree.getChildFile (host.getRelativePathFrom (buildTree));
    ASSERT_TRUE (otherHost.getParentDirectory().createDirectory());
    ASSERT_TRUE (host.copyFileTo (otherHost));
    ASSERT_TRUE (otherHost.setExecutePermission (true));

    struct Case
    {
        const char* name;
        bool bundleInOtherTree;
    };

    const Case cases[] = {
        { "no bundle in the other tree", false },
        { "the other tree's own bundle", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto otherBundle = otherTree.getChildFile (bundleFromTree);

        if (c.bundleInOtherTree)
        {
            ASSERT_TRUE (otherBundle.getParentDirectory().createDirectory());
            ASSERT_TRUE (runCommand ({ "cp", "-a", bundle().getFullPathName(), otherBundle.getFullPathName() }, 60000));
        }

        juce::String output;
        runCommand ({ "/bin/sh", "-c", "\"" + otherHost.getFullPathName() + "\" --scan 2>&1; echo EXIT=$?" }, 60000, &output);

        if (c.bundleInOtherTree)
        {
            EXPECT_TRUE (output.contains ("EXIT=0")) << output;
            EXPECT_TRUE (output.contains ("SCAN file=" + otherBundle.getFullPathName() + "\n")) << output;
        }
        else
        {
            EXPECT_TRUE (output.contains ("EXIT=2")) << output;
            EXPECT_TRUE (output.contains ("plug-in not found: " + otherBundle.getFullPathName())) << output;
        }

        EXPECT_FALSE (output.contains (bundle().getFullPathName())) << "the host loaded the tree it was built in\n" << output;
    }

    otherTree.deleteRecursively();
}
