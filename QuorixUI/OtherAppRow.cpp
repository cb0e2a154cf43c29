/*
 * An app card with no actions, no badge and a callback that does nothing.
 */
#include "QuorixUI/OtherAppRow.h"

OtherAppRow::OtherAppRow(const PromotedApp &app, QWidget *parent, AppIconCache *cache)
    : OurAppRow(app, false, {}, [](const OurAppAction &) {}, parent, cache)
{
}
