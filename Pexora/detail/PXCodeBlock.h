#pragma once

#include <QString>
#include <QWidget>

class PXFittedText;
class QAbstractButton;

// The start of a page body as text: monospaced, clamped to eight lines until expanded, with a
// "Show More" button when the text is long and a "Truncated" note when the body was cut.
class PXCodeBlock : public QWidget
{
    Q_OBJECT

public:
    static constexpr int collapsedLines = 8;
    static constexpr int longCharacters = 480;

    PXCodeBlock(const QString &text, bool wasTruncated, QWidget *parent = nullptr);

    // More than 480 characters, or more than eight lines counting empty ones.
    static bool isLong(const QString &text);

    QString text() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The Show More / Show Less button; null when the text is short.
    QAbstractButton *toggle() const { return m_toggle; }
    bool showsTruncatedNote() const { return m_wasTruncated; }

private:
    PXFittedText *m_text = nullptr;
    QAbstractButton *m_toggle = nullptr;
    bool m_wasTruncated = false;
    bool m_expanded = false;
};
