/*
 * Fixture that keeps JUCE's GUI alive through each test.
 */
#pragma once

#include "EngineTestBasics.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace EngineTest
{
    void installQuietXErrorHandler();

    struct GuiTest : public ::testing::Test
    {
        /* The member gui is already constructed when this body runs. */
        GuiTest() { installQuietXErrorHandler(); }

        juce::ScopedJuceInitialiser_GUI gui;
    };
}
