#pragma once

#include <string_view>

namespace kolvenbrisander {

// Shown in the console title and written into every document's first comment.
inline constexpr std::string_view kVersionText = "0.0.7";

}  // namespace kolvenbrisander
