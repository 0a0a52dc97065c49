#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks a console's operator for a user of orvand's NUT users file before
// the first command to that orvand's bus.
class TFrmConsoleLogin : public QDialog
{
    Q_OBJECT
public:
    // `host`: the orvand asked, "host:port"; `user`: the name to offer.
    TFrmConsoleLogin(const QString &host, const QString &user, quint8 language, QWidget *parent = nullptr);

    QString User() const;
    QString Password() const;
    void SetPassword(const QString &password);
    void SetUser(const QString &user);

private:
    void OkClick();

    QLabel *FTitle;
    QLineEdit *FUser;
    QLineEdit *FPassword;
    QPushButton *FOk;
    QPushButton *FCancel;
};
