// Build tool: turns the page's folder into one C++ source that holds every
// file zlib-compressed in a static table (see src/shell/seiten_dateien.h).
// A file is served under "/" and its name; a folder "<name>.d" is served as
// the one file "<name>": its files joined in name order, so the page script
// and style sheet can be kept in small parts. Other folders are left out.
// The output is rewritten only when it changes.
// Usage: seiten_packen <page folder> <out.cpp>
#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Datei {
  std::string schluessel;
  std::string inhalt;
};

std::string lesen(const fs::path& pfad) {
  std::ifstream f(pfad, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + pfad.string());
  return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<fs::path> sortiert(const fs::path& ordner) {
  std::vector<fs::path> eintraege;
  for (const auto& e : fs::directory_iterator(ordner)) eintraege.push_back(e.path());
  std::ranges::sort(eintraege);
  return eintraege;
}

std::string packen(const std::string& klar) {
  GZlibCompressor* packer = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  std::string aus;
  std::vector<char> puffer(1 << 16);
  std::size_t gelesen = 0;
  for (;;) {
    gsize r = 0, w = 0;
    GError* fehler = nullptr;
    GConverterResult ergebnis =
        g_converter_convert(G_CONVERTER(packer), klar.data() + gelesen, klar.size() - gelesen, puffer.data(),
                            puffer.size(), G_CONVERTER_INPUT_AT_END, &r, &w, &fehler);
    if (ergebnis == G_CONVERTER_ERROR) {
      std::string text = fehler->message;
      g_error_free(fehler);
      g_object_unref(packer);
      throw std::runtime_error("compression failed: " + text);
    }
    gelesen += r;
    aus.append(puffer.data(), w);
    if (ergebnis == G_CONVERTER_FINISHED) break;
  }
  g_object_unref(packer);
  return aus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seiten_packen <page folder> <out.cpp>\n");
    return 2;
  }
  try {
    std::vector<Datei> dateien;
    for (const fs::path& e : sortiert(argv[1])) {
      std::string name = e.filename().string();
      if (fs::is_directory(e)) {
        if (!name.ends_with(".d")) continue;
        std::string inhalt;
        for (const fs::path& teil : sortiert(e))
          if (fs::is_regular_file(teil)) inhalt += lesen(teil);
        dateien.push_back({"/" + name.substr(0, name.size() - 2), std::move(inhalt)});
      } else if (fs::is_regular_file(e)) {
        dateien.push_back({"/" + name, lesen(e)});
      }
    }
    std::ranges::sort(dateien, {}, &Datei::schluessel);

    std::ostringstream aus;
    aus << "// Generated from the page's files by seiten_packen; do not edit.\n"
           "#include \"shell/seiten_dateien.h\"\n\nnamespace ovrel {\nnamespace {\n";
    std::ostringstream tabelle;
    for (std::size_t i = 0; i < dateien.size(); ++i) {
      std::string gepackt = packen(dateien[i].inhalt);
      aus << "const unsigned char d" << i << "[] = {";
      for (std::size_t j = 0; j < gepackt.size(); ++j)
        aus << (j % 24 == 0 ? "\n" : "") << static_cast<unsigned>(static_cast<unsigned char>(gepackt[j])) << ',';
      aus << "};\n";
      tabelle << "      {\"" << dateien[i].schluessel << "\", d" << i << ", " << gepackt.size() << ", "
              << dateien[i].inhalt.size() << "},\n";
    }
    aus << "}  // namespace\n\nconst std::vector<SeitenDatei>& seiten_dateien() {\n"
           "  static const std::vector<SeitenDatei> t = {\n"
        << tabelle.str() << "  };\n  return t;\n}\n\n}  // namespace ovrel\n";

    const fs::path ziel = argv[2];
    std::string neu = aus.str();
    if (fs::exists(ziel) && lesen(ziel) == neu) return 0;
    std::ofstream f(ziel, std::ios::binary | std::ios::trunc);
    f << neu;
    if (!f.flush()) throw std::runtime_error("cannot write " + ziel.string());
    return 0;
  } catch (const std::exception& fehler) {
    std::fprintf(stderr, "seiten_packen: %s\n", fehler.what());
    return 1;
  }
}
