#pragma once

#include <array>

#include "driver/document_kind.hpp"
#include "udcf/udcf.hpp"
#include "uddf/uddf.hpp"

namespace kolvenbrisander {

// Every kind of document the converter writes, in the order a choice of
// them offers them; the first is the one chosen until the user chooses
// another (UDDF: only with it do tank pressures and alarms reach Subsurface).
// The web page offers exactly these, by their name and extension, and names
// their documents and programs from them; a kind added here is on the page.
inline constexpr std::array kDocumentKinds{&uddf::kDocumentKind, &udcf::kDocumentKind};

}  // namespace kolvenbrisander
