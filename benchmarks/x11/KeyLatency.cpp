#include "KeyLatency.h"

#include <algorithm>
#include <string>

namespace {

constexpr double settleMs = 300;
constexpr double learnMs = 1500;
constexpr double answerTimeoutMs = 5000;
constexpr double beforeTimeoutMs = 120000;
// A program that answers none of a few keys in a row within the time allowed is typed into no
// further: the rest would only take minutes to say the same.
constexpr int missesToGiveUp = 3;
constexpr char typedText[] = "the quick brown fox jumps over the lazy dog ";

bool contains(const XRectangle &outer, const XRectangle &inner)
{
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Repaints that the program makes on its own, with nobody typing.
class UnpromptedRepaints {
public:
    // What the program repaints while it is left alone for a while.
    static UnpromptedRepaints watch(XSession &session)
    {
        const size_t from = session.repaints().size();
        session.waitFor(learnMs);
        UnpromptedRepaints unprompted;
        const auto &repaints = session.repaints();
        unprompted.m_known.assign(repaints.begin() + long(from), repaints.end());
        return unprompted;
    }
    // When the first repaint from the given one on that the program did not make on its own
    // was made, or -1 where there is none.
    double firstOtherAt(const std::vector<XSession::Repaint> &repaints, size_t from) const
    {
        for (size_t next = from; next < repaints.size(); ++next) {
            if (!isOne(repaints[next]))
                return repaints[next].atMs;
        }
        return -1;
    }
    bool isOne(const XSession::Repaint &repaint) const
    {
        return std::any_of(m_known.begin(), m_known.end(), [&](const XSession::Repaint &known) {
            return known.drawable == repaint.drawable && contains(known.area, repaint.area);
        });
    }

private:
    std::vector<XSession::Repaint> m_known;
};

std::string keyName(char character)
{
    return character == ' ' ? std::string("space") : std::string(1, character);
}

// When the program was first idle after since, or a negative time when it was not within the time
// allowed.
double idleAfter(XSession &session, WatchedProcess &process, double since)
{
    return waitUntilIdle(
        process, since + beforeTimeoutMs, [&](double timeoutMs) { session.waitFor(timeoutMs); },
        [&] { return since; });
}

// Types the keys of before once the window has the focus; the time until the program was idle
// again, or a negative time when it was not within the time allowed.
double typeBefore(XSession &session, WatchedProcess &process, Window window,
                  const std::vector<std::string> &before)
{
    session.focus(window);
    session.waitFor(settleMs);
    const double beforeStart = nowMs();
    for (const std::string &combination : before)
        session.type(combination);
    const double idle = idleAfter(session, process, beforeStart);
    return idle < 0 ? -1 : idle - beforeStart;
}

} // namespace

KeyLatency measureKeyLatency(XSession &session, WatchedProcess &process, Window window,
                             const std::vector<std::string> &before, int count)
{
    KeyLatency result;
    const auto wait = [&](double timeoutMs) {
        session.waitFor(timeoutMs);
    };
    result.beforeMs = typeBefore(session, process, window, before);
    if (result.beforeMs < 0)
        return result;

    const UnpromptedRepaints unprompted = UnpromptedRepaints::watch(session);

    int misses = 0;
    for (int key = 0; key < count && misses < missesToGiveUp && process.running(); ++key) {
        const size_t seen = session.repaints().size();
        const double sentAt = nowMs();
        if (!session.type(keyName(typedText[key % (sizeof typedText - 1)])))
            break;
        ++result.keysSent;
        double answeredAt = -1;
        session.waitFor(answerTimeoutMs, [&] {
            answeredAt = unprompted.firstOtherAt(session.repaints(), seen);
            return answeredAt >= 0;
        });
        misses = answeredAt < 0 ? misses + 1 : 0;
        if (answeredAt >= 0)
            result.answersMs.push_back(answeredAt - sentAt);
        waitUntilIdle(process, nowMs() + answerTimeoutMs, wait, [&] { return sentAt; });
    }
    return result;
}

Settling measureSettling(XSession &session, WatchedProcess &process, Window window,
                         const std::vector<std::string> &before,
                         const std::vector<std::string> &burst, int count)
{
    Settling result;
    result.beforeMs = typeBefore(session, process, window, before);
    if (result.beforeMs < 0)
        return result;

    const UnpromptedRepaints unprompted = UnpromptedRepaints::watch(session);

    const size_t seen = session.repaints().size();
    const double sentAt = nowMs();
    for (int time = 0; time < count; ++time) {
        for (const std::string &combination : burst)
            session.type(combination);
    }
    const double idle = idleAfter(session, process, sentAt);
    if (idle < 0)
        return result;
    result.busyMs = idle - sentAt;
    // The X server may still be putting the last picture on screen when the program has gone
    // idle: what it reports during the idle spell was drawn before it.
    const double spellSeen = nowMs();
    const auto &repaints = session.repaints();
    for (size_t next = seen; next < repaints.size() && repaints[next].atMs <= spellSeen; ++next) {
        if (!unprompted.isOne(repaints[next])) {
            result.settledMs = repaints[next].atMs - sentAt;
            ++result.repaints;
        }
    }
    return result;
}

HeldKey measureHeldKey(XSession &session, WatchedProcess &process, Window window,
                       const std::vector<std::string> &before, const std::string &key, int count,
                       double rate)
{
    HeldKey result;
    result.beforeMs = typeBefore(session, process, window, before);
    if (result.beforeMs < 0)
        return result;

    const UnpromptedRepaints unprompted = UnpromptedRepaints::watch(session);

    const double periodMs = 1000 / rate;
    const double start = nowMs();
    for (int press = 0; press < count && process.running(); ++press) {
        const double sentAt = start + press * periodMs;
        session.waitFor(sentAt - nowMs());
        const size_t seen = session.repaints().size();
        if (!session.type(key))
            break;
        ++result.pressesSent;
        double answeredAt = -1;
        session.waitFor(sentAt + periodMs - nowMs(), [&] {
            answeredAt = unprompted.firstOtherAt(session.repaints(), seen);
            return answeredAt >= 0;
        });
        if (answeredAt >= 0)
            result.answersMs.push_back(answeredAt - sentAt);
    }
    return result;
}
