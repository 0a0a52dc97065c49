/*
 * MakePendingRecordsLabel creates a hidden, red, word-wrapped label. ShowPendingRecords shows it
 * with the count whenever records are held and hides it at zero.
 */
#include "gui/log/PendingRecordsLabel.h"

#include "model/TextLanguage.h"

#include <QLabel>

QLabel *MakePendingRecordsLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblPendingRecords"));
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void ShowPendingRecords(QLabel *label, std::size_t pending, bool chinese)
{
    label->setVisible(pending > 0);
    // At zero the label is only hidden, and its old text stays as it was.
    if (pending == 0)
        return;
    label->setText(LanguageText(chinese, "另有 %1 条记录无法写入磁盘，暂存于内存中，磁盘恢复后按顺序写入。",
                                "%1 more records could not be written to the disk yet: they are held in memory "
                                "and written in order once the disk takes them again.")
                       .arg(pending));
}
