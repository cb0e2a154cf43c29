#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class PXLabel;
class QHBoxLayout;

// A list section's header row: the title in small tracked capitals, a count chip when there is
// something to count, and an optional trailing accessory (for example a status pill).
class PXSectionHeader : public QWidget
{
    Q_OBJECT
public:
    PXSectionHeader(const QString &title, std::optional<qint64> count = std::nullopt, QWidget *trailing = nullptr,
                    QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setCount(std::optional<qint64> count);
    std::optional<qint64> count() const { return m_count; }
    // Takes ownership; replaces (and deletes) any previous accessory. nullptr removes it.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }

    // The chip shows only a count that is present and above zero.
    static bool showsCountChip(std::optional<qint64> count);
    // The count in the user's locale, with its grouping separator.
    static QString countText(qint64 count);

    bool isCountChipVisible() const;

private:
    void updateAccessibility();

    QString m_title;
    std::optional<qint64> m_count;
    PXLabel *m_titleLabel = nullptr;
    QWidget *m_chip = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_trailing;
};
