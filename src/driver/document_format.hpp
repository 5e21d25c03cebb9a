#pragma once

namespace kolvenbrisander {

// The document a run writes, chosen by the program's entry point: UDCF
// (kolvenbrisander, NAME.udc) or UDDF 3.2.3 (kolvenbrisander-uddf, NAME.uddf).
enum class DocumentFormat { udcf, uddf };

}  // namespace kolvenbrisander
