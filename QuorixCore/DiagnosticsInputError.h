/*
 * A value type holding one of three upload-refusal cases. It converts from Case, compares and
 * hashes by that case, and takes both of its texts from a table kept in case order.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

// A support upload refused before anything was sent.
class DiagnosticsInputError
{
public:
    enum class Case { emptyArchive, archiveTooLarge, descriptionTooLong };

    // Not explicit, so a bare Case converts to an error, and the three factories rely on this to
    // return Case values.
    constexpr DiagnosticsInputError(Case value) : m_case(value) {}
    static constexpr DiagnosticsInputError emptyArchive() { return Case::emptyArchive; }
    static constexpr DiagnosticsInputError archiveTooLarge() { return Case::archiveTooLarge; }
    static constexpr DiagnosticsInputError descriptionTooLong() { return Case::descriptionTooLong; }

    constexpr Case value() const { return m_case; }
    QString errorDescription() const;
    QString safeDescription() const;

    bool operator==(const DiagnosticsInputError &) const = default;

private:
    Case m_case;
};

size_t qHash(DiagnosticsInputError error, size_t seed = 0) noexcept;
