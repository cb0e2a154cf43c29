#pragma once

#include <QtGlobal>

// The progress state of one source of results during a scan. The scanner keeps one per item
// type; the status of `device` stands for the scan as a whole.
class PXScanStatus
{
public:
    enum class Case { scanning, found, idle, error };

    static constexpr PXScanStatus scanning(qint64 done, qint64 total) { return {Case::scanning, done, total}; }
    static constexpr PXScanStatus found(qint64 count) { return {Case::found, count, 0}; }
    static constexpr PXScanStatus idle() { return {Case::idle, 0, 0}; }
    static constexpr PXScanStatus error() { return {Case::error, 0, 0}; }

    constexpr PXScanStatus() = default;

    constexpr Case kind() const { return m_case; }
    // scanning: done; found: count.
    constexpr qint64 first() const { return m_first; }
    // scanning: total.
    constexpr qint64 second() const { return m_second; }

    // A source at work: scanning or found.
    constexpr bool isActive() const { return m_case == Case::scanning || m_case == Case::found; }

    // Same case and equal payloads; unused payload slots are always zero.
    friend constexpr bool operator==(const PXScanStatus &, const PXScanStatus &) = default;

private:
    constexpr PXScanStatus(Case c, qint64 first, qint64 second) : m_case(c), m_first(first), m_second(second) {}

    Case m_case = Case::idle;
    qint64 m_first = 0;
    qint64 m_second = 0;
};
