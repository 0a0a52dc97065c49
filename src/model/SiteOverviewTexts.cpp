/*
 * Gives the texts of the site overview page and of the event log's problems-only box, and builds
 * the header line above the real-time view and graphs. UnitHeaderOf fills that header from the
 * selected unit's record. Its state text and tone come from the same condition rules as the
 * overview, and its last-reply text joins the time of the latest answer with the age from
 * SinceText.
 */
#include "model/SiteOverviewTexts.h"

#include "model/TUpsInfo.h"
#include "model/TextLanguage.h"

#include <QDateTime>

std::vector<TCaptionRow> SiteOverviewCaptions(quint8 language)
{
    const bool zh = IsChineseLanguage(language);
    constexpr auto C = TCaptionRole::Caption;
    constexpr auto H = TCaptionRole::Hint;
    return {
        {"tabSiteOverview", C, LanguageText(zh, "全站概览", "Site Overview")},
        {"tabUnitView", C, LanguageText(zh, "单机监视", "Unit View")},
        {"lblOverviewFilter", C, LanguageText(zh, "筛选:", "Filter:")},
        {"edtOverviewFilter", H, LanguageText(zh, "按设备名称或地址筛选", "Find units by name or address")},
        {"cbxOverviewState", H, LanguageText(zh, "只显示该状态的设备", "Show only units in this state")},
        {"grdOverview", H, LanguageText(zh, "双击或回车：在设备树中选中该设备并显示实时信息",
                                        "Double-click or Enter: select the unit in the tree and show its real-time view")},
    };
}

QString ProblemsOnlyCaption(quint8 language)
{
    return LanguageText(IsChineseLanguage(language), "只看异常", "Problems only");
}

QString ProblemsOnlyHint(quint8 language)
{
    return LanguageText(IsChineseLanguage(language), "只列出告警、电池供电、故障、EPO和通讯中断的记录",
                        "List only alarms, battery supply, faults, EPO and lost links");
}

QString OverviewFilterPlaceholder(quint8 language)
{
    return LanguageText(IsChineseLanguage(language), "设备名称或地址", "Name or address");
}

TUnitHeader UnitHeaderOf(const QString &name, quint8 addr, const TUpsInfo &rec, bool portOpened, qint64 nowMs,
                         quint8 language)
{
    // No unit is selected: the header is all defaults, equal to a freshly built one.
    if (addr == 0)
        return {};
    const bool zh = IsChineseLanguage(language);
    TUnitHeader header;
    header.Name = name;
    header.AddressText = LanguageText(zh, "地址 %1", "Address %1").arg(addr);
    header.StateText = UnitStateText(rec, portOpened, language);
    header.Tone = ToneOf(UnitConditionOf(rec, portOpened));
    // A stamp of zero or less means the unit has not answered yet; no time is formatted then.
    if (rec.LastReplyMs <= 0) {
        header.LastReplyText = LanguageText(zh, "尚无应答", "no reply yet");
        return header;
    }
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(rec.LastReplyMs);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    // A reply from another day carries its date.
    const QString time = last.toString(last.date() == now.date() ? QStringLiteral("hh:mm:ss")
                                                                 : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    header.LastReplyText = LanguageText(zh, "最后应答 %1（%2）", "last reply %1 (%2)")
                               .arg(time, SinceText(rec.LastReplyMs, nowMs, language));
    return header;
}
