#pragma once

#include "Pexora/detail/OpenPort.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// One open port: its number on a tinted badge, the service's name and, when the description
// has more to say, the rest of it.
class OpenPortRow : public QWidget
{
    Q_OBJECT

public:
    explicit OpenPortRow(const OpenPort &port, QWidget *parent = nullptr);

    // Orange for the streaming ports 554, 8554 and 10554; accent otherwise.
    static QColor portColor(int port);
    // The number without grouping: 37777, never 37,777.
    static QString portText(int port);
    // The description up to its first ". ", or "Unknown service".
    static QString title(const OpenPort &port);
    // What follows the first ". " of the description, if anything.
    static std::optional<QString> detail(const OpenPort &port);
    static QColor titleColor(const OpenPort &port);
    static QString accessibleLabel(const OpenPort &port);
};
