/*
 * Turns the host's gui calls into calls on one JUCE editor that lives inside an X11 window. create
 * only marks the gui as open; getEditor then makes the editor on first need, and destroy takes
 * both back so that create can run again. Sizes go two ways: setSize applies the host's size,
 * while componentMovedOrResized reports the editor's own changes, and resizingForHost keeps the
 * first from setting off the second.
 */
#include "ClapEditorView.h"

namespace
{
// Where JUCE's message thread is the plug-in's own, calls from the host's thread take
// the message manager's lock first; on the message thread itself this costs nothing.
using GuiLock = juce::MessageManagerLock;

// The lower bound is at least 1 and the upper never below it, as jlimit needs ordered bounds; the
// value is capped at the largest int so that the cast can't turn it negative. With limits 400 to
// 1200, 5000 becomes 1200.
uint32_t clampToLimits (uint32_t value, int minimum, int maximum)
{
    return (uint32_t) juce::jlimit (juce::jmax (1, minimum), juce::jmax (1, minimum, maximum),
                                    (int) juce::jmin (value, (uint32_t) std::numeric_limits<int>::max()));
}
} // namespace

ClapEditorView::ClapEditorView (juce::AudioProcessor& p, const clap_host& h) : processor (p), host (h)
{
    if (host.get_extension != nullptr)
        hostGui = static_cast<const clap_host_gui*> (host.get_extension (&host, clapExtGui));
}

ClapEditorView::~ClapEditorView()
{
    destroy();
}

bool ClapEditorView::isApiSupported (const char* api, bool isFloating) noexcept
{
    return api != nullptr && std::strcmp (api, clapWindowApiX11) == 0 && ! isFloating;
}

bool ClapEditorView::create (const char* api, bool isFloating)
{
    if (created || ! isApiSupported (api, isFloating))
        return false;

    created = true;
    return true;
}

void ClapEditorView::destroy()
{
    if (editor != nullptr)
    {
        const GuiLock lock;
        // The listener goes before the editor is deleted, so the teardown can't call back into
        // this object.
        editor->removeComponentListener (this);
        editor.reset();
    }

    created = false;
}

juce::AudioProcessorEditor* ClapEditorView::getEditor()
{
    if (! created)
        return nullptr;

    if (editor == nullptr)
    {
        // May give null; nothing is stored then, and the next call tries again.
        editor.reset (processor.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->setOpaque (true);
            editor->addComponentListener (this);
        }
    }

    return editor.get();
}

bool ClapEditorView::getSize (uint32_t& width, uint32_t& height)
{
    const GuiLock lock;

    if (auto* e = getEditor())
    {
        width = (uint32_t) e->getWidth();
        height = (uint32_t) e->getHeight();
        return true;
    }

    return false;
}

bool ClapEditorView::canResize()
{
    const GuiLock lock;
    auto* e = getEditor();
    return e != nullptr && e->isResizable();
}

bool ClapEditorView::getResizeHints (clap_gui_resize_hints& hints)
{
    const GuiLock lock;
    auto* e = getEditor();

    if (e == nullptr)
        return false;

    const auto* constrainer = e->getConstrainer();
    const auto aspect = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;

    hints.can_resize_horizontally = e->isResizable();
    hints.can_resize_vertically = e->isResizable();
    hints.preserve_aspect_ratio = aspect > 0.0;
    // A fixed ratio of 1.5 becomes 1500 to 1000, three decimal places kept in whole numbers.
    hints.aspect_ratio_width = aspect > 0.0 ? (uint32_t) juce::roundToInt (aspect * 1000.0) : 0;
    hints.aspect_ratio_height = aspect > 0.0 ? 1000 : 0;
    return true;
}

bool ClapEditorView::adjustSize (uint32_t& width, uint32_t& height)
{
    const GuiLock lock;
    auto* e = getEditor();

    if (e == nullptr || ! e->isResizable())
        return false;

    if (const auto* c = e->getConstrainer())
    {
        width = clampToLimits (width, c->getMinimumWidth(), c->getMaximumWidth());
        height = clampToLimits (height, c->getMinimumHeight(), c->getMaximumHeight());
    }

    return true;
}

bool ClapEditorView::setSize (uint32_t width, uint32_t height)
{
    auto w = width, h = height;

    // An exact size is demanded: one that the limits would change is refused, and the host can ask
    // adjustSize for a fitting one.
    if (! adjustSize (w, h) || w != width || h != height)
        return false;

    const GuiLock lock;
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    // adjustSize returned true, which it does only with an editor present.
    getEditor()->setSize ((int) width, (int) height);
    return true;
}

bool ClapEditorView::setParent (const clap_window* window)
{
    if (window == nullptr || window->api == nullptr || std::strcmp (window->api, clapWindowApiX11) != 0 || window->x11 == 0)
        return false;

    const GuiLock lock;
    auto* e = getEditor();

    if (e == nullptr)
        return false;

    e->addToDesktop (0, reinterpret_cast<void*> ((juce::pointer_sized_uint) window->x11));
    e->setVisible (true);
    return true;
}

bool ClapEditorView::show()
{
    const GuiLock lock;
    auto* e = getEditor();

    // Until setParent has put the editor on the desktop there is no window to show.
    if (e == nullptr || ! e->isOnDesktop())
        return false;

    e->setVisible (true);
    return true;
}

bool ClapEditorView::hide()
{
    const GuiLock lock;

    // Tests the member and does not call getEditor, so hiding never makes an editor.
    if (editor == nullptr)
        return false;

    editor->setVisible (false);
    return true;
}

void ClapEditorView::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // The editor's own resizer: ask the host to follow.
    if (wasResized && ! resizingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (&host, (uint32_t) c.getWidth(), (uint32_t) c.getHeight());
}
