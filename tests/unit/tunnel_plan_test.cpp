/*
 * Checks how a choice, a line book and a latency table become a plan: the lines to connect
 * through, the lines for AI traffic and three switches. The tests share one constant book and
 * latency table from the fixture and pass changed copies or empty ones where a case needs them. A
 * choice that matches nothing falls back to the whole book, while an empty book gives no plan at
 * all.
 */
#include "core/tunnel_plan.h"

#include "qt_printers.h"

#include "test_lines.h"

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;

namespace {

class PlanFor : public testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so the lines must stay above the
    // book and the table that are built from them.
    const Line tokyo1 = lineNamed(u"Tokyo 1"_s), tokyo2 = lineNamed(u"Tokyo 2"_s), osaka = lineNamed(u"Osaka"_s),
               hongKong = lineNamed(u"Hong Kong"_s), seoul = lineNamed(u"Seoul"_s), unknown = lineNamed(u"Nowhere"_s);
    const LineBook book = LineBook::empty().copyWith({.lines = QList<Line>{hongKong, tokyo1, seoul, tokyo2, osaka, unknown},
                                                      .chinaDirect = false,
                                                      .threatBlock = true,
                                                      .adBlock = true});
    // Osaka failed, Tokyo 2 was never measured.
    const LatencyTable latency{{hongKong.link, 20}, {tokyo1.link, 90}, {seoul.link, 50},
                               {osaka.link, std::nullopt}, {unknown.link, 10}};
};

} // namespace

TEST_F(PlanFor, RanksTheCandidatesOrFallsBackToAllLines)
{
    // Measured lines come first by rising latency, 10, 20, 50 and 90, then Tokyo 2, which has no
    // entry, and last Osaka, whose entry holds no value.
    const QStringList everyLine{u"Nowhere"_s, u"Hong Kong"_s, u"Seoul"_s, u"Tokyo 1"_s, u"Tokyo 2"_s, u"Osaka"_s};
    const QStringList japanFirst{u"Tokyo 1"_s, u"Tokyo 2"_s};
    const struct
    {
        Choice choice;
        QStringList lines;
        QStringList ai;
    } cases[] = {
        {CountryChoice{u"JP"_s}, {u"Tokyo 1"_s, u"Tokyo 2"_s, u"Osaka"_s}, japanFirst},
        {CityChoice{u"jp-tokyo"_s}, {u"Tokyo 1"_s, u"Tokyo 2"_s}, japanFirst},
        // The chosen line first, then the first default exit that is another line.
        {LineChoice{tokyo2.link}, {u"Tokyo 2"_s}, {u"Tokyo 2"_s, u"Tokyo 1"_s}},
        {AutoChoice{}, everyLine, japanFirst},
        // Choices without lines connect through the whole book, with the default AI exit.
        {CountryChoice{u"US"_s}, everyLine, japanFirst},
        {LineChoice{u"vless://gone@h:1"_s}, everyLine, japanFirst},
    };
    for (const auto &c : cases) {
        const auto plan = planFor(c.choice, book, latency);
        EXPECT_TRUE(plan) << encodeChoice(c.choice).toStdString();
        // Skips the reads of a plan that is not there and still lets the remaining cases run.
        if (!plan)
            continue;
        EXPECT_EQ(names(plan->lines), c.lines) << encodeChoice(c.choice).toStdString();
        EXPECT_EQ(names(plan->aiLines), c.ai) << encodeChoice(c.choice).toStdString();
    }
}

TEST_F(PlanFor, CopiesTheSwitchesAndUsesTheChoicesAiExit)
{
    const auto plan = planFor(CityChoice{u"kr-seoul"_s}, book, latency);
    ASSERT_TRUE(plan);
    // Seoul leads the AI lines although it lies outside the default exits, and Tokyo 1 follows as
    // the first default.
    EXPECT_EQ(*plan, (TunnelPlan{{seoul}, {seoul, tokyo1}, false, true, true}));

    const auto other = planFor(AutoChoice{}, book.copyWith({.chinaDirect = true, .threatBlock = false, .adBlock = false}),
                               {});
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->chinaDirect);
    EXPECT_FALSE(other->threatBlock);
    EXPECT_FALSE(other->adBlock);
    EXPECT_EQ(names(other->lines), names(book.lines)); // nothing measured: book order
}

TEST_F(PlanFor, NoPlanForAnEmptyBook)
{
    // The fallback to all lines has nothing to offer here, with or without measurements.
    EXPECT_FALSE(planFor(AutoChoice{}, LineBook::empty(), latency));
    EXPECT_FALSE(planFor(CountryChoice{u"JP"_s}, LineBook::empty(), {}));
}
