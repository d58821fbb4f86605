// The editor window, its main component, the header bar with the manual, file drops,
// and the picture of the editor at its default size.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Each test gets a harness of its own, and TearDown() destroys it before the next test starts,
    // so sizes, playlist entries and open pages do not carry over.
    class EditorTest : public ::testing::Test
    {
    protected:
        void SetUp() override { h = std::make_unique<EditorHarness>(); }
        void TearDown() override { h.reset(); }

        std::unique_ptr<EditorHarness> h;
    };

    // Each channel may be off by less than 40, which lets the blended edges of text count. The
    // colour (200, 170, 60) passes with differences of 12, 5 and 5, while the header ground (45,
    // 45, 45) fails on red with 167.
    bool isGold (juce::Colour c)
    {
        const juce::Colour gold (0xffd4af37);
        return std::abs (c.getRed() - gold.getRed()) < 40 && std::abs (c.getGreen() - gold.getGreen()) < 40
            && std::abs (c.getBlue() - gold.getBlue()) < 40 && c.getRed() > 150;
    }

    // The area is in the image's own coordinates, with its right and bottom edges left out. Pixels
    // outside the image read as transparent black and so add nothing.
    int countGold (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += isGold (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }
}

TEST_F (EditorTest, LayoutAtDefaultAndExtremeSizes)
{
    auto& editor = *h->editor;
    // The harness places the window at (20, 20), so only the size is compared.
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_TRUE (editor.isResizable());

    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 800);
    EXPECT_EQ (limits->getMinimumHeight(), 500);
    EXPECT_EQ (limits->getMaximumWidth(), 1920);
    EXPECT_EQ (limits->getMaximumHeight(), 1080);

    EXPECT_EQ (h->main().getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_EQ (h->header().getBounds(), juce::Rectangle<int> (0, 0, 1000, 60));
    EXPECT_EQ (h->page().getBounds(), juce::Rectangle<int> (0, 60, 1000, 640));

    auto& page = h->page();
    // The page is 640 high: the playlist takes 555, the status strip 25, and after a gap of 5 the
    // control row runs from 585 to 640. Buttons of 40 are centred in those 55 rows, 585 + 7 = 592,
    // and the slider of 25 starts at 585 + 15 = 600. It fills the width from 360 to 935, 5 pixels
    // clear of the label on either side.
    EXPECT_EQ (page.statusLabel.getBounds(), juce::Rectangle<int> (0, 555, 1000, 25));
    EXPECT_EQ (page.playButton.getBounds(), juce::Rectangle<int> (5, 592, 80, 40));
    EXPECT_EQ (page.stopButton.getBounds(), juce::Rectangle<int> (95, 592, 80, 40));
    EXPECT_EQ (page.showVideoButton->getBounds(), juce::Rectangle<int> (185, 592, 100, 40));
    EXPECT_EQ (page.totalLabel.getBounds(), juce::Rectangle<int> (940, 585, 60, 55));
    EXPECT_EQ (page.elapsedLabel.getBounds(), juce::Rectangle<int> (295, 585, 60, 55));
    EXPECT_EQ (page.positionSlider.getBounds(), juce::Rectangle<int> (360, 600, 575, 25));
    EXPECT_EQ (page.playlistComponent->getBounds(), juce::Rectangle<int> (0, 0, 1000, 555));

    // A hidden SHOW VIDEO button keeps its room.
    page.showVideoButton->setVisible (false);
    // Hiding a child does not resize the page, so the layout has to be run by hand.
    page.resized();
    EXPECT_EQ (page.positionSlider.getBounds(), juce::Rectangle<int> (360, 600, 575, 25));

    // These are the constrainer's two limits. The header stays 60 high at both, which leaves the
    // page 440 and 1020.
    for (auto size : { juce::Point<int> (800, 500), juce::Point<int> (1920, 1080) })
    {
        editor.setSize (size.x, size.y);
        EXPECT_EQ (h->main().getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
        EXPECT_EQ (h->header().getBounds(), juce::Rectangle<int> (0, 0, size.x, 60));
        EXPECT_EQ (h->page().getBounds(), juce::Rectangle<int> (0, 60, size.x, size.y - 60));
    }

    // Lower than the header: the header takes everything.
    h->main().setSize (1000, 40);
    // With 40 rows against a header of 60, the page must end at a height of zero, not a negative
    // one.
    EXPECT_EQ (h->header().getBounds(), juce::Rectangle<int> (0, 0, 1000, 40));
    EXPECT_EQ (h->page().getHeight(), 0);
}

TEST_F (EditorTest, HeaderPlacesWordmarksAndManualButton)
{
    auto& header = h->header();
    ASSERT_TRUE (header.logoImage.isValid());
    ASSERT_TRUE (header.productNameImage.isValid());
    EXPECT_EQ (header.logoImage.getBounds(), juce::Rectangle<int> (0, 0, 562, 244));
    EXPECT_EQ (header.productNameImage.getBounds(), juce::Rectangle<int> (0, 0, 634, 109));

    // Both wordmarks keep their proportions: 562 x 244 at a height of 40 gives a width of 92, and
    // 634 x 109 at a height of 42 gives 244. The product name ends at 985, which leaves 15 to the
    // right edge.
    EXPECT_EQ (header.getLogoArea(), juce::Rectangle<int> (55, 10, 92, 40));
    EXPECT_EQ (header.getProductNameArea(), juce::Rectangle<int> (741, 9, 244, 42));
    EXPECT_EQ (header.manualButton.getBounds(), juce::Rectangle<int> (385, 15, 80, 30));

    const auto image = header.createComponentSnapshot (header.getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (20, 30), juce::Colour (0xff2d2d2d));
    EXPECT_EQ (image.getPixelAt (600, 30), juce::Colour (0xff2d2d2d));
    // The bottom line is one pixel high: row 59 is black and row 58 is still the header ground.
    EXPECT_EQ (image.getPixelAt (500, 59), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (500, 58), juce::Colour (0xff2d2d2d));
    EXPECT_GT (countGold (image, header.getLogoArea()), 50) << "the maker's wordmark";
    EXPECT_GT (countGold (image, header.getProductNameArea()), 200) << "the product wordmark";
    EXPECT_GT (countGold (image, header.manualButton.getBounds()), 20) << "gold button text";

    h->editor->setSize (800, 500);
    // The button follows the middle of the header, so 200 pixels less width move it by 100, from
    // 385 to 285. The product name follows the right edge and moves by the full 200, from 741 to
    // 541.
    EXPECT_EQ (header.manualButton.getBounds(), juce::Rectangle<int> (285, 15, 80, 30));
    EXPECT_EQ (header.getProductNameArea().getX(), 541);
}

TEST_F (EditorTest, ManualOpensOnPageOneAndSwitchesPages)
{
    auto& header = h->header();

    // The first round closes the manual on its last page, so the second one proves that a new
    // opening starts on page one again.
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        // The dialog is modal, yet the click returns with it already open, so no messages need
        // pumping before the search.
        h->mouse.click (header.manualButton);
        auto* dialog = findManualWindow();
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_FALSE (dialog->isResizable());

        auto* manual = dynamic_cast<ManualComponent*> (dialog->getContentComponent());
        ASSERT_NE (manual, nullptr);
        EXPECT_EQ (manual->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 600, 500));

        const auto goldColour = juce::Colour (0xffd4af37);
        // Compares everything that marks a page as current, including that no other button is
        // gold. The caret at 0 stands for a text scrolled to its top.
        auto expectCurrent = [&] (int page)
        {
            for (int i = 0; i < manual->pageButtons.size(); ++i)
            {
                auto* b = manual->pageButtons[i];
                EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId) == goldColour, i == page) << i;
                EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId),
                           i == page ? juce::Colours::black : juce::Colours::white) << i;
            }
            EXPECT_EQ (manual->pageTitleLabel.getText(), manual->pageTitles[page]);
            EXPECT_EQ (manual->textView.getText(), manual->pageTexts[page]);
            EXPECT_EQ (manual->textView.getCaretPosition(), 0);
        };

        ASSERT_EQ (manual->pageButtons.size(), 4);
        EXPECT_EQ (manual->pageButtons[2]->getTooltip(), "3. MIDI Support");
        expectCurrent (0);
        EXPECT_EQ (manual->pageTitleLabel.getText(), "1. What is Marovane?");

        h->mouse.click (*manual->pageButtons[2]);
        expectCurrent (2);
        EXPECT_TRUE (manual->textView.getText().startsWith ("MIDI SUPPORT\n\n"));

        // Scrolled down, the current page's button brings it back to its top.
        manual->textView.moveCaretToEnd();
        h->mouse.click (*manual->pageButtons[2]);
        expectCurrent (2);

        h->mouse.click (*manual->pageButtons[3]);
        expectCurrent (3);
        EXPECT_EQ (manual->pageTitleLabel.getText(), "4. Tooltips & Help");

        // Indices outside 0 to 3 are ignored, so the last page stays current.
        manual->setPage (4);
        manual->setPage (-1);
        expectCurrent (3);

        // The 570 pixels between the margins give four slots of 142, each trimmed by 2 on both
        // sides to 138. The last button therefore starts at 15 + 3 * 142 + 2 = 443.
        EXPECT_EQ (manual->pageButtons[0]->getBounds(), juce::Rectangle<int> (17, 15, 138, 30));
        EXPECT_EQ (manual->pageButtons[3]->getBounds(), juce::Rectangle<int> (443, 15, 138, 30));
        EXPECT_EQ (manual->pageTitleLabel.getBounds(), juce::Rectangle<int> (15, 55, 570, 30));
        EXPECT_EQ (manual->textView.getBounds(), juce::Rectangle<int> (15, 95, 570, 390));

        // This only ends the modal state, and the window goes later from the message loop. Without
        // the wait, the next round could find the old dialog.
        dialog->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return findManualWindow() == nullptr; }));
    }
}

