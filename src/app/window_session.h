#pragma once
// The window's stored session: the same encrypted file "session" in the settings folder that
// bexol-cli keeps (account/session_file.h), so either front end sees the other's login.
#include <string>

namespace bexol {

class Context;
class Desk;

std::string WindowSessionPath(const Context& context);
// After a login in the window: stores the session; a failure is one log line.
void StoreWindowSession(Context& context, Desk& desk);
// Stores the session again when the user is logged in and its cookies differ from the file's
// (the shop renews them as it answers); at close.
void StoreWindowSessionIfChanged(Context& context, Desk& desk);
// A lost login: the stored session is no good to any front end any more.
void ForgetWindowSession(Context& context);
// The stored session, when there is a readable one, becomes the window's: its cookies, and
// the login area as after a login (login button disabled, 一条龙 enabled) with one log line.
// A session the shop no longer accepts is found out by the first request that needs it, as
// any lost login is. False when none was restored.
bool RestoreWindowSession(Context& context, Desk& desk);
// Whether a readable session is stored (the start then loads no login page).
bool HasStoredWindowSession(const Context& context);

}  // namespace bexol
