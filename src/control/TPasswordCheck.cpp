/*
 * Checks what the password prompt is given. Confirm trims the entry, hands it to CheckPassword,
 * which stores it as the model name and compares it with the fixed password, and counts each miss
 * until kMaxTries misses end the prompt.
 */
#include "control/TPasswordCheck.h"

#include "model/TextLanguage.h"

namespace {

const QLatin1String kPassword("LQW4817");

bool IsBlankOrControl(QChar c)
{
    // Code points 0 to 0x20 count: the C0 control characters and the plain space.
    return c.unicode() <= 0x20;
}

} // namespace

TPasswordCheck::TOutcome TPasswordCheck::Confirm(const QString &entry)
{
    if (CheckPassword(TrimEntry(entry)))
        return TOutcome::Accepted;
    ++FWrongEntries;
    // The count never goes down, so with kMaxTries at 3 three wrong entries in a row give
    // TryAgain, TryAgain, GiveUp.
    return FWrongEntries >= kMaxTries ? TOutcome::GiveUp : TOutcome::TryAgain;
}

bool TPasswordCheck::CheckPassword(const QString &text)
{
    FModelName = text;
    return IsPassword(text);
}

bool TPasswordCheck::IsPassword(const QString &text)
{
    return text == kPassword;
}

QString TPasswordCheck::TrimEntry(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankOrControl(text.at(first)))
        ++first;
    while (last > first && IsBlankOrControl(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QString TPasswordCheck::InvalidText(quint8 language)
{
    return LanguageText(IsChineseLanguage(language), "密码无效", "Password is invalid.");
}
