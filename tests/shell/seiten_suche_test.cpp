/*
 * Tests the page files packed into the program. Each entry of seiten_dateien must unpack through
 * seite_lesen to its stated size, and keys must match exactly. entpacken must accept only one
 * complete zlib stream that unpacks to exactly the stated length. packen makes such streams with
 * the GIO zlib compressor, so entpacken can be tried on known input.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/seiten_dateien.h"

namespace ovrel {
namespace {

std::string packen(const std::string& klar) {
  GZlibCompressor* packer = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  std::string aus(klar.size() + 128, '\0');
  gsize r = 0, w = 0;
  // The output buffer is 128 bytes larger than the input, so even text that doesn't shrink fits,
  // and the stream must finish in this one call.
  EXPECT_EQ(g_converter_convert(G_CONVERTER(packer), klar.data(), klar.size(), aus.data(), aus.size(),
                                G_CONVERTER_INPUT_AT_END, &r, &w, nullptr),
            G_CONVERTER_FINISHED);
  g_object_unref(packer);
  aus.resize(w);
  return aus;
}

std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(SeitenDateien, JedeDateiIstGepacktUndEntpacktSichZuIhrerGroesse) {
  std::size_t gepackt = 0, klar = 0;
  for (const SeitenDatei& d : seiten_dateien()) {
    auto inhalt = seite_lesen(d.schluessel);
    ASSERT_TRUE(inhalt) << d.schluessel;
    EXPECT_EQ(inhalt->size(), d.groesse) << d.schluessel;
    gepackt += d.gepackt_groesse;
    klar += d.groesse;
  }
  // Packed, all files together must come to under half their unpacked size. For example, 100000
  // bytes of pages may pack to at most 49999.
  EXPECT_LT(gepackt, klar / 2);
  auto seite = seite_lesen("/index.html");
  ASSERT_TRUE(seite);
  EXPECT_NE(seite->find("app.js"), std::string::npos);
}

TEST(SeitenDateien, SchluesselGeltenGenau) {
  for (const char* da : {"/index.html", "/app.js", "/style.css", "/wortmarke.svg", "/logo.svg"})
    EXPECT_TRUE(seite_lesen(da)) << da;
  for (const char* fehlt : {"/INDEX.HTML", "/Index.html", "index.html", "/index.html ", "/app.js.d", "/", ""})
    EXPECT_FALSE(seite_lesen(fehlt)) << fehlt;
}

TEST(SeitenDateien, NurEinVollstaendigerStromPasst) {
  const std::string klar = "<!doctype html>\n" + std::string(5000, 'x');
  const std::string strom = packen(klar);
  EXPECT_EQ(entpacken(bytes(strom), klar.size()), klar);
  EXPECT_EQ(entpacken(bytes(packen("")), 0), "");
  EXPECT_FALSE(entpacken(bytes(strom.substr(0, strom.size() / 2)), klar.size())) << "cut short";
  // The stated size has to match exactly. One byte less fails, as does one byte more.
  EXPECT_FALSE(entpacken(bytes(strom), klar.size() - 1)) << "longer than stated";
  EXPECT_FALSE(entpacken(bytes(strom), klar.size() + 1)) << "shorter than stated";
  EXPECT_FALSE(entpacken(bytes(strom + "rest"), klar.size())) << "bytes after the stream";
  std::string kaputt = strom;
  kaputt[kaputt.size() / 2] ^= 0x5a;
  EXPECT_FALSE(entpacken(bytes(kaputt), klar.size())) << "damaged";
  EXPECT_FALSE(entpacken(bytes(std::string("not zlib at all")), 15));
}

}  // namespace
}  // namespace ovrel
