#include "settings/profile_file.h"

#include <unistd.h>

#include <optional>
#include <vector>

#include "settings/atomic_file.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-insensitive for ASCII letters only, and never for the second byte of a GBK character.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

enum class LineKind { Other, Section, Key };

struct Line {
  size_t begin = 0;    // first byte of the line
  size_t end = 0;      // end of the content, before the line break
  size_t next = 0;     // first byte after the line break
  LineKind kind = LineKind::Other;
  std::string_view name;   // section name or key
  std::string_view value;  // raw value after "=" (keys only)
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    Line line;
    line.begin = pos;
    const size_t lf = content.find('\n', pos);
    line.next = lf == std::string_view::npos ? content.size() : lf + 1;
    line.end = lf == std::string_view::npos ? content.size() : lf;
    if (line.end > line.begin && content[line.end - 1] == '\r') --line.end;
    const std::string_view text = TrimBlanks(content.substr(line.begin, line.end - line.begin));
    if (!text.empty() && text.front() == '[') {
      const size_t close = FindText(text, "]");  // "]" can be the second byte of a GBK character
      line.kind = LineKind::Section;
      line.name = TrimBlanks(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (!text.empty() && text.front() != ';') {
      const size_t eq = text.find('=');
      if (eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = TrimBlanks(text.substr(0, eq));
        line.value = text.substr(eq + 1);
      }
    }
    lines.push_back(line);
    pos = line.next;
  }
  return lines;
}

struct Found {
  std::optional<size_t> section;  // index of the section's header line
  std::optional<size_t> key;      // index of the key's line
  size_t sectionEnd = 0;          // index of the first line after the section
};

Found Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Found found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) {
      found.section = i;
      break;
    }
  }
  if (!found.section) return found;
  size_t i = *found.section + 1;
  for (; i < lines.size() && lines[i].kind != LineKind::Section; ++i) {
    if (!found.key && lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) found.key = i;
  }
  found.sectionEnd = i;
  return found;
}

// Cuts to the byte limit without splitting a double-byte character.
std::string_view CutToLimit(std::string_view value) {
  if (value.size() <= kProfileValueLimit) return value;
  size_t i = 0;
  while (i < kProfileValueLimit) {
    const size_t width = IsGbkLeadByte(static_cast<unsigned char>(value[i])) ? 2 : 1;
    if (i + width > kProfileValueLimit) break;
    i += width;
  }
  return value.substr(0, i);
}

std::string_view LineBreakOf(std::string_view content) {
  const size_t lf = content.find('\n');
  if (lf != std::string_view::npos && (lf == 0 || content[lf - 1] != '\r')) return "\n";
  return "\r\n";
}

// What ends the file's last line before a new line is added after it: nothing when it ends
// with LF, the LF alone after a lone CR (which SplitLines takes as no line break).
std::string_view MissingLineBreak(std::string_view content, std::string_view lineBreak) {
  if (content.empty() || content.back() == '\n') return "";
  return content.back() == '\r' ? "\n" : lineBreak;
}

}  // namespace

std::string ProfileValue(std::string_view content, std::string_view section, std::string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  const Found found = Find(lines, section, key);
  if (!found.key) return "";
  std::string_view value = TrimBlanks(lines[*found.key].value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(CutToLimit(value));
}

std::string WithProfileValue(std::string_view content, std::string_view section, std::string_view key,
                             std::string_view value) {
  const std::vector<Line> lines = SplitLines(content);
  const Found found = Find(lines, section, key);
  const std::string_view lineBreak = LineBreakOf(content);
  std::string keyLine = std::string(key) + "=" + std::string(value);
  std::string out;
  out.reserve(content.size() + keyLine.size() + section.size() + 8);

  if (found.key) {
    const Line& line = lines[*found.key];
    out.append(content.substr(0, line.begin));
    out.append(keyLine);
    out.append(content.substr(line.end));
    return out;
  }
  if (found.section) {
    // New keys go after the last non-empty line of the section.
    size_t last = *found.section;
    for (size_t i = *found.section + 1; i < found.sectionEnd; ++i) {
      if (!TrimBlanks(content.substr(lines[i].begin, lines[i].end - lines[i].begin)).empty()) last = i;
    }
    const Line& after = lines[last];
    out.append(content.substr(0, after.next));
    if (after.next == content.size()) out.append(MissingLineBreak(content, lineBreak));
    out.append(keyLine).append(lineBreak);
    out.append(content.substr(after.next));
    return out;
  }
  out.append(content);
  out.append(MissingLineBreak(content, lineBreak));
  out.append("[").append(section).append("]").append(lineBreak);
  out.append(keyLine).append(lineBreak);
  return out;
}

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key) {
  const std::optional<std::string> content = ReadWholeFile(path);
  return content ? ProfileValue(*content, section, key) : std::string();
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, unsigned newFileMode) {
  const std::optional<std::string> old = ReadWholeFile(path);
  // A file that exists but cannot be read is left alone rather than replaced by one key.
  if (!old && ::access(path.c_str(), F_OK) == 0) return false;
  const std::string content = old.value_or(std::string());
  return ReplaceFileAtomically(path, WithProfileValue(content, section, key, value), newFileMode);
}

}  // namespace bexol
