/*
 * Paints the whole component black, as setOpaque promises JUCE.
 */
#include "VideoComponent.h"

VideoComponent::VideoComponent()
{
    setOpaque (true);
}

void VideoComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void VideoComponent::timerCallback()
{
}
