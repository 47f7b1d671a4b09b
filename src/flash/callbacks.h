#pragma once
// How an engine that reports its own progress reaches the window: a percentage 0..100 and a
// status text, both called on the worker thread.
#include <cstdint>
#include <string>

namespace zelkor::flash {

using ProgressCallback = void (*)(std::int32_t percent);
using MessageCallback = void (*)(std::string text);

}  // namespace zelkor::flash
