#pragma once

#include "Pexora/ui/PXTextStyle.h"

#include <QColor>
#include <QWidget>

#include <optional>

class PXCardBackground;
class PXLabel;
class PXSectionHeader;
class QVBoxLayout;

// One titled group of the framework's account pane: a section header over a card that holds the
// rows one under the other. Texts added as rows are plain text and wrap.
class FormSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal cardRadius = 16;
    static constexpr int cardPadding = 16;
    static constexpr int rowSpacing = 10;
    static constexpr int headerSpacing = 10;

    explicit FormSection(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    PXSectionHeader *header() const { return m_header; }
    PXCardBackground *card() const { return m_card; }
    QVBoxLayout *rows() const { return m_rows; }

    // A wrapping plain-text row appended to the card.
    PXLabel *addTextRow(const QString &text, PXTextStyle style = PXTextStyle::subheadline,
                        const QColor &color = QColor(Qt::white));

private:
    PXSectionHeader *m_header = nullptr;
    PXCardBackground *m_card = nullptr;
    QVBoxLayout *m_rows = nullptr;
};
