/*
 * Builds the composite file operations out of `Dateisystem`'s own virtual calls, so a wrapper that
 * overrides any call sees and can fault each step. A new record is written to a temporary file
 * opened exclusively beside it under a unique name, closed with a flush, given its final name
 * without replacing anything, and then its folder is flushed. Leftovers of that scheme are
 * recognised by their name alone and swept away. The remaining helpers replace a file through a
 * temporary one, resolve a path whose tail doesn't exist yet, and remove a tree depth first.
 */
#include "platform/dateien.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace ovrel {

namespace {

constexpr std::string_view neu_temp_vorsilbe = ".ovrel-neu-";

// A name for the next temporary file beside a new record: the process and a
// running number, so that no two writers share one.
std::string neu_temp_name() {
  // Shared by every thread and every call, so with the process id each name differs, e.g.
  // ".ovrel-neu-1234-0", then ".ovrel-neu-1234-1".
  static std::atomic<std::uint64_t> zaehler{0};
  return fmt::format("{}{}-{}", neu_temp_vorsilbe, static_cast<long>(::getpid()), zaehler++);
}

// `neu_schreiben` made of the calls of `fs`.
std::expected<void, std::error_code> neu_anlegen(Dateisystem& fs, const std::filesystem::path& pfad,
                                                 std::span<const std::string_view> stuecke) {
  // Nothing is written for a name that is taken.
  if (fs.existiert(pfad)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  const std::filesystem::path ordner = ordner_von(pfad);
  std::filesystem::path temp;
  std::unique_ptr<SchreibDatei> datei;
  // A taken name, such as a leftover of an earlier process with the same id, just draws the next
  // number; after 101 taken names the file_exists error is returned.
  for (int versuch = 0; !datei; ++versuch) {
    temp = ordner / neu_temp_name();
    auto offen = fs.schreiben_oeffnen(temp, Anlegen::Exklusiv);
    if (offen) datei = std::move(*offen);
    else if (offen.error() != std::errc::file_exists || versuch >= 100) return std::unexpected(offen.error());
  }
  // Small pieces gather in a buffer; large ones go out as they are.
  constexpr std::size_t puffer_groesse = 256 << 10;
  std::string puffer;
  auto leeren = [&]() -> std::expected<void, std::error_code> {
    if (puffer.empty()) return {};
    auto ok = datei->schreiben(std::as_bytes(std::span(puffer)));
    puffer.clear();
    return ok;
  };
  auto alles = [&]() -> std::expected<void, std::error_code> {
    for (std::string_view s : stuecke) {
      // The buffer goes out before the piece so bytes keep their order: after 100 KiB buffered, a
      // 200 KiB piece would make 300 KiB, so the 100 KiB are written and the 200 KiB are buffered.
      if (puffer.size() + s.size() > puffer_groesse)
        if (auto ok = leeren(); !ok) return ok;
      // A single piece or one of at least 256 KiB is written straight from the caller's memory,
      // never copied into the buffer.
      if (s.size() >= puffer_groesse || stuecke.size() == 1) {
        if (auto ok = datei->schreiben(std::as_bytes(std::span(s))); !ok) return ok;
      } else {
        puffer += s;
      }
    }
    if (auto ok = leeren(); !ok) return ok;
    auto ok = datei->abschliessen();
    // The file is closed before the rename, whether or not the flush succeeded.
    datei.reset();
    if (!ok) return ok;
    return fs.umbenennen_ohne_ersetzen(temp, pfad);
  };
  // On any failed step the open file is dropped unflushed before its temporary name is removed;
  // the removal's own error is ignored, the step's error returned.
  if (auto ok = alles(); !ok) {
    datei.reset();
    (void)fs.entfernen(temp);
    return ok;
  }
  // The folder is flushed only after the rename, so the new name itself reaches the medium.
  return fs.ordner_sichern(ordner);
}

}  // namespace

std::expected<void, std::error_code> Dateisystem::neu_schreiben(const std::filesystem::path& pfad,
                                                                std::string_view bytes) {
  return neu_anlegen(*this, pfad, std::span(&bytes, 1));
}

std::expected<void, std::error_code> Dateisystem::neu_schreiben_stueckweise(const std::filesystem::path& pfad,
                                                                           std::span<const std::string_view> stuecke) {
  // One piece goes through `neu_schreiben`, so that a wrapper changing it sees it.
  if (stuecke.size() == 1) return neu_schreiben(pfad, stuecke[0]);
  return neu_anlegen(*this, pfad, stuecke);
}

bool ist_neu_temp_name(std::string_view name) {
  if (!name.starts_with(neu_temp_vorsilbe)) return false;
  name.remove_prefix(neu_temp_vorsilbe.size());
  const std::size_t strich = name.find('-');
  // Both number parts must be non-empty digits: ".ovrel-neu-12-3" matches, ".ovrel-neu--3" and
  // ".ovrel-neu-12-" don't.
  if (strich == 0 || strich == std::string_view::npos || strich + 1 == name.size()) return false;
  return std::ranges::all_of(name.substr(0, strich), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::ranges::all_of(name.substr(strich + 1), [](char c) { return c >= '0' && c <= '9'; });
}

void neu_temp_reste_entfernen(Dateisystem& fs, const std::filesystem::path& ordner) {
  auto eintraege = fs.eintraege(ordner);
  if (!eintraege) return;
  // Only regular or unknown entries go, so a folder of that name stays; a folder that can't be
  // listed ends quietly.
  for (const Ordnereintrag& e : *eintraege)
    if (ist_neu_temp_name(e.name) && (e.art == std::filesystem::file_type::regular ||
                                      e.art == std::filesystem::file_type::unknown))
      (void)fs.entfernen(ordner / e.name);
}

bool ist_ordner(Dateisystem& fs, const std::filesystem::path& pfad) {
  auto st = fs.ziel_status(pfad);
  return st && st->art == std::filesystem::file_type::directory;
}

std::expected<void, std::error_code> durch_temp_ersetzen(Dateisystem& fs, const std::filesystem::path& ziel,
                                                         const std::filesystem::path& temp, std::string_view bytes) {
  auto ok = fs.schreiben(temp, bytes);
  if (ok) ok = fs.ersetzen(temp, ziel);
  if (!ok) {
    (void)fs.entfernen(temp);
    return ok;
  }
  return fs.ordner_sichern(ordner_von(ziel));
}

std::filesystem::path schwach_kanonisch(Dateisystem& fs, const std::filesystem::path& pfad) {
  std::error_code ec;
  std::filesystem::path absolut = std::filesystem::absolute(pfad, ec);
  if (ec) absolut = pfad;
  std::filesystem::path kopf = absolut, rest;
  for (;;) {
    // Walks up until a head exists: for "/a/b/c" with only "/a" there, the rest grows "c", then
    // "b/c", and the resolved "/a" gets "b/c" appended. Reaching the root unresolved gives the
    // absolute path only normalised.
    if (auto k = fs.kanonisch(kopf)) return (rest.empty() ? *k : *k / rest).lexically_normal();
    if (!kopf.has_relative_path()) return absolut.lexically_normal();
    rest = rest.empty() ? kopf.filename() : kopf.filename() / rest;
    kopf = kopf.parent_path();
  }
}

std::expected<void, std::error_code> baum_entfernen(Dateisystem& fs, const std::filesystem::path& pfad) {
  auto st = fs.status(pfad);
  if (!st) {
    if (st.error() == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(st.error());
  }
  if (st->art != std::filesystem::file_type::directory) return fs.entfernen(pfad);
  auto eintraege = fs.eintraege(pfad);
  if (!eintraege) return std::unexpected(eintraege.error());
  std::expected<void, std::error_code> erstes;
  for (const Ordnereintrag& e : *eintraege) {
    const std::filesystem::path kind = pfad / e.name;
    auto ok = e.art == std::filesystem::file_type::directory ? baum_entfernen(fs, kind) : fs.entfernen(kind);
    // Only the first failure is kept; later entries are still tried.
    if (!ok && erstes) erstes = ok;
  }
  // The folder itself is removed only when every entry went.
  if (!erstes) return erstes;
  return fs.ordner_entfernen(pfad);
}

std::filesystem::path ordner_von(const std::filesystem::path& datei) {
  auto ordner = datei.parent_path();
  return ordner.empty() ? std::filesystem::path(".") : ordner;
}

}  // namespace ovrel