TEST_F (EditorTest, FilesDroppedAnywhereReachThePlaylist)
{
    auto& main = h->main();
    auto& playlist = *h->page().playlistComponent;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("drops");
    ASSERT_TRUE (folder.createDirectory());
    const auto a = folder.getChildFile ("a.wav"), b = folder.getChildFile ("b.mp3");
    ASSERT_TRUE (a.replaceWithText ("x") && b.replaceWithText ("x"));

    // The order b before a shows that the drop order is kept and not sorted. The relative path
    // between them has to be left out.
    const juce::StringArray dropped { b.getFullPathName(), "relative/c.wav", a.getFullPathName() };
    // The extension plays no part in the interest, but an empty list is turned down.
    EXPECT_TRUE (main.isInterestedInFileDrag (dropped));
    EXPECT_TRUE (main.isInterestedInFileDrag (juce::StringArray { "anything.xyz" }));
    EXPECT_FALSE (main.isInterestedInFileDrag (juce::StringArray()));

    // Leaving without a drop turns the highlight off and adds nothing.
    main.fileDragEnter (dropped, 500, 20);
    // The point (500, 20) lies on the header, yet the playlist is what lights up.
    EXPECT_TRUE (playlist.dropHighlight);
    main.fileDragExit (dropped);
    EXPECT_FALSE (playlist.dropHighlight);
    EXPECT_TRUE (h->engine().playlist.empty());

    // A drop on the header counts like one on the playlist; only absolute paths go on.
    main.fileDragEnter (dropped, 500, 20);
    main.filesDropped (dropped, 500, 20);
    EXPECT_FALSE (playlist.dropHighlight);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ (h->engine().playlist.size(), 2u);
    EXPECT_EQ (h->engine().playlist[0].path, b.getFullPathName());
    EXPECT_EQ (h->engine().playlist[1].path, a.getFullPathName());
}

