// Hashing speed on 8 MiB blocks: each algorithm through the hasher set
// against the library's own streaming call, and XXH3 through libxxhash's
// plain entry points against its dispatching ones.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <xxh_x86dispatch.h>
#include <xxhash.h>

#include <cstdlib>
#include <vector>

#include "offload/hasher.h"

namespace {

using namespace ovrel;
// Every benchmark hashes exactly this many bytes per iteration, and `fertig` reports throughput
// from it.
constexpr std::size_t groesse = 8 * 1024 * 1024;

const std::vector<std::byte>& daten() {
  // Built once, on the first call, and shared by every benchmark; the formula gives the same bytes
  // on every run.
  static const std::vector<std::byte> d = [] {
    std::vector<std::byte> v(groesse);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::byte>(i * 131 + (i >> 9));
    return v;
  }();
  return d;
}

void fertig(benchmark::State& state) {
  // Bytes per iteration times iterations, e.g. 100 iterations give 100 × 8,388,608 = 838,860,800
  // bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * groesse);
}

// One file's worth of work per iteration: a set, one 8 MiB block, the texts.
void BM_Hasher(benchmark::State& state) {
  // `DenseRange(0, 7)` feeds the values 0 to 7 as `Pruefsumme` values.
  auto art = static_cast<Pruefsumme>(state.range(0));
  state.SetLabel(std::string(pruefsumme_name(art)));
  Pruefsumme liste[] = {art};
  for (auto _ : state) {
    // A new set each iteration, so its setup and the final texts are timed along with the block.
    auto satz = hasher_anlegen(liste);
    hasher_fuettern(satz, daten());
    benchmark::DoNotOptimize(hasher_abschliessen(std::move(satz)));
  }
  fertig(state);
}
BENCHMARK(BM_Hasher)->DenseRange(0, 7);

void BM_EvpDirekt(benchmark::State& state) {
  const char* namen[] = {"MD5", "SHA1", "SHA256", "SHA512"};
  // The range 0 to 3 indexes the four names, matching `DenseRange(0, 3)` below.
  state.SetLabel(namen[state.range(0)]);
  // Fetched once outside the loop, so only context creation, digest and free are timed.
  EVP_MD* md = EVP_MD_fetch(nullptr, namen[state.range(0)], nullptr);
  unsigned char aus[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, daten().data(), groesse);
    EVP_DigestFinal_ex(ctx, aus, &laenge);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(aus);
  }
  EVP_MD_free(md);
  fertig(state);
}
BENCHMARK(BM_EvpDirekt)->DenseRange(0, 3);

void BM_Xxh32Direkt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(XXH32(daten().data(), groesse, 0));
  fertig(state);
}
BENCHMARK(BM_Xxh32Direkt);

void BM_Xxh64Direkt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(XXH64(daten().data(), groesse, 0));
  fertig(state);
}
BENCHMARK(BM_Xxh64Direkt);

// XXH3-64 streaming: plain entry point, dispatching entry point, our stream.
void BM_Xxh3Streaming(benchmark::State& state) {
  // One state for the whole run, reset each iteration, so its allocation is not timed.
  XXH3_state_t* s = XXH3_createState();
  for (auto _ : state) {
    XXH3_64bits_reset(s);
    // Argument 1 selects the dispatching update, 0 the plain one.
    if (state.range(0)) XXH3_64bits_update_dispatch(s, daten().data(), groesse);
    else XXH3_64bits_update(s, daten().data(), groesse);
    benchmark::DoNotOptimize(XXH3_64bits_digest(s));
  }
  XXH3_freeState(s);
  state.SetLabel(state.range(0) ? "dispatch" : "plain");
  fertig(state);
}
BENCHMARK(BM_Xxh3Streaming)->Arg(0)->Arg(1);

void BM_Xxh3Strom(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh stream each iteration, as one file would get.
    Xxh3Strom strom;
    strom.fuettern(daten());
    benchmark::DoNotOptimize(strom.wert());
  }
  fertig(state);
}
BENCHMARK(BM_Xxh3Strom);

void BM_Xxh128Streaming(benchmark::State& state) {
  XXH3_state_t* s = XXH3_createState();
  for (auto _ : state) {
    XXH3_128bits_reset(s);
    if (state.range(0)) XXH3_128bits_update_dispatch(s, daten().data(), groesse);
    else XXH3_128bits_update(s, daten().data(), groesse);
    benchmark::DoNotOptimize(XXH3_128bits_digest(s));
  }
  XXH3_freeState(s);
  state.SetLabel(state.range(0) ? "dispatch" : "plain");
  fertig(state);
}
BENCHMARK(BM_Xxh128Streaming)->Arg(0)->Arg(1);

}  // namespace

// Supplies `main`, which runs every benchmark registered above.
BENCHMARK_MAIN();
