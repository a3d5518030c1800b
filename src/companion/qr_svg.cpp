/*
 * Encodes text as a QR code and renders it as one SVG document. The symbol is built at
 * error-correction level M in the smallest version that fits. Each dark module becomes one square
 * subpath of a single path, drawn over a white background with a four-module margin.
 */
#include "companion/qr_svg.h"

#include <qrcodegen.hpp>

#include <fmt/format.h>

namespace ovrel {

std::expected<std::string, std::string> qr_svg(std::string_view text) {
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  std::vector<QrSegment> segmente;
  try {
    if (text.find('\0') == std::string_view::npos) {
      // c_str would stop at the first NUL, so text that contains one is encoded as raw bytes
      // instead.
      segmente = QrSegment::makeSegments(std::string(text).c_str());
    } else {
      segmente.push_back(QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
    }
    QrCode code = QrCode::encodeSegments(segmente, QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION, QrCode::MAX_VERSION,
                                         -1, false);
    const int breite = code.getSize();
    const int n = breite + 8;
    // Pixels per module is the quotient 220 / n rounded up: a 25-module symbol gives n = 33, u =
    // 252 / 33 = 7 and a 231-pixel square.
    const int u = std::max(1, (n + 219) / n);
    const int s = n * u;
    std::string svg = fmt::format(
        "<?xml version=\"1.0\" standalone=\"yes\"?>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"{0}\" height=\"{0}\" "
        "viewBox=\"0 0 {0} {0}\" shape-rendering=\"crispEdges\">"
        "<rect x=\"0\" y=\"0\" width=\"{0}\" height=\"{0}\" fill=\"#FFFFFF\"/>"
        "<path fill=\"#0B0F0D\" d=\"",
        s);
    for (int y = 0; y < breite; ++y) {
      for (int x = 0; x < breite; ++x) {
        if (!code.getModule(x, y)) continue;
        int px = (x + 4) * u;
        int py = (y + 4) * u;
        // Each square is one subpath: move to the corner, draw right u, down u, back to x, back to
        // y.
        fmt::format_to(std::back_inserter(svg), "M{} {}h{}v{}H{}V{}", px, py, u, u, px, py);
      }
    }
    svg += "\"/></svg>";
    return svg;
  } catch (const qrcodegen::data_too_long&) {
    return std::unexpected("data too long");
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace ovrel
