#include "ParallelParts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace TextModel {

void forEachPart(std::size_t parts, const std::function<void(std::size_t)> &work)
{
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                        std::max<std::size_t>(parts, 1));
    std::vector<std::exception_ptr> failures(threads);
    // Thread t runs the parts t, t + threads, t + 2 threads and so on.
    auto runShare = [&](std::size_t thread) {
        try {
            for (std::size_t part = thread; part < parts; part += threads)
                work(part);
        } catch (...) {
            failures[thread] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    std::size_t thread = 1;
    for (; thread < threads; ++thread) {
        try {
            workers.emplace_back(runShare, thread);
        } catch (const std::system_error &) {
            break;
        }
    }
    // The shares that got no thread of their own are run here.
    runShare(0);
    for (; thread < threads; ++thread)
        runShare(thread);
    for (std::thread &worker : workers)
        worker.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace TextModel
