#pragma once
// Texts between the core, whose strings are 8-bit Latin-1 bytes, and Qt.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

inline QString FromLatin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A character beyond Latin-1 becomes '?'.
inline std::string ToLatin1(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
