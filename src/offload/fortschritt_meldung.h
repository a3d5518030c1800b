// How the copy engine reports progress: bytes done of bytes in all.
//
// The engine calls it from the thread that runs the copy, never from two
// threads at once; what it does with the figures is the caller's business.
#pragma once

#include <cstdint>
#include <functional>

namespace ovrel {

using Fortschrittsmeldung = std::function<void(std::uint64_t erledigt, std::uint64_t gesamt)>;

}  // namespace ovrel
