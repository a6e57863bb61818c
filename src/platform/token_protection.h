#pragma once

#include <QString>
#include <optional>

namespace dorvika::platform {

// Protects the sign-in token at rest for the current user. The protected form is base64 text.
// Never fails: if protection is unavailable the result still never holds the token in the clear
// (it then simply will not unprotect in a later run).
QString protectToken(const QString &token);

// The token inside a protected value, or none when the value is not one of ours
// (for example a token stored in the clear by an older file).
std::optional<QString> unprotectToken(const QString &value);

} // namespace dorvika::platform
