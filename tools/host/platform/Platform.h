#pragma once

#include <juce_graphics/juce_graphics.h>

// Platform pieces of the host, each in its own file.

// X11 (X11.cpp): a console host on a bare X server is otherwise killed by
// Xlib's default error handler. Installs a handler that ignores errors.
void installQuietX11ErrorHandler();

// Reads a window's contents from the screen, its child windows included (the plug-in's
// editor lives in an embedded window of its own), between begin and end; begin raises
// the window above the others. An invalid image on failure.
void beginX11WindowCapture (unsigned long windowId);
void raiseX11Window (unsigned long windowId);
juce::Image captureX11Window (unsigned long windowId);
void endX11WindowCapture();

// How many child windows the window has (an embedded plug-in window is one); -1 on failure.
int countX11ChildWindows (unsigned long windowId);

// Sends the window titled `title` the close request that a window manager's close
// button sends (WM_DELETE_WINDOW); false when no such window exists.
// prepareX11CloseRequests must run before the window's program starts.
void prepareX11CloseRequests();
bool askX11WindowToClose (const juce::String& title);

// The files this process has mapped into memory (MappedFiles_Linux.cpp).
juce::Array<juce::File> listFilesMappedHere();
