// Starts a program under the current X server and prints, one "name value" line each, how long it
// took from its start until its window was shown and the program idle ("ready to type"), its
// peak memory, how many bytes it had read by then and whether it opened the file it was given.
// Optionally it then types into the window and prints each key's time to the first repaint, and the
// CPU time the program uses while it is left alone with the keyboard focus. Instead of typing it
// can send keys N times over at once (--burst, such as 200 Page Down) and print how long the
// screen took to settle, or press one key N times at a key repeat's rate (--held, such as Page
// Down held down) and print each press's time to the first repaint before the next press.
//
//     ready_probe [--file FILE] [--timeout S]
//                 [--keys N | --burst "Next" [--count N] | --held Next [--count N] [--rate HZ]]
//                 [--before "ctrl+End ..."] [--idle S] [--double-click X,Y] -- PROGRAM ARGUMENTS
//
// --double-click X,Y double-clicks a point of the window once it is ready, before any keys, such
// as a document window's title bar to maximise it, and waits until the program is idle again.
//
// status is "ready", "no-window" or "busy" (the deadline passed before the window was shown or
// before the program was idle) or "ended" (the program ended first).

#include "KeyLatency.h"
#include "ProcessWatch.h"
#include "XSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

struct Options {
    std::string file;
    double timeoutS = 60;
    int keys = 0;
    std::vector<std::string> before{"ctrl+End"};
    std::vector<std::string> burst;
    std::string held;
    int count = 1;
    double rate = 30;
    double idleS = 0;
    std::optional<std::pair<int, int>> doubleClick;
    std::vector<std::string> command;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: ready_probe [--file FILE] [--timeout S] [--keys N | --burst KEYS "
                         "[--count N] | --held KEY [--count N] [--rate HZ]] [--before KEYS] "
                         "[--idle S] [--double-click X,Y] -- PROGRAM [ARGUMENTS...]\n");
    std::exit(2);
}

std::vector<std::string> keysOf(const char *text)
{
    std::istringstream words(text);
    std::vector<std::string> keys;
    for (std::string key; words >> key;)
        keys.push_back(key);
    return keys;
}

Options parse(int argc, char *argv[])
{
    Options options;
    int next = 1;
    for (; next < argc && std::string(argv[next]) != "--"; next += 2) {
        if (next + 1 >= argc)
            usage();
        const std::string name = argv[next];
        const char *value = argv[next + 1];
        if (name == "--file") {
            options.file = value;
        } else if (name == "--timeout") {
            options.timeoutS = std::atof(value);
        } else if (name == "--keys") {
            options.keys = std::atoi(value);
        } else if (name == "--idle") {
            options.idleS = std::atof(value);
        } else if (name == "--before") {
            options.before = keysOf(value);
        } else if (name == "--burst") {
            options.burst = keysOf(value);
        } else if (name == "--held") {
            options.held = value;
        } else if (name == "--rate") {
            options.rate = std::atof(value);
        } else if (name == "--count") {
            options.count = std::atoi(value);
        } else if (name == "--double-click") {
            int x = 0;
            int y = 0;
            if (std::sscanf(value, "%d,%d", &x, &y) != 2)
                usage();
            options.doubleClick = {x, y};
        } else {
            usage();
        }
    }
    options.command.assign(argv + std::min(next + 1, argc), argv + argc);
    const int ways =
        int(options.keys > 0) + int(!options.burst.empty()) + int(!options.held.empty());
    if (options.command.empty() || ways > 1 || options.rate <= 0)
        usage();
    return options;
}

void print(const char *name, double value)
{
    std::printf("%s %.1f\n", name, value);
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(share * double(values.size() - 1) + 0.5);
    return values[rank];
}

int finish(WatchedProcess &process, const char *status)
{
    std::printf("status %s\n", status);
    if (!process.running())
        std::printf("exit %d\n", WIFEXITED(process.exitStatus())
                                     ? WEXITSTATUS(process.exitStatus())
                                     : 128 + WTERMSIG(process.exitStatus()));
    return 0;
}

