#pragma once

#include <string_view>

// Built-in URNs name native node factories and node libraries:
// kBuiltinUrnPrefix [ "/" library ] [ "#" name ]. The build reads kBuiltinUrnPrefix
// from this file to fill in the built-in prototype text, so that text, the URNs the
// engine forms and the prefix test all use this one spelling.
inline constexpr const char* kBuiltinUrnDomain = "halvorn.org";
inline constexpr const char* kBuiltinUrnPrefix = "urn:vrml:halvorn.org:tessaline";

// The prefix must spell out the domain above; a change to one without the other
// fails the build here rather than at URN resolution.
constexpr bool builtinUrnPrefixMatchesDomain()
{
    constexpr std::string_view head = "urn:vrml:";
    constexpr std::string_view tail = ":tessaline";
    constexpr std::string_view prefix = kBuiltinUrnPrefix;
    constexpr std::string_view domain = kBuiltinUrnDomain;
    return prefix.size() == head.size() + domain.size() + tail.size() &&
           prefix.substr(0, head.size()) == head &&
           prefix.substr(head.size(), domain.size()) == domain &&
           prefix.substr(head.size() + domain.size()) == tail;
}
static_assert(builtinUrnPrefixMatchesDomain(), "kBuiltinUrnPrefix must be urn:vrml:<kBuiltinUrnDomain>:tessaline");
