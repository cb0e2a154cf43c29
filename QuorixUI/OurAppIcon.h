#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

// The 60-point icon tile of a promoted app: the icon filling a rounded square, or, while there is
// none, a neutral tile with the first character of the name (none on a placeholder).
class OurAppIcon : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal side = 60;
    static constexpr qreal cornerRadius = 13.422;
    static constexpr qreal letterSize = 25.2;
    static constexpr qreal borderOpacity = 0.1;
    static constexpr qreal shadowOpacity = 0.14;
    static constexpr qreal shadowRadius = side / 14;
    static constexpr qreal shadowOffset = 1.875;

    explicit OurAppIcon(const QString &name, QWidget *parent = nullptr);

    void setImage(const std::optional<QImage> &image);
    bool hasImage() const { return m_image.has_value(); }
    // The image's opacity over the monogram tile, 0 to 1, while it fades in.
    void setImageOpacity(qreal opacity);
    qreal imageOpacity() const { return m_imageOpacity; }
    // A placeholder tile shows no letter.
    void setRedacted(bool redacted);
    // The first whole character of `name` (several code points when they form one character).
    static QString monogram(const QString &name);
    // What the tile shows in place of an icon ("" when redacted or nameless).
    QString shownLetter() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF tileRect() const;

    QString m_name;
    std::optional<QImage> m_image;
    bool m_redacted = false;
    qreal m_imageOpacity = 1;
};
