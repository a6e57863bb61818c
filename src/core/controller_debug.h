#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace dorvika {

// A debug line of the controller: compiled in only in debug builds. Never give it a token, key or
// password.
inline void debugLine(const QString &text)
{
#ifndef QT_NO_DEBUG
    qCDebug(lcController).noquote() << text;
#else
    Q_UNUSED(text);
#endif
}

inline QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace dorvika
