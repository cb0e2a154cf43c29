#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <variant>

// A type whose values can describe themselves for a log line without user data, server answers
// or personal details.
template <typename T>
concept SafeLoggable = requires(const T &value) {
    { value.safeDescription() } -> std::convertible_to<QString>;
};

namespace QuorixSafeDescription {

// The readable name of a type, namespaces included ("std::runtime_error").
QString typeName(const std::type_info &type);
// name + " (" + domain + " " + code + ")" for the platform's own domains, else name + " (code "
// + code + ")": a foreign domain is never written out.
QString withDomain(const QString &name, const QString &domain, qint64 code);
// Whether a domain is one of the platform's: the C++ library's error categories.
bool isSystemDomain(const QString &domain);
QString ofErrorCode(const QString &name, const std::error_code &code);
QString ofException(const std::exception &error);
QString ofExceptionPointer(const std::exception_ptr &error);

template <typename T> inline constexpr bool isVariant = false;
template <typename... T> inline constexpr bool isVariant<std::variant<T...>> = true;

} // namespace QuorixSafeDescription

// The privacy-safe log text of any error: its own safe description when it has one; otherwise its
// type name, with the domain and code of an error that carries them. An error's own message is
// never used.
template <typename E>
QString safeDescription(const E &error)
{
    using namespace QuorixSafeDescription;
    if constexpr (SafeLoggable<E>) {
        return error.safeDescription();
    } else if constexpr (isVariant<E>) {
        return std::visit([](const auto &alternative) { return safeDescription(alternative); }, error);
    } else if constexpr (std::is_same_v<E, std::error_code>) {
        return ofErrorCode(QStringLiteral("std::error_code"), error);
    } else if constexpr (std::is_same_v<E, std::exception_ptr>) {
        return ofExceptionPointer(error);
    } else if constexpr (std::is_base_of_v<std::exception, E>) {
        return ofException(error);
    } else if constexpr (std::is_enum_v<E>) {
        // An enumeration of error codes is its own domain.
        return withDomain(typeName(typeid(E)), typeName(typeid(E)),
                          static_cast<qint64>(static_cast<std::underlying_type_t<E>>(error)));
    } else {
        return typeName(typeid(E));
    }
}
