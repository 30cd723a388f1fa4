/*
 * Looks up the page's embedded files by path and picks the Content-Type for a path from its
 * ending.
 */
#include "serve/web_assets.h"

namespace bexol::serve {

// The path must match exactly, leading slash and case included. The view returned points at the
// embedded bytes, so nothing is copied.
std::optional<std::string_view> FindEmbeddedFile(std::string_view path) {
  for (const EmbeddedFile& file : EmbeddedFiles()) {
    if (file.path == path) return file.bytes;
  }
  return std::nullopt;
}

std::string ContentTypeOf(std::string_view path) {
  struct Type {
    std::string_view ending;
    const char* type;
  };
  static constexpr Type kTypes[] = {{".html", "text/html; charset=utf-8"},
                                    {".js", "text/javascript; charset=utf-8"},
                                    {".css", "text/css; charset=utf-8"},
                                    {".png", "image/png"},
                                    {".svg", "image/svg+xml"}};
  // Only the end of the path counts, so "uPlot.iife.min.js" matches ".js".
  for (const Type& type : kTypes) {
    if (path.ends_with(type.ending)) return type.type;
  }
  return "text/plain; charset=utf-8";
}

}  // namespace bexol::serve
