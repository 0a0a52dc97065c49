#pragma once

#include "model/TCaptionRow.h"
#include "model/UnitCondition.h"

#include <QString>
#include <QtGlobal>

#include <vector>

struct TUpsInfo;

// Captions of the site overview page and of the page tabs of the main
// window, in the language of the setting.
std::vector<TCaptionRow> SiteOverviewCaptions(quint8 language);

// The event log viewer's check box that hides routine rows, and its hint.
QString ProblemsOnlyCaption(quint8 language);
QString ProblemsOnlyHint(quint8 language);

// The grey text in the empty filter field.
QString OverviewFilterPlaceholder(quint8 language);

// The line above the real-time view and the graphs: which unit they show,
// its state, and when it last answered.
struct TUnitHeader {
    QString Name;
    QString AddressText;   // "Address 17"
    QString StateText;     // as in the overview
    TConditionTone Tone = TConditionTone::NoData;
    QString LastReplyText; // "last reply 14:02:11 (3 s ago)"

    bool operator==(const TUnitHeader &) const = default;
};

// The header of the selected unit. addr 0 (no unit selected) gives an
// empty header. nowMs and the record's stamp are ms since 1970 UTC; the
// time of day is shown in local time.
TUnitHeader UnitHeaderOf(const QString &name, quint8 addr, const TUpsInfo &rec, bool portOpened, qint64 nowMs,
                         quint8 language);
