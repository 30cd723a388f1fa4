/*
 * Opens a profile's history read-only and turns a failure, at opening or in a later query, into
 * text the console commands can print.
 */
#include "cli/history_reading.h"

#include "cli/printable_text.h"

namespace bexol::cli {

HistoryReading OpenHistoryToRead(const std::string& folder) {
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(folder), history::OpenMode::Read);
  HistoryReading reading;
  reading.store = std::move(opened.store);
  // A missing history leaves both fields empty; any other failed opening must give a non-empty
  // error, because callers test for that alone.
  if (!reading.store && !opened.noHistory) reading.error = opened.error.empty() ? "cannot be opened" : opened.error;
  return reading;
}

std::string ReadFailure(const HistoryReading& reading) {
  if (!reading.error.empty()) return reading.error;
  return reading.store ? reading.store->LastError() : "";
}

std::string UnreadableHistoryLine(const std::string& folder, const std::string& why) {
  return "the history " + PrintableText(history::HistoryPath(folder)) + " cannot be read (" + PrintableText(why) + ")";
}

}  // namespace bexol::cli
