#pragma once
// What the request routines need from the installation's site file.
#include "web/web_settings.h"

namespace bexol {

class Context;

// The site file's extra CA certificate (`ca_file`) as the request routines take it.
WebSettings SiteWebSettings(const Context& context);

}  // namespace bexol
