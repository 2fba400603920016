/*
 * Does the once-per-program setup; if the network bed fails, initTestCase fails with its error
 * text and Qt Test runs no test slots.
 */
#include "SlowPeerTest.h"

#include "Log/Log.h"
#include "RDM/RDMProtocol.h"
#include "SlowPeerRoad.h"

#include <QtTest>

namespace Ostrel::Test {

void SlowPeerTest::initTestCase()
{
    Log::init(false);
    RDM::RDMProtocol::Init();
    QString error;
    QVERIFY2(SlowPeerRoad::prepareNetwork(&error), qPrintable(error));
}

void SlowPeerTest::cleanupTestCase()
{
    SlowPeerRoad::releaseNetwork();
}

} // namespace Ostrel::Test
