// A trigger's timing and events read from its definition.
#include "connection/objlisttrigger.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// Lets the cases stay plain C strings, which can be streamed into a failure message as they are.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(ObjectListTrigger, TriggerTimingAndEvents)
{
    // INSTEAD OF is reported as INSTEAD, and a column list after UPDATE OF adds nothing to the
    // events. "UPDATE BEFORE" is no valid statement: it shows that the two words are found in
    // either order and without the rest of the definition.
    const struct {
        const char *definition;
        const char *timing;
        const char *events;
    } cases[] = {
        {"CREATE TRIGGER t BEFORE INSERT OR UPDATE ON x FOR EACH ROW EXECUTE FUNCTION f()", "BEFORE", "INSERT, UPDATE"},
        {"CREATE TRIGGER t AFTER DELETE OR TRUNCATE ON x FOR EACH STATEMENT EXECUTE FUNCTION f()", "AFTER",
         "DELETE, TRUNCATE"},
        {"CREATE TRIGGER t INSTEAD OF INSERT ON v FOR EACH ROW EXECUTE FUNCTION f()", "INSTEAD", "INSERT"},
        {"CREATE CONSTRAINT TRIGGER c AFTER UPDATE OF a, b ON x FROM y EXECUTE FUNCTION f()", "AFTER", "UPDATE"},
        // Names holding the words do not count.
        {"CREATE TRIGGER before_insert AFTER UPDATE ON delete_log FOR EACH ROW EXECUTE FUNCTION truncate_it()",
         "AFTER", "UPDATE"},
        {"CREATE TRIGGER \"my before trigger\" AFTER INSERT ON x FOR EACH ROW EXECUTE FUNCTION f()", "AFTER",
         "INSERT"},
        {"UPDATE BEFORE", "BEFORE", "UPDATE"},
        {"", "", ""},
    };
    // The definition is printed on failure because the cases have no names. For the empty one a
    // null result passes too, as QString compares null and empty strings as equal.
    for (const auto &c : cases) {
        EXPECT_EQ(TriggerTiming(q(c.definition)), q(c.timing)) << c.definition;
        EXPECT_EQ(TriggerEvents(q(c.definition)), q(c.events)) << c.definition;
    }
}

} // namespace
