#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// The one-line placeholder of a detail card: a spinner while loading, else an optional symbol,
// then a short text ("No open ports found", "Resolving services…").
class StateRow : public QWidget
{
    Q_OBJECT

public:
    StateRow(const QString &text, const std::optional<QString> &symbol, bool isLoading, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The symbol shown: none while loading, whatever was given.
    std::optional<QString> shownSymbol() const;
    bool isLoading() const { return m_isLoading; }

private:
    QString m_text;
    std::optional<QString> m_symbol;
    bool m_isLoading;
};
