#pragma once
// A QApplication that times each outermost event delivery and keeps the
// slowest one seen while armed, naming its receiver and event type, so that
// a late event loop can be traced to what kept it busy.

#include <QApplication>
#include <QString>

namespace morvick::bench {

struct SlowestEvent {
    double ms = 0;
    int type = 0;
    QString receiver;  // class name, then object name when it has one
};

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;

    void arm(bool on) { armed_ = on; }
    const SlowestEvent& slowest() const { return slowest_; }

private:
    bool armed_ = false;
    int depth_ = 0;
    SlowestEvent slowest_;
};

}  // namespace morvick::bench
