// The toolbar's buttons: the table that drawing and click dispatch share.
#include "app.h"

// Left edges in render pixels; every button is 34 wide and spans y 9 to 49.
constexpr toolbar_item toolbar_items[TOOLBAR_ITEM_COUNT] = {
    {TOOLBAR_OPEN, 68},          {TOOLBAR_CLEAR, 108},       {TOOLBAR_EXPORT, 158},
    {TOOLBAR_PRINT, 198},        {TOOLBAR_LAYOUT, 248},      {TOOLBAR_PAGE_NUMBERS, 288},
    {TOOLBAR_AUTO_SPLIT, 338},   {TOOLBAR_LESS_MARGIN, 388}, {TOOLBAR_MORE_MARGIN, 428},
    {TOOLBAR_ZOOM_IN, 478},      {TOOLBAR_ZOOM_OUT, 518},    {TOOLBAR_ABOUT, 568},
    {TOOLBAR_LANGUAGE, 618},
};