void printKeyLatency(const KeyLatency &latency)
{
    print("before_keys_ms", latency.beforeMs);
    std::printf("keys_sent %d\nkeys_answered %zu\n", latency.keysSent, latency.answersMs.size());
    if (latency.answersMs.empty())
        return;
    print("key_median_ms", percentile(latency.answersMs, 0.5));
    print("key_p90_ms", percentile(latency.answersMs, 0.9));
    print("key_max_ms", percentile(latency.answersMs, 1));
}

void printHeldKey(const HeldKey &held)
{
    print("before_keys_ms", held.beforeMs);
    std::printf("presses_sent %d\npresses_answered %zu\n", held.pressesSent, held.answersMs.size());
    if (held.answersMs.empty())
        return;
    print("press_median_ms", percentile(held.answersMs, 0.5));
    print("press_p90_ms", percentile(held.answersMs, 0.9));
    print("press_max_ms", percentile(held.answersMs, 1));
}

void printSettling(const Settling &settling)
{
    print("before_keys_ms", settling.beforeMs);
    if (settling.busyMs < 0)
        return;
    print("busy_ms", settling.busyMs);
    std::printf("burst_repaints %d\n", settling.repaints);
    if (settling.repaints > 0)
        print("settled_ms", settling.settledMs);
}

} // namespace

int main(int argc, char *argv[])
{
    const Options options = parse(argc, argv);
    XSession session;
    std::unique_ptr<FileOpenWatch> fileWatch;
    if (!options.file.empty())
        fileWatch = std::make_unique<FileOpenWatch>(options.file);
    WatchedProcess process(options.command);
    const double deadline = process.startedMs() + options.timeoutS * 1000;

    session.waitFor(deadline - nowMs(),
                    [&] { return session.mappedWindow() != None || !process.running(); });
    const Window window = session.mappedWindow();
    if (window == None)
        return finish(process, process.running() ? "no-window" : "ended");

    // Shown: mapped and drawn into. Ready: idle since then.
    const auto firstRepaint = [&] {
        return session.repaints().empty() ? std::numeric_limits<double>::infinity()
                                          : session.repaints().front().atMs;
    };
    const double ready = waitUntilIdle(
        process, deadline, [&](double timeoutMs) { session.waitFor(timeoutMs); }, firstRepaint);
    if (ready < 0)
        return finish(process, process.running() ? "busy" : "ended");
    print("mapped_ms", session.mappedAtMs() - process.startedMs());
    print("shown_ms", firstRepaint() - process.startedMs());
    print("ready_ms", ready - process.startedMs());
    std::printf("peak_kib %ld\nread_bytes %lld\n", process.peakKib(), process.bytesRead());
    if (fileWatch)
        std::printf("file_opened %d\n", int(fileWatch->opened()));

    if (options.doubleClick) {
        const double clickedAt = nowMs();
        session.doubleClick(window, options.doubleClick->first, options.doubleClick->second);
        if (waitUntilIdle(
                process, clickedAt + options.timeoutS * 1000,
                [&](double timeoutMs) { session.waitFor(timeoutMs); },
                [&] { return clickedAt; }) < 0)
            return finish(process, process.running() ? "busy" : "ended");
    }
    if (options.keys > 0)
        printKeyLatency(measureKeyLatency(session, process, window, options.before, options.keys));
    if (!options.burst.empty())
        printSettling(measureSettling(session, process, window, options.before, options.burst,
                                      options.count));
    if (!options.held.empty())
        printHeldKey(measureHeldKey(session, process, window, options.before, options.held,
                                    options.count, options.rate));
    if (options.idleS > 0) {
        // Focused, as a desktop leaves a window just opened: its caret blinks.
        session.focus(window);
        const double cpuBefore = process.cpuMs();
        session.waitFor(options.idleS * 1000);
        print("idle_cpu_ms", process.cpuMs() - cpuBefore);
    }
    return finish(process, process.running() ? "ready" : "ended");
}
