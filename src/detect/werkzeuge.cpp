#include "detect/werkzeuge.h"

#include <fmt/format.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "base/utf8.h"
#include "platform/suchpfad.h"

namespace ovrel {
namespace {

// An argument file that exists only for one ExifTool run.
class Argumentdatei {
 public:
  bool anlegen(const std::string& zeilen) {
    std::random_device zufall;
    for (int versuch = 0; versuch < 16 && !datei_; ++versuch) {
      pfad_ = std::filesystem::temp_directory_path() /
              fmt::format("ovrel-exiftool-{:08x}{:08x}.args", zufall(), zufall());
      datei_ = std::fopen(pfad_.c_str(), "wx");  // exclusive: never follows or reuses a name
    }
    if (!datei_) return false;
    bool ok = std::fwrite(zeilen.data(), 1, zeilen.size(), datei_) == zeilen.size();
    ok = std::fclose(datei_) == 0 && ok;
    datei_ = nullptr;
    return ok;
  }
  const std::filesystem::path& pfad() const { return pfad_; }
  ~Argumentdatei() {
    if (datei_) std::fclose(datei_);
    if (!pfad_.empty()) {
      std::error_code ec;
      std::filesystem::remove(pfad_, ec);
    }
  }

 private:
  std::filesystem::path pfad_;
  std::FILE* datei_ = nullptr;
};

// Counts the files in ExifTool's JSON output as it comes: each object holds
// one "SourceFile" key. Inside a string a quote is always escaped, so the key
// with its quotes can't appear in a value; a key split between two pieces is
// found by keeping the end of the last piece.
class DateienZaehlen {
 public:
  std::size_t weiter(std::string_view stueck) {
    rest_ += stueck;
    for (std::size_t pos = 0; (pos = rest_.find(schluessel, pos)) != std::string::npos; pos += schluessel.size())
      ++anzahl_;
    if (rest_.size() >= schluessel.size()) rest_.erase(0, rest_.size() - (schluessel.size() - 1));
    return anzahl_;
  }

