#pragma once

#include <cstddef>
#include <functional>

namespace TextModel {

// Runs work(part) for every part in [0, parts), side by side on up to one thread per core, the
// caller's among them; where no more threads can be had the caller runs the parts left. Once all
// parts are done, the first exception that one of them threw is thrown again.
void forEachPart(std::size_t parts, const std::function<void(std::size_t)> &work);

} // namespace TextModel
