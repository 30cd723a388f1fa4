/*
 * Compiles a pattern with PCRE2, runs it over the UTF-8 form of a GBK subject and keeps the
 * matches as GBK byte ranges. Search has to come first: it fills subject_ and matches_, and the
 * reading methods and Replace cut their texts out of subject_ by those ranges, so both must stem
 * from the same run. MatchAt turns a match number counted from 1 into an index for the methods
 * that take one. After a failed Search there are no matches, and Replace returns an empty string.
 */
#include "parse/regex_object.h"

// pcre2.h needs the width defined before it is included; 8 makes the plain pcre2_ names mean the
// functions for byte strings.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "parse/regex_gbk_text.h"
#include "text/convert.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

// The length of the UTF-8 character that begins with `lead`.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

bool RegexObject::Search(std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiLine, bool global, bool quotePlaceholder) {
  static const std::string placeholder = Gbk("#引号");
  // Old results go first and new ones are collected in a local vector, so every failure below
  // leaves matches_ empty. GetPattern still returns the new pattern then.
  matches_.clear();
  searched_ = false;
  pattern_ = quotePlaceholder ? ReplaceAll(pattern, placeholder, "\"") : std::string(pattern);
  subject_ = std::string(subject);

  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
  if (!context) return false;
  // Line breaks as the script engines know them: "." stops at CR and LF, and so do
  // "^" and "$" in multi-line mode.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  if (multiLine) options |= PCRE2_MULTILINE;
  const std::string utf8Pattern = GbkToUtf8(pattern_);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()), utf8Pattern.size(), options, &error,
                    &errorOffset, context.get()));
  if (!code) return false;
  // Sized from the pattern, so there is room for every group and pcre2_match does not return 0 for
  // lack of space.
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) return false;
  uint32_t groupCount = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groupCount);

  const MappedUtf8 mapped = MapGbkToUtf8(subject_);
  const auto* text = reinterpret_cast<PCRE2_SPTR>(mapped.utf8.data());
  const size_t length = mapped.utf8.size();
  const auto toGbk = [&](PCRE2_SIZE begin, PCRE2_SIZE end) {
    Span span;
    if (begin == PCRE2_UNSET || end == PCRE2_UNSET || end < begin) return span;
    // Match ends fall on character starts, where the map is exact; a match that reaches the end of
    // the text uses the map's extra last entry.
    span.begin = mapped.gbkOffset[begin];
    span.end = mapped.gbkOffset[end];
    span.set = true;
    return span;
  };

  std::vector<Match> found;
  size_t start = 0;
  while (start <= length) {
    const int rc = pcre2_match(code.get(), text, length, start, PCRE2_NO_UTF_CHECK, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;  // an engine limit: no match collection
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    Match match;
    match.whole = toGbk(ovector[0], ovector[1]);
    for (uint32_t g = 1; g <= groupCount; ++g) {
      // rc is one more than the highest group that took part. "(a)|(b)" on "a" gives 2, so group 2
      // is stored as unset and every match keeps groupCount entries.
      match.groups.push_back(g < static_cast<uint32_t>(rc) ? toGbk(ovector[2 * g], ovector[2 * g + 1]) : Span{});
    }
    found.push_back(std::move(match));
    if (!global) break;
    size_t next = ovector[1];
    // Starting again at the same place would find the same empty match without end. "a*" over
    // "baa" matches 0-0, goes on at 1, matches 1-3, then 3-3 at the end and stops.
    if (ovector[1] <= ovector[0]) {  // empty match: go on one character later
      if (ovector[0] >= length) break;
      next = ovector[0] + Utf8Length(static_cast<unsigned char>(mapped.utf8[ovector[0]]));
    }
    start = next;
  }
  matches_ = std::move(found);
  searched_ = true;
  return true;
}

std::string RegexObject::GetPattern() const { return pattern_; }

int RegexObject::MatchCount() const { return static_cast<int>(matches_.size()); }

const RegexObject::Match* RegexObject::MatchAt(int index) const {
  if (index < 1 || index > MatchCount()) return nullptr;
  return &matches_[static_cast<size_t>(index - 1)];
}

std::string RegexObject::GetMatch(int index, int* position) const {
  const Match* match = MatchAt(index);
  // An empty match also returns "", but it sets the position; with a bad index the position stays
  // untouched.
  if (match == nullptr) return "";
  if (position != nullptr) *position = static_cast<int>(match->whole.begin);
  return subject_.substr(match->whole.begin, match->whole.end - match->whole.begin);
}

std::string RegexObject::GetSubMatch(int matchIndex, int groupIndex, int* position) const {
  const Match* match = MatchAt(matchIndex);
  if (match == nullptr || groupIndex < 1 || groupIndex > static_cast<int>(match->groups.size())) return "";
  const Span& group = match->groups[static_cast<size_t>(groupIndex - 1)];
  std::string text = group.set ? subject_.substr(group.begin, group.end - group.begin) : std::string();
  if (position != nullptr) {
    // The position comes from a text search and not from the group's own range: "a(a)" over "aa"
    // captures the byte at 1, yet 0 is reported.
    const size_t at = FindText(subject_, text, match->whole.begin);
    *position = static_cast<int>(at == kNotFound ? match->whole.begin : at);
  }
  return text;
}

int RegexObject::SubMatchCount() const {
  return matches_.empty() ? 0 : static_cast<int>(matches_.front().groups.size());
}

std::string RegexObject::ExpandReplacement(std::string_view replacement, const Match& match) const {
  const auto spanText = [&](const Span& s) {
    return s.set ? std::string_view(subject_).substr(s.begin, s.end - s.begin) : std::string_view();
  };
  const size_t groups = match.groups.size();
  std::string out;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    // Going byte by byte suits GBK, because the second byte of a character is 0x40 or higher and
    // so is never "$". A "$" at the very end is copied.
    if (c != '$' || i + 1 >= replacement.size()) {
      out.push_back(c);
      continue;
    }
    const char n = replacement[i + 1];
    if (n == '$') {
      out.push_back('$');
      ++i;
    } else if (n == '&') {
      out.append(spanText(match.whole));
      ++i;
    } else if (n == '`') {
      out.append(std::string_view(subject_).substr(0, match.whole.begin));
      ++i;
    } else if (n == '\'') {
      out.append(std::string_view(subject_).substr(match.whole.end));
      ++i;
    } else if (n >= '0' && n <= '9') {
      size_t number = static_cast<size_t>(n - '0');
      size_t used = 1;
      if (i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
        const size_t two = number * 10 + static_cast<size_t>(replacement[i + 2] - '0');
        // Two digits are taken only if such a group exists. With 3 groups "$12" inserts group 1
        // and then a plain "2"; with 12 groups it inserts group 12. "$0" names no group and stays
        // as written.
        if (two >= 1 && two <= groups) {
          number = two;
          used = 2;
        }
      }
      if (number >= 1 && number <= groups) {
        out.append(spanText(match.groups[number - 1]));
        i += used;
      } else {
        out.push_back(c);  // no such group: the text stays as written
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string RegexObject::Replace(std::string_view replacement) const {
  if (!searched_) return "";
  std::string out;
  size_t copied = 0;
  for (const Match& match : matches_) {
    // Copies the stretch between the previous match and this one, which relies on matches_ being
    // in text order without overlaps. With no match at all the result is the subject unchanged.
    out.append(subject_, copied, match.whole.begin - copied);
    out.append(ExpandReplacement(replacement, match));
    copied = match.whole.end;
  }
  out.append(subject_, copied, std::string::npos);
  return out;
}

}  // namespace bexol
