// Xlib calls of the host, kept apart from the JUCE code (Xlib's names clash with JUCE's).

#include "MarovaneHostPlatform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

static int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

void installQuietX11ErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}

juce::Image captureX11Window (unsigned long windowId)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image result;
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, (Window) windowId, &attributes) != 0
        && attributes.map_state == IsViewable && attributes.width > 0 && attributes.height > 0)
    {
        if (XImage* image = XGetImage (display, (Window) windowId, 0, 0,
                                       (unsigned int) attributes.width, (unsigned int) attributes.height,
                                       AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

            const auto shift = [] (unsigned long mask)
            {
                int s = 0;

                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++s;
                }

                return s;
            };

            const int rs = shift (image->red_mask), gs = shift (image->green_mask), bs = shift (image->blue_mask);

            for (int y = 0; y < attributes.height; ++y)
            {
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto p = XGetPixel (image, x, y);
                    out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & image->red_mask) >> rs),
                                                            (juce::uint8) ((p & image->green_mask) >> gs),
                                                            (juce::uint8) ((p & image->blue_mask) >> bs)));
                }
            }

            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return result;
}
