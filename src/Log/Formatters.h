#pragma once
// Lets log messages take Qt's text and address types as "{0}" arguments.
// fmt 9 no longer formats through operator<< on its own, so each type gets
// a formatter that writes the same text as its stream operator.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <fmt/format.h>
#include <ostream>

std::ostream& operator<<(std::ostream& os, const QString& text);
std::ostream& operator<<(std::ostream& os, const QHostAddress& address);

template <>
struct fmt::formatter<QString> : fmt::formatter<fmt::string_view> {
    template <typename FormatContext>
    auto format(const QString& text, FormatContext& ctx) const -> decltype(ctx.out())
    {
        const QByteArray utf8 = text.toUtf8();
        return fmt::formatter<fmt::string_view>::format(
            fmt::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), ctx);
    }
};

template <>
struct fmt::formatter<QByteArray> : fmt::formatter<fmt::string_view> {
    // Written as hexadecimal bytes: byte arrays in log lines are wire data.
    template <typename FormatContext>
    auto format(const QByteArray& bytes, FormatContext& ctx) const -> decltype(ctx.out())
    {
        const QByteArray hex = bytes.toHex(' ');
        return fmt::formatter<fmt::string_view>::format(
            fmt::string_view(hex.constData(), static_cast<size_t>(hex.size())), ctx);
    }
};

template <>
struct fmt::formatter<QHostAddress> : fmt::formatter<QString> {
    template <typename FormatContext>
    auto format(const QHostAddress& address, FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::formatter<QString>::format(address.toString(), ctx);
    }
};

template <>
struct fmt::formatter<QStringList> : fmt::formatter<QString> {
    template <typename FormatContext>
    auto format(const QStringList& list, FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::formatter<QString>::format(list.join(QStringLiteral(", ")), ctx);
    }
};
