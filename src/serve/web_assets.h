#pragma once
// The web page's files (src/serve/web), embedded into the program at build time.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bexol::serve {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/vendor/uplot/uPlot.iife.min.js"
  std::string_view bytes;
};

std::span<const EmbeddedFile> EmbeddedFiles();
std::optional<std::string_view> FindEmbeddedFile(std::string_view path);
// The Content-Type of a file by its name's ending (text types in UTF-8).
std::string ContentTypeOf(std::string_view path);

}  // namespace bexol::serve
