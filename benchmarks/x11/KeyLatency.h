#pragma once

#include "ProcessWatch.h"
#include "XSession.h"

#include <string>
#include <vector>

// Typing into a program's window, timed from each key sent to the first repaint it causes.
struct KeyLatency {
    // From the keys sent before typing (such as ctrl+End) until the program was idle again.
    double beforeMs = -1;
    int keysSent = 0;
    // One time for each key that was answered by a repaint within the time allowed.
    std::vector<double> answersMs;
};

// Focuses the window, types the keys of before, then count ordinary keys (words and spaces),
// each once the program is idle after the previous one (or 5 s have passed), and stops early
// when three keys in a row go unanswered for 5 s. Repaints that also come without typing
// (a blinking caret, a clock) are learnt while the program is left alone and then not counted
// as answers.
KeyLatency measureKeyLatency(XSession &session, WatchedProcess &process, Window window,
                             const std::vector<std::string> &before, int count);

// Keys sent all at once, as queued key repeats or a command that changes much of the text, timed
// until the screen settles.
struct Settling {
    // As in KeyLatency.
    double beforeMs = -1;
    // From the keys sent to the last repaint they caused, reported by the time the program was
    // found idle again, and to the start of that idle spell; the first is negative when no
    // repaint came.
    double settledMs = -1;
    double busyMs = -1;
    int repaints = 0;
};

// Focuses the window, types the keys of before, waits until the program is idle, then sends the
// keys of burst count times over without waiting in between.
Settling measureSettling(XSession &session, WatchedProcess &process, Window window,
                         const std::vector<std::string> &before,
                         const std::vector<std::string> &burst, int count);

// A key held down, as the keyboard repeats it: pressed count times, one press every 1/rate s
// without waiting for the answers, each timed to the first repaint after it before the next.
struct HeldKey {
    // As in KeyLatency.
    double beforeMs = -1;
    int pressesSent = 0;
    // One time for each press answered by a repaint before the next press was sent.
    std::vector<double> answersMs;
};

// Focuses the window, types the keys of before, waits until the program is idle, then presses
// key count times at rate presses a second.
HeldKey measureHeldKey(XSession &session, WatchedProcess &process, Window window,
                       const std::vector<std::string> &before, const std::string &key, int count,
                       double rate);
