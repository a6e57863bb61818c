#pragma once

#include <QString>
#include <optional>

namespace dorvika::platform {

// Protects the sign-in token at rest for the current user. The protected form is base64 text.
// None when it cannot be protected in a form that a later run can open: the token must then not be
// stored at all (never in the clear).
std::optional<QString> protectToken(const QString &token);

// The token inside a protected value, or none when the value is not one of ours
// (for example a token stored in the clear by an older file).
std::optional<QString> unprotectToken(const QString &value);

// Whether the value has the form protectToken gives, so that it is no token stored in the clear even
// when it cannot be opened any more.
bool looksProtected(const QString &value);

} // namespace dorvika::platform
