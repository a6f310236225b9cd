// Report definition values at the sheet's end, as a damaged or hand-edited definition
// file may hold them: each alone is on the sheet, the records they place are not, and
// their rows are counted beyond the int range before the sheet refuses them.
#pragma once

#include "output/ktxls.h"
#include "platform/xlsxwriter.h"

struct SheetEndCase {
    const char *what;
    int bodyTop, bodyCount, row;

    // A definition whose one body item Item stands at this case's place.
    TReportDefinition definition(int Type, int Item) const
    {
        TReportDefinition def;
        def.Type = Type;
        def.BodyTop = bodyTop;
        def.BodyCount = bodyCount;
        def.Body1 = {{Item, row, 1}};
        return def;
    }
};

inline constexpr SheetEndCase kSheetEndCases[] = {
    {"body at the last row", XlsxMaxRows, 1, 1},
    {"records as high as the sheet", 1, 1, XlsxMaxRows},
    {"blocks as high as the sheet", 1, XlsxMaxRows, XlsxMaxRows},
};
