// The style sheet of the card-log page, one rule line per element. It prints
// on A4 landscape with the dark header and table headings kept in colour.
// Constants; safe from any thread.
#pragma once

#include <array>
#include <string_view>

namespace ovrel {

inline constexpr std::array<std::string_view, 32> kartenlog_stil = {
    "@page { size: A4 landscape; margin: 14mm; }",
    "* { box-sizing: border-box; }",
    "body { font: 11px/1.45 -apple-system, \"Helvetica Neue\", Arial, sans-serif; color: #111; margin: 0; "
    "padding: 28px; }",
    "header { display: flex; align-items: center; gap: 20px; background: #0B0F0D; padding: 14px 18px; "
    "border-radius: 10px; -webkit-print-color-adjust: exact; print-color-adjust: exact; color: #E8F5EC; "
    "border-bottom: 3px solid #39FF88; padding-bottom: 14px; }",
    ".logo { width: 93px; height: 44px; }",
    ".kunde { margin-left: auto; max-height: 48px; max-width: 200px; background: #fff; padding: 5px 9px; "
    "border-radius: 6px; object-fit: contain; }",
    ".notiz { border-left: 3px solid #39FF88; background: #f7f9f8; padding: 8px 12px; margin: 0 0 16px; "
    "white-space: normal; -webkit-print-color-adjust: exact; print-color-adjust: exact; }",
    "h1 { font-size: 20px; margin: 0; }",
    ".sub { color: #9FB0A6; }",
    ".facts { display: flex; gap: 28px; margin: 18px 0; }",
    ".facts b { display: block; font-size: 18px; }",
    "table { width: 100%; border-collapse: collapse; }",
    "th { text-align: left; background: #0B0F0D; color: #39FF88; padding: 7px 8px; font-weight: 600; }",
    "td { padding: 6px 8px; border-bottom: 1px solid #e3e3e3; vertical-align: top; }",
    "tr:nth-child(even) td { background: #f7f9f8; }",
    ".n { text-align: right; white-space: nowrap; }",
    ".ok { color: #1A8F4C; font-weight: 600; }",
    ".warn { color: #B7791F; font-weight: 600; }",
    ".err { color: #C0392B; font-weight: 600; }",
    "footer { margin-top: 18px; color: #888; font-size: 10px; }",
    ".ops { display: flex; flex-wrap: wrap; gap: 6px 18px; margin: -6px 0 16px; color: #555; }",
    "h2 { font-size: 15px; margin: 26px 0 8px; }",
    ".card { break-inside: avoid; margin-bottom: 14px; }",
    ".card h3 { font-size: 12px; margin: 0 0 6px; } .card h3 span { color: #777; font-weight: 400; "
    "margin-left: 6px; }",
    ".clips { display: grid; grid-template-columns: repeat(auto-fill, minmax(230px, 1fr)); gap: 8px; }",
    ".clip { display: flex; gap: 8px; align-items: center; border: 1px solid #e3e3e3; border-radius: 6px; "
    "padding: 5px; break-inside: avoid; }",
    ".clip img, .clip .noimg { width: 96px; height: 54px; object-fit: cover; border-radius: 3px; background: "
    "#0B0F0D; flex: none; -webkit-print-color-adjust: exact; print-color-adjust: exact; }",
    ".clip b { display: block; font-size: 10.5px; word-break: break-all; } .clip span { display: block; "
    "font-size: 10px; color: #666; } .clip .d { color: #111; font-variant-numeric: tabular-nums; }",
    ".hint { background: #fffbe6; border: 1px solid #f0e2a0; padding: 8px 12px; margin-bottom: 16px; "
    "border-radius: 6px; }",
    "@media print { .hint { display: none; } body { padding: 0; } th { -webkit-print-color-adjust: exact; "
    "print-color-adjust: exact; } }",
    // On screen a card out of sight is neither laid out nor drawn, nor are
    // its pictures fetched, until it scrolls near; it stands in with the
    // height of a card of 100 clips, then with its own once drawn.
    "@media screen { .card { content-visibility: auto; contain-intrinsic-size: auto 1600px; } }",
    // A thumbnail that lies beside the page, drawn like an embedded one.
    ".clip .bild { width: 96px; height: 54px; border-radius: 3px; background: #0B0F0D center / cover no-repeat; "
    "flex: none; -webkit-print-color-adjust: exact; print-color-adjust: exact; }",
};

}  // namespace ovrel
