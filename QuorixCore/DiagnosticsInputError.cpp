/*
 * Supplies each input error's user text and its fixed safe text from one table indexed by the
 * case's enum value, and hashes an error by that value.
 */
#include "QuorixCore/DiagnosticsInputError.h"

#include <array>

namespace {

// user is the sentence shown to the person; safe is the fixed identifier that safeDescription()
// returns.
struct Texts
{
    const char *user;
    const char *safe;
};

// In the order of the cases.
constexpr std::array<Texts, 3> texts{{
    {"The log archive is empty or could not be read. Try again.", "DiagnosticsInputError.emptyArchive"},
    {"The log archive is too large to send. Choose a shorter timeframe and try again.",
     "DiagnosticsInputError.archiveTooLarge"},
    {"The description is too long. Shorten it and try again.", "DiagnosticsInputError.descriptionTooLong"},
}};

} // namespace

QString DiagnosticsInputError::errorDescription() const
{
    // at() checks the index, so a Case outside the three rows throws std::out_of_range rather than
    // reading past the table; a new case needs a row at the matching position.
    return QString::fromLatin1(texts.at(static_cast<size_t>(m_case)).user);
}

QString DiagnosticsInputError::safeDescription() const
{
    return QString::fromLatin1(texts.at(static_cast<size_t>(m_case)).safe);
}

size_t qHash(DiagnosticsInputError error, size_t seed) noexcept
{
    return qHash(static_cast<int>(error.value()), seed);
}
