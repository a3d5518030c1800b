// Tests whose checks hold only while the kernel keeps what it cached: any
// program of the machine may empty the page cache (echo 1 or 3 >
// /proc/sys/vm/drop_caches), or its dentries and inodes, whose pages go
// with them (echo 2), and the kernel counts each such drop in /proc/vmstat
// (drop_pagecache, drop_slab). Short of memory, the kernel also takes pages
// of files back on its own, and counts what it takes (pgsteal_file; before
// it, pgsteal_kswapd and pgsteal_direct): a test that holds only while a
// device's pages stay cached minds that too. Such a test knows when the
// machine dropped them during its run and runs again; it never fails for
// another program's drop or for a machine short of memory. Header-only;
// `cache_abwuerfe` and `zurueckgenommen` are safe from any thread.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace ovrel::test {

// The drops of the page cache and of dentries and inodes since boot; none
// where the kernel doesn't count them.
inline std::optional<std::uint64_t> cache_abwuerfe() {
  std::ifstream vmstat("/proc/vmstat");
  std::uint64_t summe = 0;
  int gefunden = 0;
  std::string name;
  for (std::uint64_t wert; vmstat >> name >> wert;)
    if (name == "drop_pagecache" || name == "drop_slab") {
      summe += wert;
      ++gefunden;
    }
  if (gefunden != 2) return std::nullopt;
  return summe;
}

// The pages of files the kernel took back since boot to free memory.
inline std::uint64_t zurueckgenommen() {
  std::ifstream vmstat("/proc/vmstat");
  std::uint64_t aus_dateien = 0, alle = 0;
  bool nach_art = false;
  std::string name;
  for (std::uint64_t wert; vmstat >> name >> wert;) {
    if (name == "pgsteal_file") {
      aus_dateien = wert;
      nach_art = true;
    } else if (name == "pgsteal_kswapd" || name == "pgsteal_direct") {
      alle += wert;
    }
  }
  return nach_art ? aus_dateien : alle;
}

// Whether the machine dropped its caches since this was made, or, with
// `auch_zurueckgenommen`, took any cached page of a file back.
class CacheWache {
 public:
  explicit CacheWache(bool auch_zurueckgenommen = false)
      : vorher_(cache_abwuerfe()), zurueck_(auch_zurueckgenommen ? std::optional(zurueckgenommen()) : std::nullopt) {}
  bool abgeworfen() const {
    return (vorher_ && cache_abwuerfe() != vorher_) || (zurueck_ && zurueckgenommen() != *zurueck_);
  }

 private:
  std::optional<std::uint64_t> vorher_;
  std::optional<std::uint64_t> zurueck_;
};

inline constexpr const char* cache_abgeworfen =
    "the machine dropped its caches during the run (/proc/vmstat drop_pagecache, drop_slab)";

// Runs `versuch` (the test's whole run, setup included) and takes its
// verdict, unless the machine dropped its caches or took cached pages back
// meanwhile: then its checks
// tell nothing either way, and it runs again, up to `mal` times, after which
// the test is reported skipped with the reason. The run's failures and
// skips are held back until its verdict is taken; they are those of the
// thread that runs it.
template <class F>
void ohne_cache_abwurf(F&& versuch, int mal = 3) {
  for (int i = 0; i < mal; ++i) {
    ::testing::TestPartResultArray ergebnisse;
    bool abgeworfen = false;
    {
      ::testing::ScopedFakeTestPartResultReporter abfangen(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &ergebnisse);
      const CacheWache wache(true);
      versuch();
      abgeworfen = wache.abgeworfen();
    }
    if (abgeworfen) continue;
    for (int j = 0; j < ergebnisse.size(); ++j) {
      const ::testing::TestPartResult& r = ergebnisse.GetTestPartResult(j);
      const char* datei = r.file_name() ? r.file_name() : "";
      if (r.failed()) ADD_FAILURE_AT(datei, r.line_number()) << r.message();
      else if (r.skipped()) [&] { GTEST_SKIP() << r.message(); }();
    }
    return;
  }
  GTEST_SKIP() << cache_abgeworfen << ", or took cached pages back, each of " << mal << " times";
}

}  // namespace ovrel::test
