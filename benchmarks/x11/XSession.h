#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <functional>
#include <string>
#include <vector>

// The probe's connection to the X server: it sees the program's main window being mapped,
// reports the program's drawing into it (damage) and types keys and clicks as a user would (XTest).
class XSession {
public:
    struct Repaint {
        double atMs;
        Drawable drawable;
        XRectangle area;
    };

    // Connects to $DISPLAY and starts watching for windows being mapped; exits with a message
    // when the server lacks the extensions the probe needs.
    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Takes in the server's events for up to timeoutMs, or until done() holds.
    void waitFor(double timeoutMs, const std::function<bool()> &done = {});

    // The first top-level window mapped since the session began (tool tips and menus aside), or
    // None; the time it was seen.
    Window mappedWindow() const { return m_mapped; }
    double mappedAtMs() const { return m_mappedAtMs; }

    // Every repaint of a top-level window since it was made, and of the first mapped window's
    // child windows since it was mapped, in the order they were seen.
    const std::vector<Repaint> &repaints() const { return m_repaints; }

    void focus(Window window);
    // Presses and releases a key with its modifiers, written as "ctrl+End", "i" or "space".
    // Returns false for a key the keyboard map does not have.
    bool type(const std::string &combination);
    // Double-clicks the left button at a point of the window, such as a title bar to maximise.
    void doubleClick(Window window, int x, int y);

private:
    void handle(XEvent &event);
    void watchRepaintsOfChildren(Window window);

    Display *m_display = nullptr;
    int m_damageEventBase = 0;
    Window m_mapped = None;
    double m_mappedAtMs = 0;
    std::vector<Repaint> m_repaints;
};