TEST_F (EditorTest, PictureAtDefaultSize)
{
    auto& editor = *h->editor;
    // No engine is connected in this test, so the picture shows a fresh editor after a single
    // tick.
    h->tick();
    pumpFor (100);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 1000);
    ASSERT_EQ (image.getHeight(), 700);

    const juce::File picture (MAROVANE_EDITOR_PICTURE);
    // An output stream opened on an existing file appends to it, so the old picture has to go
    // first.
    picture.deleteFile();
    {
        // The scope closes the stream, so the picture is complete on disk before its path is
        // printed.
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    std::cout << "editor picture: " << picture.getFullPathName() << std::endl;

    EXPECT_EQ (image.getPixelAt (20, 30), juce::Colour (0xff2d2d2d)) << "header ground";
    EXPECT_EQ (image.getPixelAt (500, 59), juce::Colours::black) << "header bottom line";
    // Page positions become editor positions by adding the header's 60 rows. The column 290 falls
    // in the gap between SHOW VIDEO, which ends at 285, and the elapsed time, which starts at 295.
    EXPECT_EQ (image.getPixelAt (290, 60 + 600), juce::Colour (0xff202020)) << "media page ground";
    EXPECT_EQ (image.getPixelAt (500, 60 + 566), juce::Colour (0xff202020)) << "status strip, no problem yet";
    EXPECT_GT (countGold (image, h->header().manualButton.getBounds()), 20) << "gold Manual text";
    // These bounds are relative to the page and need the same shift by 60. The Manual button above
    // needs none, as the header sits at the editor's origin.
    EXPECT_GT (countGold (image, h->page().positionSlider.getBounds().translated (0, 60)), 20) << "gold slider thumb";
    EXPECT_GT (countGold (image, h->page().elapsedLabel.getBounds().translated (0, 60)), 10) << "gold elapsed time";

    const auto playlistArea = h->page().playlistComponent->getBounds().translated (0, 60);
    EXPECT_EQ (image.getPixelAt (playlistArea.getCentreX(), playlistArea.getBottom() - 3), juce::Colour (0xff222222))
        << "playlist background";
}
