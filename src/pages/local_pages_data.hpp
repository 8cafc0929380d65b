#pragma once

#include <string_view>

namespace velquor::pages {

// The pages as stored in the program: the bytes of dist/, written into it
// at build time. The index page still holds its @SITE@ and @APEX_HOST@
// placeholders.
std::string_view stored_index_page();
std::string_view stored_blank_page();
std::string_view stored_unreachable_page();

}  // namespace velquor::pages
