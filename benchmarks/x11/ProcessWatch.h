#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// Milliseconds on the monotonic clock, the one time base of every figure the probe prints.
double nowMs();

// A program started by the probe and watched from outside through the kernel's counters: its CPU
// time (all its threads, ended ones included), its peak resident memory and the bytes it has
// read. It is killed when the watch ends.
class WatchedProcess {
public:
    // Its standard output goes to the probe's standard error, so that the probe's own output
    // holds only figures.
    explicit WatchedProcess(const std::vector<std::string> &command);
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess &) = delete;
    WatchedProcess &operator=(const WatchedProcess &) = delete;

    pid_t pid() const { return m_pid; }
    double startedMs() const { return m_startedMs; }

    // False once the program has ended; how it ended is then in exitStatus() (as waitpid says).
    bool running();
    int exitStatus() const { return m_exitStatus; }

    double cpuMs() const;
    long peakKib() const;
    long long bytesRead() const;

private:
    pid_t m_pid = -1;
    double m_startedMs = 0;
    clockid_t m_cpuClock = CLOCK_MONOTONIC;
    bool m_ended = false;
    int m_exitStatus = 0;
};

// Whether anyone opened a file since the watch began: with only the watched program running, a
// program that ignores the file it was given never opens it.
class FileOpenWatch {
public:
    explicit FileOpenWatch(const std::string &path);
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch &) = delete;
    FileOpenWatch &operator=(const FileOpenWatch &) = delete;

    bool opened();

private:
    int m_inotify = -1;
    bool m_opened = false;
};

// Idle: the program used under 2 % of one CPU over 100 ms. waitUntilIdle samples its CPU time
// every 5 ms, handing the time between samples to wait (which takes in the X server's events),
// and returns when the first idle spell began that began no earlier than notBefore() (which may
// move on while it waits). It returns a negative time when the program ends or the deadline
// passes first.
constexpr double idleSpellMs = 100;
constexpr double idleBudgetMs = 2;

double waitUntilIdle(WatchedProcess &process, double deadlineMs,
                     const std::function<void(double timeoutMs)> &wait,
                     const std::function<double()> &notBefore);
