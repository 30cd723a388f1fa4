#pragma once
// A front end without a login area of its own (the console, the web daemon) keeps the login
// in the stored session file: restoring it into a run, storing it again when the shop changed
// it, and storing it after a login submitted from the desk's boxes. Every such front end
// goes through these, so they agree on what counts as logged in.
#include <string>

#include "account/session_file.h"
#include "settings/protected_secret.h"

namespace bexol {

class Context;
class Desk;

// A valid stored session goes into the context's cookies and the desk's login buttons as a
// logged-in window has them; otherwise nothing changes. Returns what was found.
StoredSession UseStoredSession(Context& context, Desk& desk, const std::string& path, const SecretKeyFiles& keys);

// Stores the context's cookies again when they differ from `loadedCookies` (never after a
// stop, never an empty text). False only when a write was due and failed.
bool StoreSessionIfChanged(Context& context, const std::string& path, const SecretKeyFiles& keys,
                           const std::string& loadedCookies);

enum class StoredLoginEnd { Stored, Refused, Stopped, NotStored };

// Submits the login form from the desk's boxes (account, password, captcha) and, when the shop
// accepts it, stores the session. Refused: the shop's message is in the log.
StoredLoginEnd SubmitLoginAndStore(Context& context, Desk& desk, const std::string& path, const SecretKeyFiles& keys);

}  // namespace bexol
