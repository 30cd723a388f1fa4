/*
 * Runs the web daemon from its command line to its exit status. RunServe either stores a new
 * password and ends, or merges the ini file with the command line, checks the result, starts the
 * hub, binds the server and blocks until it is stopped. The two paths meet in the password file,
 * which a start reads once. The order at the end matters: the hub goes while the stop signal's
 * grace still runs, and the server goes after the signal watching has finished.
 */
#include "serve/serve_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "cli/cli_run.h"
#include "cli/prompt.h"
#include "cli/stop_signals.h"
#include "context/context.h"
#include "serve/make_profile_hub.h"
#include "serve/password_hash.h"
#include "serve/serve_options.h"
#include "serve/web_server.h"
#include "serve/web_session.h"
#include "settings/atomic_file.h"
#include "settings/profile_folder.h"
#include "settings/site_settings.h"
#include "trial/wins.h"

namespace bexol::serve {
namespace {

using namespace bexol::cli;

// Signals end the daemon at once after this, should a profile not have ended by then.
constexpr int kServeStopGraceMilliseconds = 1500;

// Returns the status it is given so that a caller can report and leave in one statement.
int Fail(const std::string& line, int status = kExitFailure) {
  std::cerr << "bexol-cli: " << line << "\n";
  return status;
}

std::string PasswordFile(const std::string& root) { return root + "/" + std::string(kServePasswordFileName); }

int SetPassword(const std::string& root, StopSignals& signals) {
  // Prompts and the second entry are for a terminal; piped input supplies the password as a single
  // line with nothing asked.
  const bool terminal = ::isatty(0) == 1;
  const auto ask = [&](const char* prompt) {
    return ReadPromptLine(signals, 0, terminal, [&] {
      if (terminal) std::cerr << prompt << std::flush;
    });
  };
  const PromptAnswer first = ask("New password for the web page: ");
  if (terminal) std::cerr << "\n";
  // A stop signal at the prompt ends the command without a message, unlike an empty or missing
  // line.
  if (first.end == PromptEnd::Stopped) return kExitFailure;
  if (first.end != PromptEnd::Line || first.line.empty()) return Fail("no password given");
  if (terminal) {
    const PromptAnswer again = ask("The same again: ");
    std::cerr << "\n";
    if (again.end != PromptEnd::Line || again.line != first.line) return Fail("the two passwords differ");
  }
  if (first.line.size() < 8) return Fail("the password needs at least 8 characters");
  const std::string hash = HashPassword(first.line);
  if (hash.empty()) return Fail("cannot hash the password (OpenSSL)");
  const std::string path = PasswordFile(root);
  // Mode 0600 leaves the hash to the file's owner, and success is reported only if both calls
  // succeed. The line break added here is trimmed again by StoredPasswordHash.
  if (!ReplaceFileAtomically(path, hash + "\n", 0600) || ::chmod(path.c_str(), 0600) != 0) {
    return Fail("cannot write " + path);
  }
  std::cout << "bexol-cli: the web page's password is set (" << path << "); restart serve to use it\n";
  return 0;
}

// The stored hash, "" when none is set.
std::string StoredPasswordHash(const std::string& root) {
  // No readable content counts as no password, and so does a file of nothing but spaces and line
  // breaks, because the trimming leaves "".
  std::string text = ReadWholeFile(PasswordFile(root)).value_or("");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

int RunServe(const CliOptions& cli, StopSignals& signals) {
  const std::string root = ServeRootFolder();
  std::string error;
  if (!EnsurePrivateFolder(root, &error)) return Fail(error);
  // Setting a password returns before serve's ini file is read, so a broken ini does not prevent
  // it.
  if (cli.setPassword) return SetPassword(root, signals);

  ServeOptions options;
  // The ini file comes first and the command line is laid over it. An address, certificate or key
  // given there replaces the ini's, host names are added to the ini's, and plain HTTP can be
  // switched on but not off.
  if (!ReadServeIni(root + "/" + std::string(kServeIniName), &options, &error)) return Fail(error);
  if (!cli.listen.empty()) {
    const auto address = ParseListenAddress(cli.listen);
    if (!address) return Fail("--listen takes ADDRESS:PORT, e.g. 127.0.0.1:8731", 64);
    options.listen = *address;
  }
  if (!cli.certFile.empty()) options.certFile = cli.certFile;
  if (!cli.keyFile.empty()) options.keyFile = cli.keyFile;
  if (cli.plainHttp) options.plainHttp = true;
  for (const std::string& name : cli.hostNames) options.hostNames.push_back(name);

  WebServerConfig config;
  config.options = options;
  config.passwordHash = StoredPasswordHash(root);
  // Checked after the merge, since the answer depends on the final options and on whether a
  // password exists.
  if (const std::string refusal = CheckListenSafety(options, !config.passwordHash.empty()); !refusal.empty()) {
    return Fail(refusal);
  }
  // Without a password a fresh random token is made for each start; an empty result means no
  // random numbers, and the daemon does not start.
  if (config.passwordHash.empty()) {
    config.token = RandomHex(32);
    if (config.token.empty()) return Fail("no random numbers (OpenSSL)");
  }
  // The shop's day and its trial pages, for the history's chart and wins.
  const std::string siteFile = cli.siteFile.empty() ? FindSiteFile(root, ExecutableDirectory()) : cli.siteFile;
  if (!siteFile.empty()) {
    const SiteSettings sites = ReadSiteSettings(siteFile);
    config.dayZoneSeconds = sites.dayZoneSeconds;
    if (!sites.trial.empty()) {
      // The lambda copies the site settings because it is called after this block's own copy is
      // gone.
      config.trialPageUrl = [sites](const std::string& id) { return TrialPageUrl(sites, id); };
    }
  }

  // The hub gets the command line's site file, not the one found above, so "" still lets every
  // profile find its own. Saved modes resume while the hub is being made, so work may already run
  // when Bind fails; leaving the function then ends it through the hub's destructor.
  std::unique_ptr<ProfileHub> hub = MakeProfileHub(root, cli.siteFile);
  if (!hub) return Fail("cannot run the profiles of " + root);
  auto server = std::make_unique<WebServer>(*hub, config);
  if (!server->Bind(&error)) return Fail(error);
  // The handler refers to the local server pointer, so the server has to exist until
  // signals.Finished() below.
  if (!signals.Watch([&server] { server->Stop(); }, kServeStopGraceMilliseconds)) {
    return Fail("cannot watch for stop signals");
  }
  std::cout << "bexol-cli serve: open " << server->SignInUrl() << std::endl;
  server->Run();
  hub.reset();  // ends every profile's run, within the grace a stop signal gives
  signals.Finished();
  server.reset();
  // An end caused by a signal is reported with that signal's exit status, any other end with 0.
  return signals.Received() != 0 ? StopSignals::ExitStatusOf(signals.Received()) : 0;
}

}  // namespace bexol::serve
