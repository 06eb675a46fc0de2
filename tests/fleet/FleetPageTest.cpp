// The fleet page's reading of status files: strict JSON, and a station's
// health from its report times, whatever the report says.
#include "fleet/FleetPage.h"
#include "fleet/Json.h"

#include <gtest/gtest.h>

using namespace fleet;

TEST(FleetJson, AcceptsJsonAndNothingElse)
{
    // The refused texts each break one rule, among them a trailing comma, a missing colon, a
    // second value, a leading zero, half of a surrogate pair, a raw tab inside a string and bytes
    // that are not UTF-8.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {R"({"a": [1, -2.5e3, true, false, null, "x\u00e9\ud83d\ude00\n"]})", true},
        {"  {}  ", true},
        {"[]", true},
        {R"({"host": "阅览室"})", true},
        {"", false},
        {"{", false},
        {R"({"a": 1,})", false},
        {R"({"a" 1})", false},
        {"[1 2]", false},
        {"{} {}", false},
        {"01", false},
        {R"("\ud800")", false},
        {"\"tab\there\"", false},
        {"\"\xff\xfe\"", false},
        {"nul", false},
        {std::string(100, '['), false},  // nested too deeply
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue value;
        std::string error;
        EXPECT_EQ(ParseJson(c.text, value, error), c.ok) << error;
        // The error text is set exactly when parsing fails, so callers may rely on either sign.
        EXPECT_EQ(error.empty(), c.ok);
    }
    JsonValue v;
    std::string error;
    ASSERT_TRUE(ParseJson(R"({"s": "a\"b\u00e9\ud83d\ude00", "n": 42})", v, error));
    EXPECT_EQ(v.String("s"), "a\"b\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(v.Integer("n"), 42);
    EXPECT_EQ(v.Integer("s", -1), -1) << "a string is no number";
}

TEST(FleetPage, HealthComesFromTheReportTimes)
{
    const std::time_t now = ParseTime("2026-03-02T12:00:00Z");
    // Zero would mean that the reference time itself was not understood, making the table below
    // meaningless.
    ASSERT_NE(now, 0);
    // In seconds. Three periods are 45 minutes, so at 12:00:00 a report from 11:15:00 still counts
    // and one from 11:14:59 does not.
    const long long period = 15 * 60;
    // The newer of the two times decides. A failure at 11:55 after an old success means Failing, a
    // success a minute later means Ok, and a failure as old as 09:10 is only NotReporting. Valid
    // JSON that is not an object is as unreadable as broken JSON.
    const struct {
        const char* text;
        Health health;
    } cases[] = {
        {R"({"last_success": "2026-03-02T11:50:00Z"})", Health::Ok},
        {R"({"last_success": "2026-03-02T11:15:00Z"})", Health::Ok},  // exactly three periods
        {R"({"last_success": "2026-03-02T11:14:59Z"})", Health::NotReporting},
        {R"({"last_success": "2026-03-01T11:50:00Z", "last_failure": "2026-03-02T11:55:00Z"})", Health::Failing},
        {R"({"last_success": "2026-03-02T11:56:00Z", "last_failure": "2026-03-02T11:55:00Z"})", Health::Ok},
        {R"({"last_success": "2026-03-02T09:00:00Z", "last_failure": "2026-03-02T09:10:00Z"})", Health::NotReporting},
        {R"({"host": "new"})", Health::NotReporting},  // never reported a sync
        {R"({"last_success": "yesterday"})", Health::NotReporting},
        {R"([1, 2])", Health::Unreadable},
        {R"({"last_success": )", Health::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadStation("k.json", c.text, now, period).health, c.health);
    }
    EXPECT_EQ(ReadStation("k.json", "{}", now, period).host, "k") << "named after its file";
    // Each special character is replaced once; the ampersands of the new entities are not escaped
    // again.
    EXPECT_EQ(Escape(R"(<a href="x">&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
}
