#pragma once

#include <optional>
#include <string>

namespace velquor::url::detail {

// UTS #46 ToASCII of one label, with the options of the URL Standard:
// non-transitional processing, CheckBidi and CheckJoiners on, CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off. The label is UTF-8 and holds
// no full stop. nullopt when the label is not valid; otherwise ASCII, in
// whatever case the backend gives (the caller lower-cases it).
//
// Built from idna_libidn2.cpp or idna_win32.cpp, chosen by CMake.
std::optional<std::string> label_to_ascii(const std::string& label);

}  // namespace velquor::url::detail
