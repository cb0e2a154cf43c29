#pragma once

#include "QuorixUI/OurAppRow.h"

// The card of one of the maker's apps without buttons and without the "This app" badge, for
// host applications that list apps their own way.
class OtherAppRow : public OurAppRow
{
    Q_OBJECT
public:
    explicit OtherAppRow(const PromotedApp &app, QWidget *parent = nullptr, AppIconCache *cache = nullptr);
};
