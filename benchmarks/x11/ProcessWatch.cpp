/*
 * Starts a program with fork and execvp and measures it from outside, through its CPU clock, the
 * kernel's /proc files and an inotify watch. waitUntilIdle builds on this: it samples running()
 * and cpuMs() until one spell of low CPU use is long enough. Start time, samples and deadline
 * share the clock of nowMs(), so they can be compared directly. A watch that cannot be set up ends
 * the probe with status 2.
 */
#include "ProcessWatch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double sampleMs = 5;

// The number after a "Name:" field of one of the kernel's /proc/PID files, or -1.
long long procField(pid_t pid, const char *file, const std::string &name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        // atoll skips the padding and stops at the unit, so "VmHWM:   5120 kB" gives 5120.
        if (line.compare(0, name.size(), name) == 0)
            return std::atoll(line.c_str() + name.size());
    }
    return -1;
}

} // namespace

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

WatchedProcess::WatchedProcess(const std::vector<std::string> &command)
{
    std::vector<char *> arguments;
    for (const std::string &argument : command)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);

    std::fflush(stdout);
    m_startedMs = nowMs();
    m_pid = fork();
    if (m_pid == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(arguments.front(), arguments.data());
        std::fprintf(stderr, "cannot start %s: %s\n", arguments.front(), std::strerror(errno));
        // Unlike exit, this runs none of the exit handlers copied from the probe; a failed start
        // shows as a program that ended with 127.
        _exit(127);
    }
    if (m_pid < 0 || clock_getcpuclockid(m_pid, &m_cpuClock) != 0) {
        std::perror("cannot watch the program");
        std::exit(2);
    }
}

WatchedProcess::~WatchedProcess()
{
    // running() reaps a program that has ended, so the signal only goes to a child whose pid
    // cannot have been reused.
    if (running()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool WatchedProcess::running()
{
    // A child can be reaped only once; m_ended prevents a second waitpid and keeps the saved
    // status.
    if (!m_ended && waitpid(m_pid, &m_exitStatus, WNOHANG) == m_pid)
        m_ended = true;
    return !m_ended;
}

double WatchedProcess::cpuMs() const
{
    timespec used{};
    if (clock_gettime(m_cpuClock, &used) != 0)
        return -1;
    return double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6;
}

long WatchedProcess::peakKib() const
{
    return long(procField(m_pid, "status", "VmHWM:"));
}

long long WatchedProcess::bytesRead() const
{
    return procField(m_pid, "io", "rchar:");
}

FileOpenWatch::FileOpenWatch(const std::string &path)
    : m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_inotify < 0 || inotify_add_watch(m_inotify, path.c_str(), IN_OPEN) < 0) {
        std::fprintf(stderr, "cannot watch %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(2);
    }
}

FileOpenWatch::~FileOpenWatch()
{
    close(m_inotify);
}

bool FileOpenWatch::opened()
{
    alignas(inotify_event) char events[4096];
    // Reading empties the non-blocking queue, so m_opened has to remember the answer for later
    // calls.
    while (read(m_inotify, events, sizeof events) > 0)
        m_opened = true;
    return m_opened;
}

double waitUntilIdle(WatchedProcess &process, double deadlineMs,
                     const std::function<void(double timeoutMs)> &wait,
                     const std::function<double()> &notBefore)
{
    struct Sample {
        double atMs;
        double cpuMs;
    };
    std::vector<Sample> samples;
    size_t spellStart = 0;
    while (process.running()) {
        const Sample sample{nowMs(), process.cpuMs()};
        if (sample.atMs > deadlineMs)
            return -1;
        samples.push_back(sample);
        // Asked again for each sample, as the bound may move; while it is infinite, every sample
        // is skipped.
        while (spellStart < samples.size() && samples[spellStart].atMs < notBefore())
            ++spellStart;
        // With a start at 1000 ms and 40 ms of CPU, a sample at 1100 ms showing 41 returns 1000;
        // one showing 45 drops that start for good, since CPU time never falls, and tries the
        // next.
        for (; spellStart < samples.size(); ++spellStart) {
            const Sample &start = samples[spellStart];
            if (sample.atMs - start.atMs < idleSpellMs)
                break;
            if (sample.cpuMs - start.cpuMs < idleBudgetMs)
                return start.atMs;
        }
        wait(sampleMs);
    }
    return -1;
}