 private:
  static constexpr std::string_view schluessel = "\"SourceFile\":";
  std::string rest_;
  std::size_t anzahl_ = 0;
};

}  // namespace

ProzessBefehl exiftool_suchen(const std::filesystem::path& programm_ordner,
                              const std::filesystem::path& system_datei, std::string_view suchpfad) {
  std::filesystem::path beiliegend;
  if (!programm_ordner.empty()) beiliegend = programm_ordner / "exiftool" / "exiftool";
  if (!beiliegend.empty() && ausfuehrbar(beiliegend)) return {beiliegend.string(), {}};
  if (ausfuehrbar(system_datei)) return {system_datei.string(), {}};
  // PATH's, where one can run or one is there that says why it can't.
  if (auto auf_pfad = im_suchpfad_suchen("exiftool", suchpfad); auf_pfad || !auf_pfad.error().pfad.empty())
    return {"exiftool", {}};
  // None can run. One that is there (a file without the execute right, a
  // folder, a loop of links) is started all the same: its refusal says why.
  auto da = [](const std::filesystem::path& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
  };
  if (da(beiliegend)) return {beiliegend.string(), {}};
  if (da(system_datei)) return {system_datei.string(), {}};
  return {"exiftool", {}};
}

ProzessBefehl exiftool_pfad() {
  auto programm = eigene_programmdatei();
  const char* suchpfad = ::getenv("PATH");
  return exiftool_suchen(programm.empty() ? programm : programm.parent_path(), "/usr/bin/exiftool",
                         suchpfad ? suchpfad : "");
}

std::optional<std::filesystem::path> ffmpeg_pfad() { return im_suchpfad_finden("ffmpeg"); }

namespace {

// Whether ExifTool reads `text` from its line and gives it back in its JSON
// as it is: its JSON puts '?' for bytes that aren't UTF-8, and a "#[CSTR]"
// line, the only one that carries a line break, keeps a backslash before
// every '$' and '@'.
bool kommt_heil_zurueck(std::string_view text) {
  if (!utf8_gueltig(text)) return false;
  return text.find_first_of("\r\n") == std::string_view::npos || text.find_first_of("$@") == std::string_view::npos;
}

// The name of a file's link: its number, and its own extension where that
// is plain, as ExifTool also goes by it.
std::string verweisname(std::size_t nummer, const std::filesystem::path& datei) {
  std::string endung = datei.extension().string();
  bool schlicht = endung.size() > 1 && endung.size() <= 12 &&
                  std::all_of(endung.begin() + 1, endung.end(), [](char c) { return ascii_buchstabe(c) || ascii_ziffer(c); });
  return fmt::format("{}{}", nummer, schlicht ? endung : "");
}

}  // namespace

ExifDateinamen::ExifDateinamen(const std::vector<std::filesystem::path>& dateien) {
  for (const auto& d : dateien) {
    std::error_code ec;
    auto absolut = d.is_absolute() ? d : std::filesystem::absolute(d, ec);
    std::string text = absolut.string();
    if (!kommt_heil_zurueck(text))
      if (auto verweis = verweis_anlegen(absolut)) {
        echt_.emplace(verweis->string(), text);
        text = verweis->string();
      }
    zeilen_ += exiftool_argumentzeile(text);
    zeilen_ += '\n';
  }
}

ExifDateinamen::~ExifDateinamen() {
  if (ordner_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(ordner_, ec);
}

std::optional<std::filesystem::path> ExifDateinamen::verweis_anlegen(const std::filesystem::path& datei) {
  if (ordner_.empty()) {
    std::string muster = (std::filesystem::temp_directory_path() / "ovrel-exiftool-XXXXXX").string();
    if (!::mkdtemp(muster.data())) return std::nullopt;
    ordner_ = muster;
  }
  auto verweis = ordner_ / verweisname(echt_.size() + 1, datei);
  if (::symlink(datei.c_str(), verweis.c_str()) != 0) return std::nullopt;
  return verweis;
}

void ExifDateinamen::zurueck(nlohmann::json& json) const {
  if (echt_.empty() || !json.is_array()) return;
  for (auto& o : json) {
    if (!o.is_object()) continue;
    auto quelle = o.find("SourceFile");
    if (quelle == o.end() || !quelle->is_string()) continue;
    if (auto it = echt_.find(quelle->get<std::string>()); it != echt_.end()) *quelle = it->second;
  }
}

std::string exiftool_argumentzeile(std::string_view argument) {
  // A plain line is taken as it stands, except that leading blanks are cut, a
  // leading '#' makes a comment and a line break can't be written. Only those
  // cases go through a "#[CSTR]" line (which in turn can't carry '$' or '@').
  bool schlicht = !argument.empty() && argument.front() != '#' && argument.front() != ' ' &&
                  argument.front() != '\t' && argument.find_first_of("\r\n") == std::string_view::npos;
  if (schlicht) return std::string(argument);
  std::string zeile = "#[CSTR]";
  for (char c : argument) {
    switch (c) {
      case '\\': zeile += "\\\\"; break;
      case '\n': zeile += "\\n"; break;
      case '\r': zeile += "\\r"; break;
      case '\t': zeile += "\\t"; break;
      default: zeile += c;
    }
  }
  return zeile;
}

ProzessGrenzen exiftool_grenzen(std::size_t dateien, std::chrono::milliseconds grundzeit) {
  // Each file's answer is an object of its own, with its "SourceFile" first.
  return {grundzeit + grundzeit * static_cast<std::int64_t>(dateien) / 30,
          (std::size_t{1} << 20) + dateien * (std::size_t{16} << 10), grundzeit, "\"SourceFile\":"};
}

namespace {

// Why the last start of ExifTool the system refused failed.
std::mutex startfehler_sperre;
std::string letzter_startfehler;

void startfehler_merken(std::string_view fehler, std::string_view programm) {
  if (fehler.starts_with(programm) && fehler.substr(programm.size()).starts_with(": "))
    fehler.remove_prefix(programm.size() + 2);
  std::lock_guard sperre(startfehler_sperre);
  letzter_startfehler = fehler;
}

}  // namespace

std::string exiftool_grund_text(ExifOhneAntwort grund) {
  switch (grund) {
    case ExifOhneAntwort::fehlt: return "ExifTool isn't installed";
    case ExifOhneAntwort::startet_nicht: {
      std::lock_guard sperre(startfehler_sperre);
      if (letzter_startfehler.empty()) return "ExifTool couldn't be started";
      return fmt::format("ExifTool couldn't be started: {}", letzter_startfehler);
    }
    case ExifOhneAntwort::zu_spaet: return "ExifTool gave no answer in time";
    case ExifOhneAntwort::sonst: break;
  }
  return "ExifTool gave no readable answer";
}

ProzessGrenzen vorschau_grenzen(std::chrono::milliseconds grundzeit) { return {grundzeit, std::size_t{1} << 20}; }

namespace {

std::expected<nlohmann::json, ExifOhneAntwort> exiftool_lauf(const ProzessBefehl& exiftool,
                                                             const std::vector<std::string>& optionen,
                                                             const std::vector<std::filesystem::path>& dateien,
                                                             const std::function<void(std::size_t)>& bei_datei,
                                                             const ProzessGrenzen& grenzen) {
  ExifDateinamen namen(dateien);
  Argumentdatei argumente;
  if (!argumente.anlegen(namen.zeilen())) return std::unexpected(ExifOhneAntwort::sonst);
  ProzessBefehl befehl = exiftool;
  // Each file's answer comes as soon as it is read: a run that goes on is told from one that hangs.
  befehl.argumente.push_back("-v0");
  befehl.argumente.insert(befehl.argumente.end(), optionen.begin(), optionen.end());
  befehl.argumente.push_back("-@");
  befehl.argumente.push_back(argumente.pfad().string());
  DateienZaehlen zaehlen;
  std::size_t gemeldet = 0;
  auto lauf = prozess_ausfuehren(befehl, grenzen, [&](std::string_view stueck) {
    if (!bei_datei) return;
    std::size_t jetzt = zaehlen.weiter(stueck);
    if (jetzt != gemeldet) bei_datei(gemeldet = jetzt);
  });
  if (!lauf) {
    if (zeitgrenze_erreicht(lauf.error(), befehl.programm, grenzen)) return std::unexpected(ExifOhneAntwort::zu_spaet);
    // Past its output limit it ran; any other failure is one to start it.
    if (lauf.error() == ausgabegrenze_text(befehl.programm, grenzen.ausgabe))
      return std::unexpected(ExifOhneAntwort::sonst);
    if (programm_fehlt(lauf.error(), befehl.programm)) return std::unexpected(ExifOhneAntwort::fehlt);
    startfehler_merken(lauf.error(), befehl.programm);
    return std::unexpected(ExifOhneAntwort::startet_nicht);
  }
  auto json = nlohmann::json::parse(lauf->ausgabe, nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::unexpected(ExifOhneAntwort::sonst);
  namen.zurueck(json);
  return json;
}

}  // namespace

std::optional<nlohmann::json> exiftool_json(const std::vector<std::string>& optionen,
                                            const std::vector<std::filesystem::path>& dateien) {
  return exiftool_json(exiftool_pfad(), optionen, dateien, {}, exiftool_grenzen(dateien.size()));
}

std::expected<nlohmann::json, ExifOhneAntwort> exiftool_antwort(const std::vector<std::string>& optionen,
                                                                const std::vector<std::filesystem::path>& dateien) {
  return exiftool_lauf(exiftool_pfad(), optionen, dateien, {}, exiftool_grenzen(dateien.size()));
}

std::expected<nlohmann::json, ExifOhneAntwort> exiftool_antwort(const std::vector<std::string>& optionen,
                                                                const std::vector<std::filesystem::path>& dateien,
                                                                Werkzeugsperre& werkzeuge) {
  if (werkzeuge.exiftool_gesperrt()) return std::unexpected(ExifOhneAntwort::zu_spaet);
  auto json = exiftool_antwort(optionen, dateien);
  if (!json && json.error() == ExifOhneAntwort::zu_spaet) werkzeuge.exiftool_sperren();
  return json;
}

std::optional<nlohmann::json> exiftool_json(const ProzessBefehl& exiftool, const std::vector<std::string>& optionen,
                                            const std::vector<std::filesystem::path>& dateien,
                                            const std::function<void(std::size_t)>& bei_datei,
                                            const ProzessGrenzen& grenzen, bool* ueber_zeit, ExifOhneAntwort* grund) {
  auto json = exiftool_lauf(exiftool, optionen, dateien, bei_datei, grenzen);
  if (ueber_zeit) *ueber_zeit = !json && json.error() == ExifOhneAntwort::zu_spaet;
  if (grund && !json) *grund = json.error();
  if (!json) return std::nullopt;
  return std::move(*json);
}

}  // namespace ovrel
