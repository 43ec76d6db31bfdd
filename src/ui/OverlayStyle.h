#pragma once

#include <QFont>

#include <optional>

// The shared fonts of the overlay views, in pixels (one design point each). Each is built once, on
// first use from the main thread, and never changes. All are Inter except `output`, the one
// monospaced font; only `title` and `label` set a weight, the others leave it at the face's default.
namespace OverlayStyle {

[[nodiscard]] const QFont& title();     // 16, semibold
[[nodiscard]] const QFont& label();     // 15, medium
[[nodiscard]] const QFont& body();      // 15
[[nodiscard]] const QFont& metadata();  // 13
[[nodiscard]] const QFont& caption();   // 12
[[nodiscard]] const QFont& micro();     // 11
[[nodiscard]] const QFont& output();    // 13, JetBrains Mono

// The views' one font factory, for the texts the shared set does not cover (a symbol's font, a tile's
// letter, a window of its own): the system face at `pixelSize` (rounded to whole pixels), with `weight`
// when given, else the face's default.
[[nodiscard]] QFont system(double pixelSize, std::optional<QFont::Weight> weight = std::nullopt);
// The monospaced face at `pixelSize`, for code and terminal text of another size than `output`.
[[nodiscard]] QFont monospaced(double pixelSize);
// The serif face at `pixelSize` (the first-run tour's headings).
[[nodiscard]] QFont serif(double pixelSize);

} // namespace OverlayStyle
