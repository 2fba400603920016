#pragma once
// The frame of the late-answer test programs on both roads: logging, the
// parameter catalogue and the network test bed (for the Art-Net road) set up
// before the first test, the bed taken down after the last. A program's
// test class derives from it and adds its own test slots.

#include <QObject>

namespace Ostrel::Test {

class SlowPeerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
};

} // namespace Ostrel::Test
