/*
 * Checks the JSON writer. json_textform quotes a string and escapes only the quote, the backslash
 * and control bytes; ill-formed bytes are replaced. json_zahlform gives the shortest form of a
 * double, adds ".0" to whole values and writes 0.0 for non-finite ones. JsonSchreiber builds a
 * document through paired anfang/ende calls, with schluessel before each value inside an object,
 * in a pretty or a compact layout. Two tests require test::python_json to give the writer's text
 * back unchanged.
 */
#include "base/json_schreiben.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "python_json.h"

using namespace std::string_literals;

namespace ovrel {
namespace {

TEST(JsonText, EscapesOnlyQuoteBackslashAndControlCharacters) {
  struct Fall {
    std::string ein;
    std::string aus;
  };
  const Fall faelle[] = {
      {"plain", "\"plain\""},
      {"a\"b", R"("a\"b")"},
      {"D:\\Footage", R"("D:\\Footage")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1f"s + "\0"s, R"("\u0001\u001f\u0000")"},
      {"/ < > & ' \x7f", "\"/ < > & ' \x7f\""},
      {"Köln · 日本 😀", "\"Köln · 日本 😀\""},
      {"\u2028", "\"\u2028\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& f : faelle) EXPECT_EQ(json_textform(f.ein), f.aus) << f.ein;
}

TEST(JsonZahl, ShortestFormWithPointZeroForWholeValues) {
  struct Fall {
    double ein;
    const char* aus;
  };
  const Fall faelle[] = {
      {0.0, "0.0"},           {-0.0, "-0.0"},         {25.0, "25.0"},
      {12.0, "12.0"},         {23.976, "23.976"},     {29.97002997002997, "29.97002997002997"},
      {0.1, "0.1"},           {1.0 / 3.0, "0.3333333333333333"},
      {1e15, "1000000000000000.0"},                   {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},  {0.0001, "0.0001"},     {0.00001, "1e-05"},
      {-2.5, "-2.5"},         {5e-324, "5e-324"},     {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::quiet_NaN(), "0.0"},
      {std::numeric_limits<double>::infinity(), "0.0"},
      {-std::numeric_limits<double>::infinity(), "0.0"},
  };
  for (const auto& f : faelle) EXPECT_EQ(json_zahlform(f.ein), f.aus) << f.aus;
}

TEST(JsonZahl, AgreesWithPythonOnAWideRangeOfValues) {
  JsonSchreiber aus(true);
  aus.feld_anfang();
  double x = 1.0;
  // Sixty steps of ×7.3 span about 52 decades (log10 7.3 ≈ 0.863, × 60 ≈ 52). Each step also
  // writes the negated reciprocal and the next double toward zero, which checks the last digit.
  for (int i = 0; i < 60; ++i, x *= 7.3) {
    aus.zahl(x);
    aus.zahl(-1.0 / x);
    aus.zahl(std::nextafter(x, 0.0));
  }
  aus.zahl(1e22);
  // 9007199254740993 is 2^53 + 1, which no double holds exactly, so the nearest double is written.
  aus.zahl(9007199254740993.0);
  aus.feld_ende();
  EXPECT_EQ(test::python_json(aus.ergebnis(), true), aus.ergebnis());
}

TEST(JsonSchreiber, PrettyAndCompactLayout) {
  for (bool huebsch : {true, false}) {
    JsonSchreiber aus(huebsch);
    aus.objekt_anfang();
    aus.feld("leer_feld", std::vector<std::string>{});
    aus.schluessel("leer_objekt");
    aus.objekt_anfang();
    aus.objekt_ende();
    aus.feld("liste", std::vector<std::string>{"a", "b"});
    aus.schluessel("tief");
    aus.feld_anfang();
    aus.objekt_anfang();
    // The largest uint64_t has to print in full, which a double could not hold exactly.
    aus.feld("n", std::uint64_t{18446744073709551615u});
    aus.feld("x", 1.5);
    aus.schluessel("nichts");
    aus.null();
    aus.objekt_ende();
    // An empty array stays "[]" even in the pretty layout, as the expected text shows.
    aus.feld_anfang();
    aus.feld_ende();
    aus.feld_ende();
    aus.feld("ja", true);
    aus.objekt_ende();
    const std::string erwartet = huebsch ? R"({
  "leer_feld": [],
  "leer_objekt": {},
  "liste": [
    "a",
    "b"
  ],
  "tief": [
    {
      "n": 18446744073709551615,
      "x": 1.5,
      "nichts": null
    },
    []
  ],
  "ja": true
})"
                                         : R"({"leer_feld":[],"leer_objekt":{},"liste":["a","b"],"tief":[{"n":18446744073709551615,"x":1.5,"nichts":null},[]],"ja":true})";
    EXPECT_EQ(aus.ergebnis(), erwartet);
    EXPECT_EQ(test::python_json(aus.ergebnis(), huebsch), aus.ergebnis());
  }
}

}  // namespace
}  // namespace ovrel
