#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class PXFittedText;

// One labelled row of the identity card: the label on the left and its values on the right,
// or, when they do not fit side by side, the values under the label.
class KeyValueRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int verticalPadding = 12;
    static constexpr int minimumGap = 12;

    KeyValueRow(const QString &label, const QStringList &values, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QStringList values() const { return m_values; }
    // Whether label and values fit side by side in `width`.
    bool fitsSideBySide(int width) const;
    bool isSideBySide() const { return fitsSideBySide(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    QString m_label;
    QStringList m_values;
    PXFittedText *m_labelText = nullptr;
    QList<PXFittedText *> m_valueTexts;
};
