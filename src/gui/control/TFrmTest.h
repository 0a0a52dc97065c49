#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TControlRoute;
struct TMonitorState;

// Starts a battery self-test of the selected UPS for a number of seconds,
// or cancels a running one. Hands the command to the route and stays open;
// the unit's reply is not awaited.
class TFrmTest : public QDialog
{
    Q_OBJECT
public:
    TFrmTest(TMonitorState &state, TControlRoute &route, QWidget *parent = nullptr);

    std::function<void(const QString &text)> ShowMessage;

    void ApplyLanguage();
    void Button1Click();
    void Button2Click();
    void QueueTest(qint64 seconds);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TMonitorState &FState;
    TControlRoute &FRoute;
    QLabel *FLabel;
    QLineEdit *FTime;
    QPushButton *FStart;
    QPushButton *FCancel;
};
