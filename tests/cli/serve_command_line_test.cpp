// The serve command's options: its own, and the profile options it refuses.
#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace bexol::cli {
namespace {

TEST(ServeCommandLine, TakesItsOwnOptionsAndRefusesAProfile) {
  // The certificate is given as --cert=value and the key as --key value, so both spellings of an
  // option with a value are covered.
  const ParsedArguments parsed =
      ParseArguments({"serve", "--listen", "0.0.0.0:9000", "--cert=c.pem", "--key", "k.pem", "--plain-http",
                      "--host-name", "a.example", "--host-name", "b.example"});
  // Stops here when parsing failed, since the lines below dereference the options.
  ASSERT_TRUE(parsed.options) << parsed.text;
  EXPECT_EQ(parsed.options->command, Command::Serve);
  EXPECT_EQ(parsed.options->listen, "0.0.0.0:9000");
  EXPECT_EQ(parsed.options->certFile, "c.pem");
  EXPECT_EQ(parsed.options->keyFile, "k.pem");
  EXPECT_TRUE(parsed.options->plainHttp);
  // A repeated --host-name adds to the list in the order given; the second does not replace the
  // first.
  EXPECT_EQ(parsed.options->hostNames, (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_TRUE(ParseArguments({"serve", "--set-password"}).options->setPassword);
  // Profile options on serve, a value given to a plain switch, serve's own options on other
  // commands, and a password as an argument.
  const std::vector<std::vector<std::string>> refused = {
      {"serve", "--profile", "second"}, {"serve", "--config-dir", "/tmp/x"}, {"serve", "--plain-http=yes"},
      {"loop", "--listen", "127.0.0.1:8731"}, {"login", "--set-password"}, {"serve", "--password", "x"}};
  for (const auto& arguments : refused) {
    SCOPED_TRACE(arguments[1]);
    const ParsedArguments r = ParseArguments(arguments);
    EXPECT_FALSE(r.options);
    // 64 is EX_USAGE of sysexits.h, the status for a wrong command line.
    EXPECT_EQ(r.exitCode, 64);
  }
  EXPECT_NE(GeneralHelp().find("serve"), std::string::npos);
  EXPECT_NE(CommandHelp(Command::Serve).find("--set-password"), std::string::npos);
  // The help must agree with the refusal of --profile above.
  EXPECT_EQ(CommandHelp(Command::Serve).find("--profile"), std::string::npos);
}

}  // namespace
}  // namespace bexol::cli
