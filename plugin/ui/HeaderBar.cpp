/*
 * Builds the user manual and the header strip that opens it. The manual copies its titles and
 * texts from two arrays matched by index, and setPage shows one page and marks its button. The
 * header decodes its two images once, and works out their places again from the current size at
 * every paint. Its button launches the manual without blocking; a safe pointer tracks the open
 * dialog, so that a new one replaces it and the header's destructor can close it.
 */
#include "HeaderBar.h"
#include "BinaryData.h"

namespace
{
    const juce::Colour gold (0xffd4af37);
    const juce::Colour darkButton (0xff2a2a2a);
    const juce::Colour ground (0xff202020);

    // The index ties a title to its text, so both arrays need the same number of entries in the
    // same order.
    const char* const manualTitles[] =
    {
        "1. What is Marovane?",
        "2. Plugin Operation",
        "3. MIDI Support",
        "4. Tooltips & Help"
    };

    // Neighbouring string literals join into one, so the commas alone separate the pages. A
    // missing comma merges two pages, and an extra one shifts the texts against their titles.
    const char* const manualTexts[] =
    {
        "WHAT IS MAROVANE?\n\n"
        "Welcome to Marovane! Marovane is a media engine built to run inside your DAW "
        "(Digital Audio Workstation). It bridges the gap between standard music-production "
        "tools and media players for live performance.\n\n"
        "What does it do?\n"
        "Marovane loads lists of audio or video files (MP3, WAV, MP4, AVI, etc.) and plays them "
        "back directly through your DAW's audio engine. Video is decoded in a separate "
        "high-performance window while the audio stays in sync.\n\n"
        "Key Features:\n"
        "- Real-time pitch shifting: change the key of a song by +/- 12 semitones without changing its speed.\n"
        "- Speed control: slow down or speed up practice tracks (0.1x to 2.1x).\n"
        "- Auto-Wait Logic: set countdown times between tracks for seamless live sets.",

        "PLUGIN OPERATION\n\n"
        "The interface is divided into two parts: the Playlist at the top and the Player at the bottom.\n\n"
        "1. Managing Files:\n"
        "   Use 'Add Media Files' to add files, and 'Clear', 'Save' and 'Load' to clear, save or load playlists.\n"
        "   Set a 'Default Folder' to open your favourite folder quickly.\n\n"
        "2. Track Controls (The Banner):\n"
        "   Every track has an expansion arrow ('v') that reveals more controls:\n"
        "   Vol: the track's own volume.\n"
        "   Pitch: shift the key up or down by 12 semitones.\n"
        "   Speed: the playback rate.\n"
        "   Wait: a delay in seconds. When the track ends, Marovane counts this time down and then starts the next track by itself.\n\n"
        "3. Playback:\n"
        "   The Green Triangle on a track loads and selects it.\n"
        "   The main PLAY/STOP buttons at the bottom control playback.\n\n"
        "4. Video:\n"
        "   For a loaded video file, 'SHOW VIDEO' opens the projection window.",

        "MIDI SUPPORT\n\nMarovane is designed for hands-free control using any MIDI keyboard or controller.\n\n"
        "Fixed Mappings:\n- Note 15: Play / Pause toggle.\n- Note 16: Stop (and return to zero).\n"
        "- Note 17: Show / Hide the Video Window.\n\nSetup:\nSimply route a MIDI track in your DAW to the "
        "Marovane plugin. Ensure your controller is sending on MIDI Channel 1 (or Omni).",

        "TOOLTIPS & HELP\n\nUnsure what a specific button or slider does?\n\nJust RIGHT-CLICK on it!\n\n"
        "Almost every control in Marovane has a built-in help bubble. Right-clicking will show you the "
        "control's name, its current value, and any MIDI notes assigned to it.\n\nThis works on the main "
        "buttons, the sliders inside the playlist, and even the header buttons."
    };
}

//==============================================================================
ManualComponent::ManualComponent()
{
    for (int i = 0; i < (int) std::size (manualTitles); ++i)
    {
        pageTitles.add (manualTitles[i]);
        pageTexts.add (manualTexts[i]);
    }

    for (int i = 0; i < pageTitles.size(); ++i)
    {
        // addAndMakeVisible takes no ownership; pageButtons owns the button once it has been added
        // there.
        auto* button = new LeftClickButton<juce::TextButton>();
        button->setButtonText (juce::String (i + 1));
        button->setTooltip (pageTitles[i]);
        button->setColour (juce::TextButton::buttonColourId, darkButton);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        // The index is captured by value and counts from 0, while the label counts from 1: the
        // button marked 3 calls setPage (2).
        button->onClick = [this, i] { setPage (i); };
        addAndMakeVisible (button);
        pageButtons.add (button);
    }

    addAndMakeVisible (pageTitleLabel);
    pageTitleLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    pageTitleLabel.setColour (juce::Label::textColourId, gold);
    pageTitleLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (textView);
    textView.setMultiLine (true, true);
    textView.setReadOnly (true);
    textView.setCaretVisible (false);
    textView.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff151515));
    // TextEditor applies its text colour and font to text inserted afterwards, so both are set
    // before setPage puts in the first page.
    textView.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textView.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    textView.setFont (juce::Font (16.0f, juce::Font::plain));

    // setSize triggers resized, which returns early while there are no page buttons, so the size
    // is set after they have been added.
    setSize (600, 500);
    setPage (0);
}

ManualComponent::~ManualComponent() = default;

