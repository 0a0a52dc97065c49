/*
 * A small modal dialog that asks for a user name and password for one orvand host, in the chosen
 * language. Focus starts on the user field when no name is offered, and on the password field
 * otherwise. The caller reads User and Password after the dialog is accepted. OK accepts only when
 * the trimmed user name is not empty, and Cancel rejects.
 */
#include "gui/control/TFrmConsoleLogin.h"

#include "model/TextLanguage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmConsoleLogin::TFrmConsoleLogin(const QString &host, const QString &user, quint8 language, QWidget *parent)
    : QDialog(parent), FTitle(new QLabel(this)), FUser(new QLineEdit(user, this)), FPassword(new QLineEdit(this)),
      FOk(new QPushButton(this)), FCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("FrmConsoleLogin"));
    // Removes the title bar's help button, which this dialog has no use for.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FUser->setObjectName(QStringLiteral("edtUser"));
    FPassword->setObjectName(QStringLiteral("edtPassword"));
    // Password echo mode hides the characters as they are typed.
    FPassword->setEchoMode(QLineEdit::Password);
    FOk->setObjectName(QStringLiteral("btnOK"));
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter in either field presses OK, so it goes through OkClick's check too.
    FOk->setDefault(true);
    FTitle->setWordWrap(true);

    const bool zh = IsChineseLanguage(language);
    setWindowTitle(LanguageText(zh, "登录 orvand", "Log in to orvand"));
    // The host is put into the caption, so the operator sees which orvand the login is for.
    FTitle->setText(LanguageText(zh, "%1 上的 orvand 执行命令前需要其用户文件中的用户：",
                                 "orvand at %1 takes commands from a user of its users file:")
                        .arg(host));
    FOk->setText(LanguageText(zh, "确定", "OK"));
    FCancel->setText(LanguageText(zh, "取消", "Cancel"));

    auto *fields = new QFormLayout;
    fields->addRow(LanguageText(zh, "用户名", "User"), FUser);
    fields->addRow(LanguageText(zh, "密码", "Password"), FPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(FTitle);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setFixedWidth(360);

    connect(FOk, &QPushButton::clicked, this, &TFrmConsoleLogin::OkClick);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    (user.isEmpty() ? FUser : FPassword)->setFocus();
}

QString TFrmConsoleLogin::User() const
{
    // Trimmed, so a name of only spaces counts as empty in OkClick. The password is returned
    // exactly as typed.
    return FUser->text().trimmed();
}

QString TFrmConsoleLogin::Password() const
{
    return FPassword->text();
}

void TFrmConsoleLogin::SetUser(const QString &user)
{
    FUser->setText(user);
}

void TFrmConsoleLogin::SetPassword(const QString &password)
{
    FPassword->setText(password);
}

// Stays open on an empty name instead of rejecting, so the password typed so far is kept.
void TFrmConsoleLogin::OkClick()
{
    // A login without a user name can only be refused: ask on.
    if (User().isEmpty()) {
        FUser->setFocus();
        return;
    }
    accept();
}
