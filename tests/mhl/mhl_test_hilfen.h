// Shared pieces of the ASC MHL tests: fixed instants, a file layer that
// fails on request, and running the command-line tools.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "offload/dateieintrag.h"
#include "platform/mhl_ablage.h"

namespace ovrel::test {

inline UtcZeit utc(int j, unsigned m, unsigned t, int h, int mi, int s, long long ns = 0) {
  using namespace std::chrono;
  return UtcZeit{sys_days{year{j} / month{m} / day{t}} + hours{h} + minutes{mi} + seconds{s} +
                 nanoseconds{ns}};
}

// The real file system, with single operations made to fail.
class FehlerAblage final : public MhlAblage {
 public:
  bool ersetzen_scheitert = false;
  bool neu_schreiben_scheitert = false;
  bool ordner_anlegen_scheitert = false;

  std::expected<void, std::string> ordner_anlegen(const std::filesystem::path& o) override {
    if (ordner_anlegen_scheitert) return std::unexpected("Read-only file system");
    return echt().ordner_anlegen(o);
  }
  std::expected<std::vector<std::string>, std::string> namen(
      const std::filesystem::path& o) override {
    return echt().namen(o);
  }
  bool vorhanden(const std::filesystem::path& p) override { return echt().vorhanden(p); }
  std::expected<std::string, std::string> lesen(const std::filesystem::path& p) override {
    return echt().lesen(p);
  }
  std::expected<void, std::string> neu_schreiben(const std::filesystem::path& p,
                                                 std::string_view b) override {
    if (neu_schreiben_scheitert) return std::unexpected("No space left on device");
    return echt().neu_schreiben(p, b);
  }
  std::expected<void, std::string> ersetzen(const std::filesystem::path& z,
                                            const std::filesystem::path& t,
                                            std::string_view b) override {
    if (ersetzen_scheitert) return std::unexpected("No space left on device");
    return echt().ersetzen(z, t, b);
  }
  std::expected<void, std::string> umbenennen_neu(const std::filesystem::path& v,
                                                  const std::filesystem::path& n) override {
    return echt().umbenennen_neu(v, n);
  }

 private:
  static MhlAblage& echt() { return mhl_ablage_system(); }
};

struct Ausgabe {
  int status = -1;
  std::string text;  // standard output and standard error
};

// Runs a shell command line and collects what it prints.
inline Ausgabe ausfuehren(const std::string& befehl) {
  Ausgabe a;
  FILE* rohr = ::popen((befehl + " 2>&1").c_str(), "r");
  if (!rohr) return a;
  std::array<char, 4096> puffer;
  while (std::size_t n = std::fread(puffer.data(), 1, puffer.size(), rohr))
    a.text.append(puffer.data(), n);
  a.status = ::pclose(rohr);
  return a;
}

// Single-quoted for the shell.
inline std::string quoted(const std::filesystem::path& p) {
  std::string aus = "'";
  for (char c : p.native()) aus += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return aus + "'";
}

inline std::filesystem::path schema(const char* name) {
  return std::filesystem::path(OVREL_SHARED_DIR) / "ascmhl-xsd" / name;
}

// xmllint's verdict on a file against one of the two ASC MHL schemas.
inline Ausgabe xmllint(const std::filesystem::path& datei, const char* schemaname) {
  return ausfuehren("xmllint --nonet --noout --schema " + quoted(schema(schemaname)) + " " +
                    quoted(datei));
}

}  // namespace ovrel::test
