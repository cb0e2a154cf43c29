/*
 * Builds log names for errors from type names and, where present, an error category and code.
 * ofExceptionPointer rethrows to reach ofException, which adds the code of a std::system_error
 * through ofErrorCode and withDomain. Only the C++ library's category names are written out.
 */
#include "QuorixCore/SafeLoggable.h"

#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace QuorixSafeDescription {

QString typeName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle returns memory from malloc, so the unique_ptr frees it with std::free; on
    // failure status is nonzero and the mangled name is used instead.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}

bool isSystemDomain(const QString &domain)
{
    // The error categories of the C++ library: errno values, the system's own codes, streams and
    // futures. Any other category is the application's and stays unnamed.
    static const QStringList systemDomains{QStringLiteral("generic"), QStringLiteral("system"),
                                           QStringLiteral("iostream"), QStringLiteral("future")};
    return systemDomains.contains(domain);
}

QString withDomain(const QString &name, const QString &domain, qint64 code)
{
    // Example: name "std::system_error", domain "generic" and code 2 give "std::system_error
    // (generic 2)"; any other domain gives "std::system_error (code 2)".
    if (isSystemDomain(domain))
        return name + QStringLiteral(" (") + domain + QLatin1Char(' ') + QString::number(code) + QLatin1Char(')');
    return name + QStringLiteral(" (code ") + QString::number(code) + QLatin1Char(')');
}

QString ofErrorCode(const QString &name, const std::error_code &code)
{
    return withDomain(name, QString::fromUtf8(code.category().name()), code.value());
}

QString ofException(const std::exception &error)
{
    const QString name = typeName(typeid(error));
    // The cast also matches classes derived from std::system_error, which keep their own type
    // name.
    if (const auto *systemError = dynamic_cast<const std::system_error *>(&error))
        return ofErrorCode(name, systemError->code());
    return name;
}

QString ofExceptionPointer(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("std::exception_ptr");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return ofException(exception);
    } catch (...) {
        // Inside the catch-all handler this gives the thrown type, so a thrown int is described as
        // "int".
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? typeName(*type) : QStringLiteral("std::exception_ptr");
    }
}

} // namespace QuorixSafeDescription
