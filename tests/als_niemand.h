// Runs a piece of a test with the file access rights of the user "nobody"
// instead of root's, so that a folder or file without permissions really
// can't be read or written. Only the thread that runs `arbeit` changes its
// file-system user; the rest of the test program stays root.
#pragma once

#include <sys/fsuid.h>

#include <functional>
#include <thread>

namespace ovrel::test {

inline constexpr unsigned niemand_uid = 65534;

inline void als_niemand(const std::function<void()>& arbeit) {
  std::thread([&] {
    setfsgid(niemand_uid);
    setfsuid(niemand_uid);
    arbeit();
  }).join();
}

}  // namespace ovrel::test
