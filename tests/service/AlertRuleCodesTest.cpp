// The shipped Prometheus alerting rules name the alarm codes behind a low
// battery, an overload and a battery to replace; they must be the codes the
// NUT server turns into LB, OVER and RB, or the two would tell a site
// different things about the same unit.
#include "service/NutVariables.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

TEST(AlertRuleCodes, TheRulesNameTheAlarmCodesOfTheNutFlags)
{
    QFile file(QStringLiteral(ORVAN_SOURCE_DIR "/packaging/prometheus/orvan-alerts.yml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString rules = QString::fromUtf8(file.readAll());

    const struct {
        const char *Alert;
        std::initializer_list<qint32> Codes;
    } cases[] = {
        {"OrvanBatteryLow", NutVariables::kLowBatteryAlarms},
        {"OrvanUnitOverload", NutVariables::kOverloadAlarms},
        {"OrvanBatteryNeedsReplacement", NutVariables::kReplaceBatteryAlarms},
    };
    static const QRegularExpression codes(QStringLiteral("code=~\"([0-9|]+)\""));
    for (const auto &c : cases) {
        const qsizetype start = rules.indexOf(QStringLiteral("- alert: ") + QLatin1String(c.Alert) + QLatin1Char('\n'));
        ASSERT_GE(start, 0) << c.Alert;
        const qsizetype end = rules.indexOf(QStringLiteral("- alert: "), start + 1);
        const QRegularExpressionMatch match = codes.match(rules.mid(start, end < 0 ? -1 : end - start));
        ASSERT_TRUE(match.hasMatch()) << c.Alert;
        std::set<qint32> inRules;
        for (const QString &code : match.captured(1).split(QLatin1Char('|')))
            inRules.insert(code.toInt());
        EXPECT_EQ(inRules, std::set<qint32>(c.Codes.begin(), c.Codes.end())) << c.Alert;
    }
}
