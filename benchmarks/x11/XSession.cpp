/*
 * Drives programs on an X display with synthetic keys, clicks and focus changes, and records when
 * their windows repaint. The constructor subscribes to window creation and mapping on the root
 * window; from then on waitFor pumps the event queue through handle, which puts new windows under
 * DAMAGE watch and appends each reported repaint. Input calls only send requests, so their effects
 * are recorded once waitFor runs again.
 */
#include "XSession.h"

#include "ProcessWatch.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <poll.h>

namespace {

[[noreturn]] void fail(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(2);
}

// A window may be gone by the time the probe asks about it: that is no reason to stop.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// NoSymbol means the name is no modifier, and type then looks it up as an ordinary keysym name.
KeySym modifierKey(const std::string &name)
{
    if (name == "ctrl")
        return XK_Control_L;
    if (name == "shift")
        return XK_Shift_L;
    if (name == "alt")
        return XK_Alt_L;
    return NoSymbol;
}

} // namespace

XSession::XSession()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        fail("cannot open the X display");
    // Xlib's default handler would end the process on the first protocol error.
    XSetErrorHandler(ignoreError);
    int damageErrorBase = 0;
    int xtest[4] = {};
    if (!XDamageQueryExtension(m_display, &m_damageEventBase, &damageErrorBase))
        fail("the X server has no DAMAGE extension");
    if (!XTestQueryExtension(m_display, &xtest[0], &xtest[1], &xtest[2], &xtest[3]))
        fail("the X server has no XTEST extension");
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    // The round trip makes sure the server has taken the subscription before the constructor
    // returns, so windows created afterwards are reported.
    XSync(m_display, False);
}

XSession::~XSession()
{
    XCloseDisplay(m_display);
}

// The condition is tested after the queue is drained, and at least once even when the timeout is
// zero or negative.
void XSession::waitFor(double timeoutMs, const std::function<bool()> &done)
{
    const double deadline = nowMs() + timeoutMs;
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    for (;;) {
        // Xlib may already hold events it has read from the socket, which poll would not see, so
        // the queue is emptied before sleeping.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event);
        }
        if (done && done())
            return;
        const double left = deadline - nowMs();
        if (left <= 0)
            return;
        // Rounded up: with 0.4 ms left, poll gets 1 rather than 0, which would spin until the
        // deadline.
        poll(&connection, 1, int(left) + 1);
    }
}

void XSession::handle(XEvent &event)
{
    if (event.type == CreateNotify) {
        // Watched before it can be drawn into, so that no repaint is missed.
        if (!event.xcreatewindow.override_redirect)
            XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportRawRectangles);
    } else if (event.type == MapNotify) {
        if (m_mapped == None && !event.xmap.override_redirect) {
            m_mapped = event.xmap.window;
            m_mappedAtMs = nowMs();
            // The root's subscription covers top-level windows only, so nested ones are found by
            // walking the tree.
            watchRepaintsOfChildren(m_mapped);
        }
    } else if (event.type == m_damageEventBase + XDamageNotify) {
        const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
        // The time is that of reading the event, so a repaint that waited in the queue is stamped
        // late.
        m_repaints.push_back({nowMs(), damage.drawable, damage.area});
    }
}

void XSession::watchRepaintsOfChildren(Window window)
{
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, window, &root, &parent, &children, &count)) {
        for (unsigned int child = 0; child < count; ++child) {
            XDamageCreate(m_display, children[child], XDamageReportRawRectangles);
            watchRepaintsOfChildren(children[child]);
        }
        XFree(children);
    }
}

void XSession::focus(Window window)
{
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XSync(m_display, False);
}

// Presses the keys in order and releases them in reverse: "ctrl+End" gives Control down, End down,
// End up, Control up. An unknown name returns false before anything is sent, so no key stays held.
bool XSession::type(const std::string &combination)
{
    std::vector<KeyCode> keys;
    std::istringstream parts(combination);
    std::string part;
    while (std::getline(parts, part, '+')) {
        KeySym symbol = modifierKey(part);
        if (symbol == NoSymbol)
            symbol = XStringToKeysym(part.c_str());
        const KeyCode key = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
        if (key == 0)
            return false;
        keys.push_back(key);
    }
    for (const KeyCode key : keys)
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        XTestFakeKeyEvent(m_display, *key, False, CurrentTime);
    XFlush(m_display);
    return true;
}

void XSession::doubleClick(Window window, int x, int y)
{
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    // XTEST moves the pointer in root coordinates.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    // Apart by less than any double-click interval, yet far enough that the clicks are two.
    constexpr unsigned long betweenMs = 60;
    for (unsigned long delay : {0ul, betweenMs}) {
        // The server applies the delay, so the call returns without waiting for the second click.
        XTestFakeButtonEvent(m_display, Button1, True, delay);
        XTestFakeButtonEvent(m_display, Button1, False, CurrentTime);
    }
    XFlush(m_display);
}
