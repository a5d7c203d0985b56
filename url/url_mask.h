// Hiding the passwords of URLs wherever a URL is shown (logs, listings, messages).
#pragma once

#include <string>
#include <string_view>

namespace tellweir {

// What a shown password becomes.
inline constexpr std::string_view kMaskedSecret = "****";

// `url` with its password replaced by "****" ("ftp://user:****@host/"), read the way ParseUrl
// reads it: the authority runs from after "://" (or the start, for a text without a scheme) to
// the first path separator, and the password from its first ':' to its last '@'. Every other
// character, a text with no password and a local path (IsLocalPath) stay as they are.
std::string MaskUrlPassword(std::string_view url);

// `text` with the password of every "scheme://" URL inside it hidden the same way; such a URL's
// authority also ends at white space or a quote. Text without "://" stays as it is.
std::string MaskUrlPasswordsInText(std::string_view text);

}  // namespace tellweir
