/*
 * Builds request settings that carry only the site's CA file.
 */
#include "context/site_web_settings.h"

#include "context/context.h"

namespace bexol {

WebSettings SiteWebSettings(const Context& context) { return WebSettings{context.Sites().caFile}; }

}  // namespace bexol
