#pragma once
// The one page `ombrel preview` serves: HTML, style and script in one document.

#include <string>

namespace om::cli {

const std::string& previewPage();

} // namespace om::cli
