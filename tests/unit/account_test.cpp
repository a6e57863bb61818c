/*
 * Checks how a membership is read from the panel's JSON and how the days left and the expiry
 * follow from its end date, without any network. Most tests pass a JSON text through fromPanel()
 * and compare single fields. They keep apart three outcomes: a usable value, a value that is
 * absent or of the wrong type, and a number out of range, which is reported as unknown. The last
 * test pins the fixed texts of AccountError.
 */
#include "core/account_api.h"
#include "model/account.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// A text that is not valid JSON becomes an empty object here and reads like {}, so a typing error
// in a case shows up as missing fields, not as a parse error.
Membership fromPanel(const char *json)
{
    return Membership::fromPanel(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(Membership, ReadsTheEndDateAndTellsAnEndOutOfRangeAsUnknown)
{
    // Built in UTC because the panel sends seconds since 1970. QDateTime compares points in time,
    // so the results match in whatever time zone the tests run.
    const QDateTime newYear2026(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime lastDay9999(QDate(9999, 12, 30), QTime(0, 0), QTimeZone::utc());
    struct Case
    {
        const char *json;
        std::optional<QDateTime> expiresAt;
        bool unknown = false;
    };
    // Fractions are cut off: 1767225600.9 is still New Year 2026, and 0.5 becomes 0, which means
    // no end date. A number sent as a text counts as absent, not as unknown. Negative numbers and
    // dates past the year 9999 are unknown.
    const std::vector<Case> cases{
        {R"({"expired_at": 1767225600})", newYear2026},
        {R"({"expired_at": 1767225600.9})", newYear2026},
        {R"({"expired_at": 253402128000})", lastDay9999},
        {R"({"expired_at": 0})", std::nullopt},
        {R"({"expired_at": 0.5})", std::nullopt},
        {R"({"expired_at": null})", std::nullopt},
        {R"({"expired_at": "1767225600"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"expired_at": -5})", std::nullopt, true},
        {R"({"expired_at": 1e15})", std::nullopt, true},
        {R"({"expired_at": 253402473600})", std::nullopt, true}, // 10000-01-03
        {R"({"expired_at": 1e300})", std::nullopt, true},
        {R"({"expired_at": -1e300})", std::nullopt, true},
    };
    for (const Case &c : cases) {
        const Membership membership = fromPanel(c.json);
        EXPECT_EQ(membership.expiryUnknown, c.unknown) << c.json;
        // An ASSERT, because both values are dereferenced below.
        ASSERT_EQ(bool(membership.expiresAt), bool(c.expiresAt)) << c.json;
        if (c.expiresAt) {
            EXPECT_EQ(*membership.expiresAt, *c.expiresAt) << c.json;
            // Needs its own check, since the comparison above also holds for a UTC time.
            EXPECT_EQ(membership.expiresAt->timeSpec(), Qt::LocalTime) << c.json;
        }
    }
}

// A number of bytes out of range (negative, beyond 64 bits, a sum that overflows) is unknown.
TEST(Membership, ReadsTrafficAsWholeNumbersAnythingElseAsZeroAndOutOfRangeAsUnknown)
{
    constexpr std::nullopt_t unknown = std::nullopt;
    struct Case
    {
        const char *json;
        std::optional<qint64> used;
        std::optional<qint64> total;
    };
    // Each figure is cut before adding: 1.9 and 2.9 give 1 + 2 = 3, not 4. For the same reason
    // -0.5 becomes 0 and is accepted, while -1.5 becomes -1 and is unknown. With 5 and -5 the sum
    // would be a harmless 0, yet one negative part makes it unknown. 9007199254740993 is 2^53 + 1,
    // which a double would round to 9007199254740992.
    const std::vector<Case> cases{
        {R"({"u": 1.9, "d": 2.9, "transfer_enable": 107374182400})", 3, 107374182400},
        {R"({"u": 10, "d": 5, "transfer_enable": "1000"})", 15, 0},
        {R"({"u": "7", "d": null, "transfer_enable": null})", 0, 0},
        {R"({"u": -0.5, "d": 0})", 0, 0},
        {R"({"u": 9007199254740993, "d": 0})", 9007199254740993, 0}, // above 2^53: every digit kept
        {R"({"u": -1.5, "d": 0, "transfer_enable": -1})", unknown, unknown},
        {R"({"u": 5, "d": -5})", unknown, 0},
        {R"({"u": 1e300, "d": 0, "transfer_enable": 1e300})", unknown, unknown},
        {R"({"u": 9223372036854775807, "d": 1})", unknown, 0},
        {R"({})", 0, 0},
    };
    for (const Case &c : cases) {
        const Membership membership = fromPanel(c.json);
        EXPECT_EQ(membership.usedBytes, c.used) << c.json;
        EXPECT_EQ(membership.totalBytes, c.total) << c.json;
    }
}

TEST(Membership, ReadsPlanAndSubscription)
{
    const Membership full = fromPanel(R"({"plan": {"name": "年付"}, "subscribe_url": "https://p.example/s?t=1"})");
    EXPECT_EQ(full.planName, u"年付"_s);
    EXPECT_EQ(full.subscribeUrl, u"https://p.example/s?t=1"_s);

    for (const char *json : {R"({"plan": "年付", "subscribe_url": 5})", R"({"plan": {"name": 3}})", R"({"plan": null})"}) {
        const Membership membership = fromPanel(json);
        EXPECT_EQ(membership.planName, u""_s) << json;
        EXPECT_EQ(membership.subscribeUrl, u""_s) << json;
    }
}

TEST(Membership, DaysLeftAndExpiry)
{
    const QDateTime end = QDateTime::fromSecsSinceEpoch(1767225600);
    Membership membership;
    membership.expiresAt = end;

    // Only full days count: 36 hours give 1, and the last millisecond gives 0. After the end the
    // result stays 0 and does not turn negative.
    EXPECT_EQ(membership.daysLeftAt(end.addSecs(-36 * 3600)), 1);
    EXPECT_EQ(membership.daysLeftAt(end.addSecs(-48 * 3600)), 2);
    EXPECT_EQ(membership.daysLeftAt(end.addMSecs(-1)), 0);
    EXPECT_EQ(membership.daysLeftAt(end), 0);
    EXPECT_EQ(membership.daysLeftAt(end.addSecs(1)), 0);

    EXPECT_FALSE(membership.expiredAt(end.addMSecs(-1)));
    // The end itself already counts as expired.
    EXPECT_TRUE(membership.expiredAt(end));
    EXPECT_TRUE(membership.expiredAt(end.addSecs(1)));

    // Without an end date there is no number of days, which differs from 0 days left, and the
    // membership does not expire.
    const Membership endless;
    EXPECT_EQ(endless.daysLeftAt(end), std::nullopt);
    EXPECT_FALSE(endless.expiredAt(end));
}

TEST(AccountError, FixedMessages)
{
    EXPECT_EQ(AccountError::unreachable().message(), u"连不上服务器，请检查网络后再试"_s);
    EXPECT_EQ(AccountError::serverTrouble().message(), u"服务器开小差了，请稍后再试"_s);
    EXPECT_EQ(AccountError::loginExpiredError().message(), u"登录已过期，请重新登录"_s);
    EXPECT_EQ(AccountError::tooFrequent().message(), u"操作太频繁，请稍后再试"_s);
    EXPECT_TRUE(AccountError::loginExpiredError().loginExpired());
    EXPECT_FALSE(AccountError::unreachable().loginExpired());
    EXPECT_FALSE(AccountError::serverTrouble().loginExpired());
    EXPECT_FALSE(AccountError::tooFrequent().loginExpired());
    EXPECT_FALSE(AccountError(u"邮箱已被注册"_s).loginExpired());
}
