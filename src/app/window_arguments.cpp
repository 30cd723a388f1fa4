/*
 * Turns the window program's command line into settings and site file paths. ParseWindowArguments
 * reads from left to right and stops at the first argument it cannot use, leaving the reason in
 * `error`. WindowFilesFor then maps the accepted choice to paths, preparing a named folder on the
 * way and reporting a refusal in `problem`. It does not look at `error` itself, so the caller has
 * to test that first.
 */
#include "app/window_arguments.h"

#include <cstdio>
#include <map>
#include <optional>

#include "settings/command_option.h"
#include "settings/filter_words_file.h"
#include "settings/profile_folder.h"

namespace bexol {

WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments) {
  WindowArguments parsed;
  // The pointers into `parsed` let one lookup serve all three options; a repeated option
  // overwrites its earlier value.
  const std::map<std::string, std::string*> valued = {
      {"--config-dir", &parsed.configDir}, {"--profile", &parsed.profile}, {"--site-file", &parsed.siteFile}};
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    const std::optional<std::string> inlineValue = TakeInlineValue(name);
    // With a value attached, as in --help=x, the switch does not match here and ends below as an
    // unknown argument.
    if ((name == "--help" || name == "-h") && !inlineValue) {
      parsed.help = true;
      continue;
    }
    if (name == "--version" && !inlineValue) {
      parsed.version = true;
      continue;
    }
    const auto option = valued.find(name);
    if (option == valued.end()) {
      parsed.error = "unknown argument: " + arguments[i];
      return parsed;
    }
    // An inline value needs no further argument; otherwise the next one is consumed, even when it
    // starts with a dash.
    if (!inlineValue && i + 1 >= arguments.size()) {
      parsed.error = name + " needs a value";
      return parsed;
    }
    *option->second = inlineValue ? *inlineValue : arguments[++i];
    // Catches `--profile=` and an empty quoted argument. WindowFilesFor reads an empty field as an
    // option not given, so the mistake would otherwise pass unnoticed.
    if (option->second->empty()) {
      parsed.error = name + " needs a value";
      return parsed;
    }
  }
  if (!parsed.configDir.empty() && !parsed.profile.empty()) parsed.error = "give --config-dir or --profile, not both";
  // Runs even after the clash above, and its message then replaces that one.
  if (!parsed.profile.empty() && !IsValidProfileName(parsed.profile)) parsed.error = "not a profile name: " + parsed.profile;
  return parsed;
}

std::string WindowHelpText() {
  return "usage: bexol [--config-dir DIR | --profile NAME] [--site-file PATH]\n"
         "\n"
         "The window of bexol. Without options the settings live beside the program (a build or\n"
         "a copied folder) or, for an installed program, in the profile folder \"default\".\n"
         "\n"
         "  --profile NAME        the profile folder $XDG_CONFIG_HOME/bexol/NAME, shared with\n"
         "                        bexol-cli --profile NAME (its stored session included)\n"
         "  --config-dir DIR      use DIR as the settings folder (made when missing)\n"
         "  --site-file PATH      the shop's site file (default: found in the settings folder,\n"
         "                        beside the program, or the installed one)\n"
         "  --help                this text\n"
         "  --version             the version\n";
}

std::string WindowVersionText() { return std::string("bexol ") + BEXOL_VERSION + "\n"; }

WindowFiles WindowFilesFor(const WindowArguments& arguments, const std::string& executableDirectory) {
  if (arguments.configDir.empty() && arguments.profile.empty()) {
    WindowFiles files = ChooseWindowFiles(executableDirectory);
    if (!arguments.siteFile.empty()) files.siteFilePath = arguments.siteFile;
    return files;
  }
  WindowFiles files;
  files.inProfileFolder = true;
  std::string warning;
  if (!arguments.configDir.empty()) {
    files.settingsDirectory = arguments.configDir;
    if (!EnsureGivenFolder(files.settingsDirectory, &files.problem, &warning)) return files;
    // Not a refusal: the folder is the user's choice, the line says what it risks.
    if (!warning.empty()) std::fprintf(stderr, "bexol: warning: %s\n", warning.c_str());
  } else {
    files.settingsDirectory = ProfileFolderPath(arguments.profile);
    if (!EnsurePrivateFolder(files.settingsDirectory, &files.problem)) return files;
  }
  // The folder is usable from here on, and text left in `problem` would be read as a refusal.
  files.problem.clear();
  files.filterWordsPath = files.settingsDirectory + "/" + std::string(kFilterWordsFileName);
  files.siteFilePath = !arguments.siteFile.empty() ? arguments.siteFile : FindSiteFile(files.settingsDirectory, executableDirectory);
  return files;
}

}  // namespace bexol