void ManualComponent::setPage (int page)
{
    // An index out of range leaves the current page as it is.
    if (page < 0 || page >= pageTitles.size())
        return;

    // All the buttons are recoloured, so the previous page needn't be remembered.
    for (int i = 0; i < pageButtons.size(); ++i)
    {
        const bool current = i == page;
        pageButtons[i]->setColour (juce::TextButton::buttonColourId, current ? gold : darkButton);
        pageButtons[i]->setColour (juce::TextButton::textColourOffId, current ? juce::Colours::black : juce::Colours::white);
    }

    pageTitleLabel.setText (pageTitles[page], juce::dontSendNotification);
    textView.setText (pageTexts[page], true);
    // This brings the start of the new page into view, wherever the previous page had been
    // scrolled to.
    textView.moveCaretToTop (false);
}

void ManualComponent::paint (juce::Graphics& g)
{
    g.fillAll (ground);
}

void ManualComponent::resized()
{
    auto area = getLocalBounds().reduced (15);
    auto row = area.removeFromTop (30);

    // Covers a resize before the buttons exist, and keeps the division below from dividing by
    // zero.
    if (pageButtons.isEmpty())
        return;

    // At 600 x 500 the area is 570 wide, so four buttons get cells of 142, and 138 px each after
    // trimming. The division leaves 2 px over at the right.
    const int cellWidth = area.getWidth() / pageButtons.size();

    for (auto* button : pageButtons)
        button->setBounds (row.removeFromLeft (cellWidth).withTrimmedLeft (2).withTrimmedRight (2));

    area.removeFromTop (10);
    pageTitleLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);
    // The text gets whatever height is left: at 500 high that is 390 px, after the margins, the
    // button row, the title and the gaps.
    textView.setBounds (area);
}

//==============================================================================
HeaderBar::HeaderBar (AudioEngine& engine) : audioEngine (engine)
{
    // An image that can't be decoded comes back invalid; paint checks for that and leaves it out.
    logoImage = juce::ImageFileFormat::loadFrom (BinaryData::logo_png, (size_t) BinaryData::logo_pngSize);
    productNameImage = juce::ImageFileFormat::loadFrom (BinaryData::marovane2_png, (size_t) BinaryData::marovane2_pngSize);

    addAndMakeVisible (manualButton);
    manualButton.setButtonText ("Manual");
    manualButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
    manualButton.setColour (juce::TextButton::textColourOnId, gold);
    manualButton.setColour (juce::TextButton::textColourOffId, gold);
    manualButton.onClick = [this] { openManual(); };
}

HeaderBar::~HeaderBar()
{
    // The pointer is null if the manual has already closed, and deleting null does nothing. This
    // runs before the members are destroyed, so the frame keeper still exists while the window
    // goes.
    delete manualWindow.getComponent();
}

void HeaderBar::openManual()
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new ManualComponent());
    options.dialogTitle = "Marovane User Manual";
    options.componentToCentreAround = this;
    options.dialogBackgroundColour = ground;
    options.useNativeTitleBar = true;
    options.resizable = false;

    // JUCE sizes the window for its own title bar before switching to the native one,
    // which would stretch the manual; give it back its own size.
    if (auto* dialog = options.launchAsync())
    {
        // The old manual has to go before the pointer is reassigned; afterwards this line would
        // delete the new dialog. The safe pointer turns null by itself when the user closes the
        // window.
        delete manualWindow.getComponent();
        manualWindow = dialog;
        EditorDialogs::keepAbove (*dialog);
        dialog->setContentComponentSize (600, 500);
        // Centring uses the dialog's width and height, so it has to follow the change of content
        // size.
        dialog->centreAroundComponent (this, dialog->getWidth(), dialog->getHeight());
        manualFrameKeeper.watch (*dialog);
    }
}

juce::Rectangle<int> HeaderBar::getLogoArea() const
{
    const int h = getHeight();
    // The width is 2.303 times the height, cut to a whole number: a bar 64 high gives { 55, 10,
    // 101, 44 }.
    return { 55, 10, (int) ((h - 20) * 2.303), h - 20 };
}

juce::Rectangle<int> HeaderBar::getProductNameArea() const
{
    // Returning early also avoids dividing by the zero height of an invalid image.
    if (! productNameImage.isValid())
        return {};

    const int h = getHeight();
    const int dh = (int) (h * 0.7);
    const int dw = (int) (dh * ((double) productNameImage.getWidth() / (double) productNameImage.getHeight()));
    // The image keeps its proportions and ends 15 px from the right edge. In a bar of 1000 x 64, a
    // 300 x 100 image is drawn 132 x 44 at (853, 10).
    return { getWidth() - dw - 15, (h - dh) / 2, dw, dh };
}

void HeaderBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2d2d2d));

    if (logoImage.isValid())
    {
        const auto r = getLogoArea();
        g.drawImageWithin (logoImage, r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::RectanglePlacement::centred, false);
    }

    if (productNameImage.isValid())
    {
        const auto r = getProductNameArea();
        g.drawImageWithin (productNameImage, r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::RectanglePlacement::centred, false);
    }

    // Drawn last, so the black line along the bottom row lies over the background and the images.
    g.setColour (juce::Colours::black);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void HeaderBar::resized()
{
    // A span of 230 px is centred and the button takes its first 80: in a bar of 1000 x 64 it sits
    // at (385, 17).
    manualButton.setBounds ((getWidth() - 230) / 2, (getHeight() - 30) / 2, 80, 30);
}
