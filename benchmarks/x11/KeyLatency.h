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
