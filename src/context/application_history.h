#pragma once
// What the workflow keeps of its applications and passes across runs, and what it reads
// back (the day's count, the cap met, the ids it knows). An aid, never a condition: every
// write may fail, and a history that is not there answers as an empty one.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bexol {

// How the shop answered one application; the numbers are stored, never renumber them.
// NoAnswer: the application went out and no answer came (the request failed, or the
// process ended while it was in flight).
enum class HistoryVerdict { Success = 0, Refused = 1, Throttled = 2, DailyCap = 3, NotLoggedIn = 4, NoAnswer = 5 };

// What an answer tells about an activity id for later passes; stored numbers too.
enum class KnownState { Unknown = 0, Applied = 1, RefusedForGood = 2 };

struct ApplicationRecord {
  std::string activityId;
  std::string name;                   // GBK
  std::optional<int64_t> priceCents;  // none when the row has no price
  std::optional<int> units;
  std::optional<int64_t> endsAtMs;    // UTC milliseconds
  int64_t sentAtMs = 0;               // UTC milliseconds
  int httpStatus = 0;                 // 0 when no answer arrived
  HistoryVerdict verdict = HistoryVerdict::Refused;
  std::string message;                // GBK, the shop's message
  KnownState known = KnownState::Unknown;  // what this answer teaches about the id
};

struct PassRecord {
  int64_t startedAtMs = 0;
  int64_t endedAtMs = 0;
  int collected = 0;
  int kept = 0;
  int alreadyApplied = 0;
  int applied = 0;
  int refused = 0;
  int throttled = 0;
  int skippedKnown = 0;
  std::string endWord;   // done, throttled, cap, stopped, login
  std::string mode;      // one-stop or loop
  std::string frontEnd;  // window or console
  std::string reportLine;  // GBK, the pass report line as logged
};

// A trial the user won, as the trial list showed it.
struct WonTrial {
  std::string activityId;
  std::string name;                   // GBK
  std::optional<int64_t> priceCents;
  std::optional<int> units;
  std::optional<int64_t> endsAtMs;
  int64_t firstSeenMs = 0;            // when a reading first found it won
  std::optional<int64_t> toldAtMs;    // when the user was told; none: not yet
  std::optional<int64_t> claimByMs;   // the first moment past the deadline to claim it; none: not said
  std::optional<int64_t> claimedAtMs; // when a reading first saw it claimed; none: not claimed
};

class ApplicationHistory {
 public:
  virtual ~ApplicationHistory() = default;

  // False for the empty stand-in used when no store could be opened.
  virtual bool IsOpen() const = 0;

  // Writes; false when the write failed (LastError says why). The pass goes on either way.
  // BeginPass gives the pass's number for the applications sent within it (0 on failure).
  virtual int64_t BeginPass(int64_t startedAtMs) = 0;
  virtual bool EndPass(int64_t passId, const PassRecord& pass) = 0;
  virtual bool RecordApplication(int64_t passId, const ApplicationRecord& application) = 0;
  // Ids the check found applied for.
  virtual bool RecordKnown(const std::vector<std::string>& ids, KnownState state, int64_t seenAtMs) = 0;
  virtual std::string LastError() const = 0;

  // Reads; an empty answer when the store cannot answer.
  virtual std::unordered_map<std::string, KnownState> KnownStates(const std::vector<std::string>& ids) = 0;
  // Successful applications sent in [fromMs, toMs).
  virtual int SuccessesBetween(int64_t fromMs, int64_t toMs) = 0;
  // When the shop first answered with the day's cap in [fromMs, toMs).
  virtual std::optional<int64_t> CapMetBetween(int64_t fromMs, int64_t toMs) = 0;

  // The trial list is read at most once per `gapMs`, over every process of the folder: a
  // reading is claimed (true, with its number) only when none began less than the gap before
  // or after `nowMs` (a clock set back still sees a recent reading; one stamped further ahead
  // is stale and blocks nothing).
  virtual bool ClaimWinReading(int64_t nowMs, int64_t gapMs, int64_t* readingId) = 0;
  // Keeps the wins the reading found (a trial already kept keeps its first sight and its
  // told time). `counts`: the reading stays claimed for the gap, a failed one too; false (a
  // stop, a lost login) undoes the claim so that the next pass reads again.
  virtual bool FinishWinReading(int64_t readingId, bool counts, const std::vector<WonTrial>& wins, int64_t nowMs) = 0;

  // The wins nobody was told of yet, oldest first; nothing is marked. A front end marks
  // them told once they reached the user, so a failed delivery tells them again next time.
  virtual std::vector<WonTrial> UntoldWins() { return {}; }
  // Marks these wins told at `nowMs` (those told already keep their time).
  virtual bool MarkWinsTold(const std::vector<std::string>& /*activityIds*/, int64_t /*nowMs*/) { return true; }
  // An application is written before its request goes out (as NoAnswer, with its send time)
  // and completed by its answer, so a crash in between leaves it kept as sent without an
  // answer. RecordSending gives its number (0 when not written: the answer is then written
  // whole). The defaults are the one-write form, for histories that keep nothing early.
  virtual int64_t RecordSending(int64_t /*passId*/, const ApplicationRecord& /*application*/) { return 0; }
  virtual bool RecordAnswer(int64_t passId, int64_t /*applicationId*/, const ApplicationRecord& application) {
    return RecordApplication(passId, application);
  }
  // When the folder's last application went out (UTC ms), by whichever process; none when unknown.
  virtual std::optional<int64_t> LastSentMs() { return std::nullopt; }
  // The trial list shows these kept wins claimed: marked at `nowMs` (those marked keep their time).
  virtual bool MarkWinsClaimed(const std::vector<std::string>& /*activityIds*/, int64_t /*nowMs*/) { return true; }
  // A reading learnt these names (activity id, GBK name): applications recorded without a
  // name take them.
  virtual bool NameApplications(const std::vector<std::pair<std::string, std::string>>& /*idsAndNames*/) {
    return true;
  }
  // A login that went through (`account` GBK; `frontEnd` "window" or "console"), so a later
  // reader knows a lost login was mended. Does nothing where there is no store.
  virtual bool RecordLogin(int64_t /*atMs*/, const std::string& /*account*/, const std::string& /*frontEnd*/) {
    return true;
  }
};

// The history of a context that has none: writes succeed doing nothing, reads are empty.
class NoHistory final : public ApplicationHistory {
 public:
  bool IsOpen() const override { return false; }
  int64_t BeginPass(int64_t) override { return 0; }
  bool EndPass(int64_t, const PassRecord&) override { return true; }
  bool RecordApplication(int64_t, const ApplicationRecord&) override { return true; }
  bool RecordKnown(const std::vector<std::string>&, KnownState, int64_t) override { return true; }
  std::string LastError() const override { return {}; }
  std::unordered_map<std::string, KnownState> KnownStates(const std::vector<std::string>&) override { return {}; }
  int SuccessesBetween(int64_t, int64_t) override { return 0; }
  std::optional<int64_t> CapMetBetween(int64_t, int64_t) override { return std::nullopt; }
  // Without a history the list is never read: nothing could keep it from being read every pass.
  bool ClaimWinReading(int64_t, int64_t, int64_t*) override { return false; }
  bool FinishWinReading(int64_t, bool, const std::vector<WonTrial>&, int64_t) override { return true; }
  bool RecordLogin(int64_t, const std::string&, const std::string&) override { return true; }
};

}  // namespace bexol
