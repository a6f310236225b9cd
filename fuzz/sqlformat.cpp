// The SQL formatter: any text under any settings comes back without a crash or a hang,
// and never needs the refusal: the layout alone must never change a token.
#include "fuzzcheck.h"

#include "core/ktoptions.h"
#include "sqlwork/sqlformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the settings, the second the decoding.
    const uint8_t bits = data[0];
    TFormatOption option;
    option.Indent = bits & 3 ? 4 : 2;
    option.ItemReturn = bits >> 1 & 1;
    option.ReservePos = bits >> 2 & 1;
    option.CommaPos = bits >> 3 & 1;
    option.AndPos = bits >> 4 & 1;
    option.ReserveTrans = (bits >> 5 & 3) % 3;
    option.ItemTrans = (bits >> 6 & 3) % 3;
    const QString text = data[1] & 1 ? fuzz::Utf16Text(data + 2, size - 2) : fuzz::Text(data + 2, size - 2);
    bool refused = false;
    try {
        FormatSQL(text, option);
    } catch (const ESQLFormatError &) {
        refused = true;
    }
    FUZZ_CHECK(!refused);
    return 0;
}
