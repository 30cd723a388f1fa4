#pragma once
// The history of a profile folder, opened for reading by the console's commands (history,
// stats, status, digest, wins). No file yet is no records; a file that cannot be opened
// or read is a fault the command says in one line and exits 1 for, never "nothing happened".
#include <memory>
#include <string>

#include "history/history_store.h"

namespace bexol::cli {

struct HistoryReading {
  std::unique_ptr<history::HistoryStore> store;  // none: no history yet, or `error`
  std::string error;                             // "" or why the file cannot be read (UTF-8)
};

HistoryReading OpenHistoryToRead(const std::string& folder);

// After the reads: "" when they all went through, else why one did not.
std::string ReadFailure(const HistoryReading& reading);

// "the history FILE cannot be read (WHY)", for a line on standard error.
std::string UnreadableHistoryLine(const std::string& folder, const std::string& why);

}  // namespace bexol::cli
