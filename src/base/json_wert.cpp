/*
 * Parses JSON text into a JsonWert through nlohmann's SAX interface. Baumbauer keeps a stack of
 * open containers: each finished value goes into the top one, or becomes the result when the stack
 * is empty. The first error text is kept and the parse stops; nesting beyond max_tiefe stops it
 * with "recursion limit exceeded". json_parsen first refuses a byte-order mark and any NUL byte,
 * giving their position. json_aus_nlohmann converts an already built nlohmann value recursively
 * with the same depth cap, but there a container that is too deep becomes null instead of failing.
 */
#include "base/json_wert.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/eingabe_zeigen.h"
#include "base/json_schreiben.h"

namespace ovrel {
namespace {

// The same number as json_max_tiefe, but kept as a constant of its own.
constexpr std::size_t max_tiefe = 128;

// Builds a JsonWert from nlohmann's SAX events, keeping members in text order
// and repeated keys.
class Baumbauer {
 public:
  using json = nlohmann::json;

  // A default JsonWert, which this code treats as null.
  bool null() { return wert({}); }
  bool boolean(bool b) {
    JsonWert w;
    w.art = JsonWert::Art::Wahrheit;
    w.wahrheit = b;
    return wert(std::move(w));
  }
  bool number_integer(json::number_integer_t n) {
    JsonWert w;
    // nlohmann reports non-negative integers through number_unsigned, so here `n` is either
    // negative or the zero of "-0", which is kept as the float -0.0.
    if (n == 0) {  // "-0": no integer below zero, and not the same as 0
      w.art = JsonWert::Art::Gleitkomma;
      w.gleitkomma = -0.0;
    } else {
      w.art = JsonWert::Art::Negativ;
      w.negativ = n;
    }
    return wert(std::move(w));
  }
  bool number_unsigned(json::number_unsigned_t n) {
    JsonWert w;
    w.art = JsonWert::Art::Natuerlich;
    w.natuerlich = n;
    return wert(std::move(w));
  }
  // The number's own text is not used.
  bool number_float(json::number_float_t d, const std::string&) {
    JsonWert w;
    w.art = JsonWert::Art::Gleitkomma;
    w.gleitkomma = d;
    return wert(std::move(w));
  }
  bool string(std::string& s) {
    JsonWert w;
    w.art = JsonWert::Art::Text;
    w.text = std::move(s);
    return wert(std::move(w));
  }
  // Binary values only come from binary formats, never from JSON text; they end the parse.
  bool binary(json::binary_t&) { return fehler("binary values are not JSON"); }
  bool start_object(std::size_t) { return oeffnen(JsonWert::Art::Objekt); }
  bool key(std::string& s) {
    // The key is pushed before its value arrives, so schluessel[i] pairs with kinder[i]. A
    // repeated key is kept each time.
    offen_.back().schluessel.push_back(std::move(s));
    return true;
  }
  bool end_object() { return schliessen(); }
  bool start_array(std::size_t) { return oeffnen(JsonWert::Art::Feld); }
  bool end_array() { return schliessen(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string text = ex.what();
    if (auto ende = text.find("] "); text.starts_with("[json.exception.") && ende != std::string::npos)
      text.erase(0, ende + 2);
    return fehler(text);
  }

  std::optional<JsonWert> ergebnis;
  std::string fehlertext;

 private:
  bool wert(JsonWert w) {
    // Strict parsing allows only one top-level value, so the result is set once.
    if (offen_.empty()) ergebnis = std::move(w);
    else offen_.back().kinder.push_back(std::move(w));
    return true;
  }
  bool oeffnen(JsonWert::Art art) {
    // The check comes before the push, so 128 open levels are allowed and the 129th fails.
    if (offen_.size() >= max_tiefe) return fehler("recursion limit exceeded");
    JsonWert w;
    w.art = art;
    offen_.push_back(std::move(w));
    return true;
  }
  bool schliessen() {
    // A finished container leaves the stack and becomes a value of its parent, or the result.
    JsonWert w = std::move(offen_.back());
    offen_.pop_back();
    return wert(std::move(w));
  }
  bool fehler(std::string text) {
    // Only the first error is kept; returning false makes sax_parse stop.
    if (fehlertext.empty()) fehlertext = std::move(text);
    return false;
  }

  std::vector<JsonWert> offen_;
};

JsonWert aus_nlohmann(const nlohmann::json& j, std::size_t tiefe) {
  JsonWert w;
  using T = nlohmann::json::value_t;
  switch (j.type()) {
    case T::boolean:
      w.art = JsonWert::Art::Wahrheit;
      w.wahrheit = j.get<bool>();
      break;
    case T::number_integer: {
      // A built value can hold a non-negative number_integer, e.g. one set from a C++ int, so the
      // sign decides between Negativ and Natuerlich.
      auto n = j.get<std::int64_t>();
      if (n < 0) {
        w.art = JsonWert::Art::Negativ;
        w.negativ = n;
      } else {
        w.art = JsonWert::Art::Natuerlich;
        w.natuerlich = static_cast<std::uint64_t>(n);
      }
      break;
    }
    case T::number_unsigned:
      w.art = JsonWert::Art::Natuerlich;
      w.natuerlich = j.get<std::uint64_t>();
      break;
    case T::number_float:
      w.art = JsonWert::Art::Gleitkomma;
      w.gleitkomma = j.get<double>();
      break;
    case T::string:
      w.art = JsonWert::Art::Text;
      w.text = j.get_ref<const std::string&>();
      break;
    case T::array:
      // A container past the cap becomes null, with no children and no error.
      if (tiefe >= max_tiefe) break;  // too deep to be any record: stays null
      w.art = JsonWert::Art::Feld;
      for (const auto& e : j) w.kinder.push_back(aus_nlohmann(e, tiefe + 1));
      break;
    case T::object:
      if (tiefe >= max_tiefe) break;
      w.art = JsonWert::Art::Objekt;
      // Members come in the object's own iteration order (sorted by key for nlohmann::json), with
      // no repeated keys.
      for (const auto& [k, v] : j.items()) {
        w.schluessel.push_back(k);
        w.kinder.push_back(aus_nlohmann(v, tiefe + 1));
      }
      break;
    default:
      break;
  }
  return w;
}

}  // namespace

std::expected<JsonWert, std::string> json_parsen(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected("unexpected byte-order mark at line 1, column 1");
  // The parser takes a NUL byte for the end of the text; JSON allows none anywhere.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    std::string_view davor = text.substr(0, nul);
    auto zeile = std::count(davor.begin(), davor.end(), '\n') + 1;
    auto zeilenanfang = davor.rfind('\n');
    auto spalte = nul - (zeilenanfang == std::string_view::npos ? 0 : zeilenanfang + 1) + 1;
    return std::unexpected("unexpected NUL byte at line " + std::to_string(zeile) + ", column " +
                           std::to_string(spalte));
  }
  Baumbauer bauer;
  // strict=true makes any text after the one value an error; comments are not accepted.
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &bauer, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  // Falls back to "invalid JSON" when the parse failed without any error text, or produced no
  // value.
  if (!ok || !bauer.ergebnis)
    return std::unexpected(bauer.fehlertext.empty() ? std::string("invalid JSON") : bauer.fehlertext);
  return std::move(*bauer.ergebnis);
}

JsonWert json_aus_nlohmann(const nlohmann::json& wert) { return aus_nlohmann(wert, 0); }

std::string json_art_text(const JsonWert& wert) {
  switch (wert.art) {
    case JsonWert::Art::Null: return "null";
    case JsonWert::Art::Wahrheit: return wert.wahrheit ? "boolean `true`" : "boolean `false`";
    case JsonWert::Art::Negativ: return "integer `" + std::to_string(wert.negativ) + "`";
    case JsonWert::Art::Natuerlich: return "integer `" + std::to_string(wert.natuerlich) + "`";
    case JsonWert::Art::Gleitkomma: return "floating point `" + json_zahlform(wert.gleitkomma) + "`";
    case JsonWert::Art::Text:
      // A string over 200 bytes is first shortened by eingabe_zeigen and then quoted by
      // json_textform, so a type error stays one short line.
      if (wert.text.size() > 200) return "string " + json_textform(eingabe_zeigen(wert.text));
      return "string " + json_textform(wert.text);
    case JsonWert::Art::Feld: return "sequence";
    case JsonWert::Art::Objekt: return "map";
  }
  return "value";
}

}  // namespace ovrel
